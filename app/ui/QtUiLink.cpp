/*
 * Carries messages and function calls from other threads to the thread that owns the link object,
 * wrapped in Qt events. Post queues and returns; Invoke queues, then blocks on a PendingCall until
 * the event is done with or Close releases it. One mutex guards the closed flag and the set of
 * waiting calls, and each PendingCall has its own for its two flags. The two kinds of lock are
 * never held together, so their order cannot cause a deadlock.
 */
#include "app/ui/QtUiLink.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <condition_variable>

// One Invoke call that waits for the UI thread.
struct CQtUiLink::PendingCall {
    std::function<void()> fn;
    std::mutex mutex;
    std::condition_variable cv;
    bool bFinished = false;
    bool bRunning = false;  // its function runs on the UI thread now

    // Releases the caller unless the function is running (Close).
    void Release()
    {
        // A running function may use the caller's local variables, so that caller stays blocked
        // until Finish.
        std::lock_guard<std::mutex> lock(mutex);
        if (bRunning)
            return;
        bFinished = true;
        cv.notify_all();
    }
    void Finish()
    {
        std::lock_guard<std::mutex> lock(mutex);
        bFinished = true;
        cv.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The flag is tested before sleeping, so a Finish that came earlier is not missed, and a
        // spurious wake-up does not end the wait.
        cv.wait(lock, [this] { return bFinished; });
    }
};

namespace {

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kInvokeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent {
public:
    explicit MessageEvent(UiMessage m) : QEvent(kMessageEvent), message(std::move(m)) {}
    UiMessage message;
};

// Releases its caller however it ends: handled, or discarded by Qt because
// the receiver went away before the event was delivered.
class InvokeEvent : public QEvent {
public:
    explicit InvokeEvent(std::shared_ptr<CQtUiLink::PendingCall> c) : QEvent(kInvokeEvent), call(std::move(c)) {}
    ~InvokeEvent() override { call->Finish(); }
    std::shared_ptr<CQtUiLink::PendingCall> call;
};

}  // namespace

CQtUiLink::CQtUiLink(QObject* parent) : QObject(parent) {}

CQtUiLink::~CQtUiLink()
{
    Close();
}

// m_sink has no lock and is read in event, so it must be set on the owning thread or before
// messages can arrive.
void CQtUiLink::SetSink(MessageSink sink)
{
    m_sink = std::move(sink);
}

void CQtUiLink::Post(UiMessage message)
{
    if (IsClosed())
        return;
    QCoreApplication::postEvent(this, new MessageEvent(std::move(message)));
}

void CQtUiLink::Invoke(const std::function<void()>& fn)
{
    // Queuing from the owning thread would block it forever, waiting for an event only it can
    // handle.
    if (QThread::currentThread() == thread()) {
        if (!IsClosed())
            fn();
        return;
    }
    auto call = std::make_shared<PendingCall>();
    call->fn = fn;
    {
        // The check and the insertion share one lock, so Close either finds this call in the set
        // or has already set the flag seen here.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bClosed)
            return;
        m_pending.insert(call);
    }
    QCoreApplication::postEvent(this, new InvokeEvent(call));
    call->Wait();
    Forget(call);
}

void CQtUiLink::Forget(const std::shared_ptr<PendingCall>& call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.erase(call);
}

void CQtUiLink::Close()
{
    std::set<std::shared_ptr<PendingCall>> waiting;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bClosed = true;
        waiting.swap(m_pending);
    }
    for (const auto& call : waiting)
        call->Release();
}

bool CQtUiLink::IsClosed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bClosed;
}

bool CQtUiLink::event(QEvent* e)
{
    if (e->type() == kMessageEvent) {
        // Checked again because the message may have been queued before Close.
        if (m_sink && !IsClosed())
            m_sink(static_cast<MessageEvent*>(e)->message);
        return true;
    }
    if (e->type() == kInvokeEvent) {
        auto* ev = static_cast<InvokeEvent*>(e);
        bool bRun;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            bRun = !m_bClosed;
        }
        if (bRun) {
            // Close may run between the two locks. If its Release comes first, the function is
            // skipped; if bRunning is set first, the caller waits for the event's destructor.
            std::lock_guard<std::mutex> lock(ev->call->mutex);
            if (ev->call->bFinished)
                bRun = false;  // released by Close while queued
            else
                ev->call->bRunning = true;
        }
        if (bRun)
            ev->call->fn();
        return true;  // the event's destructor releases the caller
    }
    return QObject::event(e);
}

void CQtUiLink::WaitServing(const std::function<bool()>& done, int stepMs)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(stepMs);
    // With the default step, a condition that comes true after 250 ms is noticed at about 300 ms.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    timer.start();
    // Operator input is held back, not discarded; it is delivered once events are processed
    // without this flag.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
