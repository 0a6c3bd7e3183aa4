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

// Wakes the UI thread to hand the waiting messages over.
const QEvent::Type kDeliverEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kInvokeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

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
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bClosed)
            return;
        const bool status = message.nMessage == WM_STATUS_TEXT;
        if (status && m_itStatus != m_queue.end())
            m_queue.erase(m_itStatus);
        m_queue.push_back(std::move(message));
        m_itStatus = status ? std::prev(m_queue.end()) : m_itStatus;
        if (m_bDeliveryQueued)
            return;
        m_bDeliveryQueued = true;
    }
    QCoreApplication::postEvent(this, new QEvent(kDeliverEvent));
}

void CQtUiLink::DeliverWaiting()
{
    std::size_t count;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Messages posted from now on queue the next delivery event, behind
        // any Invoke posted after them.
        m_bDeliveryQueued = false;
        count = m_queue.size();
    }
    // One message at a time from the front: a handler that runs an event
    // loop of its own (a modal box) sees the later ones delivered in order.
    for (std::size_t i = 0; i < count; ++i) {
        UiMessage m;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bClosed || m_queue.empty())
                return;
            if (m_itStatus == m_queue.begin())
                m_itStatus = m_queue.end();
            m = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (m_sink)
            m_sink(m);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bClosed || m_queue.empty() || m_bDeliveryQueued)
            return;
        m_bDeliveryQueued = true;
    }
    QCoreApplication::postEvent(this, new QEvent(kDeliverEvent));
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
        m_queue.clear();
        m_itStatus = m_queue.end();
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
    if (e->type() == kDeliverEvent) {
        DeliverWaiting();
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
