#pragma once
// The user-interface side of the worker's link (reading/UiLink.h) in Qt.
// Posted messages wait in the link's own queue and are handed to the sink
// one after another on the thread that owns the link (the UI thread), woken
// by one event at a time. At most one status text waits, the newest: a new
// one replaces the one still waiting and takes its own place in the queue,
// so a worker cannot flood the window with status texts, and every other
// message keeps its order. Invoke runs a function on that thread: directly
// when called there, otherwise as an event while the calling thread waits
// for it to finish; the messages posted before it are handed over first.

#include <QObject>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>

#include "reading/UiLink.h"

class CQtUiLink : public QObject, public IUiLink {
public:
    // Receives each posted message on the UI thread; the message is the
    // handler's to keep or drop.
    using MessageSink = std::function<void(UiMessage&)>;

    explicit CQtUiLink(QObject* parent = nullptr);
    ~CQtUiLink() override;

    void SetSink(MessageSink sink);

    // Any thread.
    void Post(UiMessage message) override;
    void Invoke(const std::function<void()>& fn) override;

    // From now on posted messages are dropped and Invoke returns without
    // running its function; calls still waiting are released. Used when the
    // window that handles them is going away.
    void Close();
    bool IsClosed() const;

    // Keeps the UI thread handling events (except operator input) until
    // `done` returns true, looking every `stepMs` milliseconds. Used while
    // the UI thread waits for the worker, which may itself be waiting in
    // Invoke for the UI thread.
    static void WaitServing(const std::function<bool()>& done, int stepMs = 100);

    struct PendingCall;

protected:
    bool event(QEvent* e) override;

private:
    void Forget(const std::shared_ptr<PendingCall>& call);
    // Hands the waiting messages to the sink (at most as many as waited when
    // it started, so a busy worker cannot keep the UI thread here).
    void DeliverWaiting();

    MessageSink m_sink;
    mutable std::mutex m_mutex;
    bool m_bClosed = false;
    std::set<std::shared_ptr<PendingCall>> m_pending;
    // Guarded by m_mutex: the messages waiting, the status text among them
    // (m_queue.end() for none), and whether a delivery event is queued that
    // has not started yet.
    std::list<UiMessage> m_queue;
    std::list<UiMessage>::iterator m_itStatus = m_queue.end();
    bool m_bDeliveryQueued = false;
};
