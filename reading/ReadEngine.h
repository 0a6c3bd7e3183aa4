#pragma once
// The read engine as the user interface sees it: request setters, option
// toggles and state queries called on the UI thread, and the flags through
// which they reach the one worker thread (ReadThreadProc). The engine holds
// the session, which holds the channel and the readers.
//
// Shared flags are atomic; a request setter stores the request copy and its
// flag before it raises m_bPending (release), and the worker reads the
// request only after it has seen m_bPending (acquire).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "reading/ReadSession.h"
#include "reading/Records.h"

class CExchangeBuffer;
class IUiLink;
class IReadingDialogs;
class ITisListLink;

class CReadEngine {
public:
    // Builds the session the engine runs its requests through, given the
    // engine's stop flag. Tests hand in a session of their own.
    using SessionFactory =
        std::function<std::unique_ptr<CReadSession>(const std::atomic<std::int32_t>* stop)>;

    // The real engine: a CReadSession over the links and the exchange buffer.
    CReadEngine(IUiLink& ui, IReadingDialogs& dialogs, CExchangeBuffer& exchange);
    // An engine over a session of the caller's making; posted messages go to `ui`.
    CReadEngine(IUiLink& ui, const SessionFactory& makeSession);
    // Stops and joins the worker if it still runs.
    virtual ~CReadEngine();
    CReadEngine(const CReadEngine&) = delete;
    CReadEngine& operator=(const CReadEngine&) = delete;

    // Starts the worker thread once: Ostrel.ini in g_strAppFolder becomes
    // the session's ini path. Returns 0.
    int Start();
    // Joins the worker after Exit (no-op when it never started).
    void Join();

    // Request setters; each is ignored while a request is pending.
    void RequestCurrent(const TisRequest& request);
    void RequestHours(const TisRequest& request);
    void RequestDays(const TisRequest& request);
    void RequestTotals(const TisRequest& request);
    void RequestConnect(const TisRequest& request);
    void RequestHangUp();
    // "Остановить": acts once until the worker takes the next request.
    void Abort();
    // Shut-down: the worker leaves its loop (hanging up a connection first).
    void Exit();
    // Ends the worker's idle wait now. The request setters, Abort and Exit
    // do it themselves; whoever turns automatic mode on calls it, so the
    // ticks start at once.
    void Wake();

    int IsAborting() const { return m_bStopFlag.load(); }
    int IsBusy() const { return (m_bPending.load() || m_bExit.load()) ? 1 : 0; }
    int IsThreadEnded() const { return m_bThreadEnded.load(); }
    int IsConnected() const { return m_bConnected.load(); }
    int IsRequestPending() const;

    int IsUpdMode() const { return m_Session.m_bUpdMode.load() ? 1 : 0; }
    void SetUpdMode(int on) { m_Session.m_bUpdMode.store(on); }
    int IsAutoDial() const { return m_Session.m_bAutoDial.load(); }
    void SetAutoDial(int on) { m_Session.m_bAutoDial.store(on); }
    int IsRead128() const { return m_Session.m_bRead128.load(); }
    void SetRead128(int on) { m_Session.m_bRead128.store(on); }
    int IsRunTimeFromHours() const { return m_Session.m_bRunTimeFromHours.load(); }
    void SetRunTimeFromHours(int on) { m_Session.m_bRunTimeFromHours.store(on); }
    int GetUpdBaudRate() const { return m_Session.m_nUpdBaudRate.load(); }
    void SetUpdBaudRate(int baud) { m_Session.m_nUpdBaudRate.store(baud); }
    int GetUpdPort() const { return m_Session.m_nUpdPort.load(); }

    // The station list the worker marks (published by the main window).
    void SetTisList(ITisListLink* list) { m_Session.SetTisList(list); }

    // The worker's loop; runs on the thread Start makes.
    static int ReadThreadProc(CReadEngine* engine);

    // The group state of a group reading that is over: the repeat kinds,
    // the current member, the move to the next one, the walk itself and the
    // quiet errors. The worker clears it on every pass while group reading
    // is off; the user interface clears it at once where it ends a group
    // reading, so that its commands need not wait for that pass.
    void ClearGroupState();

    std::atomic<std::int32_t> m_bGroupActive{0};
    std::atomic<std::int32_t> m_bNextMember{0};
    std::atomic<std::uint8_t> m_bRepeatHours{0};
    std::atomic<std::uint8_t> m_bRepeatDays{0};
    std::atomic<std::uint8_t> m_bRepeatCurrent{0};
    std::atomic<std::uint8_t> m_bRepeatTotals{0};
    std::atomic<std::uint8_t> m_bGroupRunning{0};

private:
    // Declared before m_Session: the session keeps a pointer to it.
    std::atomic<std::int32_t> m_bStopFlag{0};
    std::unique_ptr<CReadSession> m_pSession;

public:
    CReadSession& m_Session;
    std::atomic<std::int32_t> m_nAttempts{0};
    std::atomic<std::int32_t> m_bPending{1};
    std::atomic<std::int32_t> m_bThreadEnded{1};
    std::atomic<std::int32_t> m_bConnected{0};
    std::atomic<std::int32_t> m_bExit{0};
    std::atomic<std::int32_t> m_bReqCurrent{0};
    std::atomic<std::int32_t> m_bReqHours{0};
    std::atomic<std::int32_t> m_bReqDays{0};
    std::atomic<std::int32_t> m_bReqTotals{0};
    std::atomic<std::int32_t> m_bReqConnect{0};
    std::atomic<std::int32_t> m_bReqHangUp{0};
    std::atomic<std::int32_t> m_bLineError{0};

private:
    void Request(const TisRequest& request, std::atomic<std::int32_t>& flag);
    // Request setters, before they raise their flag: a stop left from the
    // last reading ends, the channel runs again.
    void EndEarlierStop();
    void RunPass(int& hangUpTicks, int& autoTicks);
    // Copies the channel's line state (connected, line error); a line error
    // ends the session. Returns the line error.
    int TakeLineState();
    // Nothing can happen until the user interface asks for something: no
    // request, no connection, no automatic mode.
    bool NothingToWatch() const;
    // Waits until woken, or for kIdleWaitMs at the most.
    void WaitIdle();

    IUiLink& m_Ui;
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeSignal;
    bool m_bWoken = false;  // guarded by m_wakeMutex
    std::thread m_Thread;
};

// The program's engine and folder, set by the program at start-up in its
// order of construction (null / empty until then).
extern CReadEngine* g_ReadEngine;
// The program folder with a trailing '/'; the prefix of every ini path.
extern std::string g_strAppFolder;
