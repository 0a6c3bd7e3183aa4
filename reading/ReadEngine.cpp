#include "reading/ReadEngine.h"

#include <chrono>
#include <cstring>

#include "platform/Clock.h"
#include "reading/ExchangeBuffer.h"
#include "reading/UiLink.h"

CReadEngine* g_ReadEngine = nullptr;
std::string g_strAppFolder;

CReadEngine::CReadEngine(IUiLink& ui, IReadingDialogs& dialogs, CExchangeBuffer& exchange)
    : CReadEngine(ui, [&](const std::atomic<std::int32_t>* stop) {
          return std::make_unique<CReadSession>(ui, dialogs, exchange, stop);
      })
{
}

CReadEngine::CReadEngine(IUiLink& ui, const SessionFactory& makeSession)
    : m_pSession(makeSession(&m_bStopFlag)), m_Session(*m_pSession), m_Ui(ui)
{
}

CReadEngine::~CReadEngine()
{
    if (m_Thread.joinable()) {
        Exit();
        m_Thread.join();
    }
}

int CReadEngine::Start()
{
    if (m_Thread.joinable())
        return 0;
    const std::string path = g_strAppFolder + "Ostrel.ini";
    const std::size_t n = std::min<std::size_t>(path.size(), sizeof m_Session.m_szIniPath - 1);
    std::memcpy(m_Session.m_szIniPath, path.data(), n);
    m_Session.m_szIniPath[n] = 0;
    m_Thread = std::thread([this] { ReadThreadProc(this); });
    return 0;
}

void CReadEngine::Join()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

void CReadEngine::EndEarlierStop()
{
    // A new request ends an earlier stop, the channel's too, so that a
    // connection that stayed up can be read again. Both happen here, on the
    // thread that stops, while the worker runs nothing (no request pending):
    // a stop can then never fall between the two and leave the channel
    // running with the flag set, and a stop made once the request is set
    // always reaches the reading.
    if (!m_bStopFlag.load())
        return;
    m_Session.ResumeChannel();
    m_bStopFlag.store(0);
}

void CReadEngine::Request(const TisRequest& request, std::atomic<std::int32_t>& flag)
{
    if (m_bPending.load(std::memory_order_acquire) || m_bExit.load())
        return;
    EndEarlierStop();
    m_Session.m_Request = request;
    m_Session.m_bError.store(0);
    flag.store(1);
    m_bPending.store(1, std::memory_order_release);
    Wake();
}

void CReadEngine::RequestCurrent(const TisRequest& request) { Request(request, m_bReqCurrent); }
void CReadEngine::RequestHours(const TisRequest& request) { Request(request, m_bReqHours); }
void CReadEngine::RequestDays(const TisRequest& request) { Request(request, m_bReqDays); }
void CReadEngine::RequestTotals(const TisRequest& request) { Request(request, m_bReqTotals); }

void CReadEngine::RequestConnect(const TisRequest& request)
{
    if (m_bPending.load(std::memory_order_acquire) || m_bExit.load())
        return;
    EndEarlierStop();
    m_Session.m_Request = request;
    m_bReqConnect.store(1);
    // The channel's line error is cleared here, before the worker's next
    // pass looks at it: a line error left from the last connection would
    // otherwise mark the new session done and, in automatic mode, ask for
    // a hang-up of the line about to be dialled. The copy follows.
    m_Session.ClearLineError();
    m_bLineError.store(0);
    m_Session.m_bError.store(0);
    m_Session.m_bDone.store(0);
    m_bPending.store(1, std::memory_order_release);
    Wake();
}

void CReadEngine::RequestHangUp()
{
    if (m_bPending.load(std::memory_order_acquire) || m_bExit.load())
        return;
    EndEarlierStop();
    m_bReqHangUp.store(1);
    if (m_bGroupActive.load())
        m_bNextMember.store(1);
    m_Session.m_bDone.store(1);
    m_Session.CallMarkResult(m_Session.m_bError.load() || m_bLineError.load());
    m_bPending.store(1, std::memory_order_release);
    Wake();
}

void CReadEngine::Abort()
{
    if (m_bStopFlag.load())
        return;
    // The channel is stopped before the flag is raised, so a reading that
    // sees the flag never finds its channel still running.
    m_Session.AbortChannel();
    if (m_bStopFlag.exchange(1))
        return;
    m_Session.m_bDone.store(0);
}

void CReadEngine::Exit()
{
    m_bExit.store(1);
    Abort();
    Wake();
}

void CReadEngine::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_bWoken = true;
    }
    m_wakeSignal.notify_one();
}

bool CReadEngine::NothingToWatch() const
{
    return !m_bPending.load(std::memory_order_acquire) && !m_bExit.load() && !m_bConnected.load() &&
           !m_Session.m_bAutoMode.load() && !m_Session.IsConnected();
}

void CReadEngine::WaitIdle()
{
    // A bound, so that a flag set without Wake is still seen in time.
    constexpr int kIdleWaitMs = 1000;
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    m_wakeSignal.wait_for(lock, std::chrono::milliseconds(plat::WaitMs(kIdleWaitMs)),
                          [this] { return m_bWoken || !NothingToWatch(); });
    m_bWoken = false;
}

int CReadEngine::IsRequestPending() const
{
    return (m_bPending.load() || m_bReqCurrent.load() || m_bReqHours.load() || m_bReqDays.load() ||
            m_bReqTotals.load() || m_bReqConnect.load())
               ? 1
               : 0;
}

int CReadEngine::ReadThreadProc(CReadEngine* engine)
{
    CReadEngine& e = *engine;
    CReadSession& s = e.m_Session;
    e.m_bThreadEnded.store(0);
    e.m_bPending.store(0, std::memory_order_release);
    s.m_bAutoMode.store(0);
    s.m_bGroupPoll.store(0);
    s.m_bDone.store(0);
    e.m_bNextMember.store(0);
    e.m_bGroupActive.store(0);
    int hangUpTicks = 0;
    int autoTicks = 0;

    s.Init();
    while (!e.m_bExit.load())
        e.RunPass(hangUpTicks, autoTicks);

    if (s.IsConnected())
        s.HangUp();
    e.m_bThreadEnded.store(1);
    return 0;
}

void CReadEngine::ClearGroupState()
{
    CReadSession& s = m_Session;
    m_bGroupActive.store(0);
    m_bRepeatHours.store(0);
    m_bRepeatDays.store(0);
    m_bRepeatCurrent.store(0);
    m_bRepeatTotals.store(0);
    s.m_bGroupStarted.store(0);
    m_bNextMember.store(0);
    m_bGroupRunning.store(0);
    s.m_bQuiet.store(0);
}

int CReadEngine::TakeLineState()
{
    CReadSession& s = m_Session;
    m_bConnected.store(s.IsConnected());
    const int lineError = s.GetLineError();
    m_bLineError.store(lineError);
    if (lineError)
        s.m_bDone.store(1);
    return lineError;
}

void CReadEngine::RunPass(int& hangUpTicks, int& autoTicks)
{
    CReadSession& s = m_Session;

    // Group state.
    if (s.m_bGroupPoll.load())
        m_bGroupActive.store(1);
    else
        ClearGroupState();

    const int lineError = TakeLineState();

    // Automatic mode.
    if (s.m_bAutoMode.load()) {
        if (lineError && hangUpTicks > 3) {
            s.m_bError.store(1);
            s.Post(WM_AUTO_HANGUP);
            plat::SleepMs(100);
            hangUpTicks = 0;
        }
        if (!IsBusy() && m_bConnected.load() && s.m_bAutoHangUp.load() && s.m_bDone.load() && !lineError &&
            hangUpTicks > 3) {
            s.Post(WM_AUTO_HANGUP);
            plat::SleepMs(100);
            hangUpTicks = 0;
        }
        if (++autoTicks > 10) {
            s.Post(WM_AUTO_TICK);
            plat::SleepMs(5);
            autoTicks = 0;
        }
    }

    if (m_bPending.load(std::memory_order_acquire)) {
        if ((m_bReqCurrent.load() || m_bReqHours.load() || m_bReqDays.load() || m_bReqTotals.load() ||
             m_bReqConnect.load()) &&
            s.m_bGroupPoll.load())
            s.CallShowAttempt();
        if (m_bReqCurrent.exchange(0))
            s.ReadCurrent();
        if (m_bReqHours.exchange(0))
            s.ReadHours();
        if (m_bReqDays.exchange(0))
            s.ReadDays();
        if (m_bReqTotals.exchange(0))
            s.ReadTotals();
        if (m_bReqHangUp.load()) {
            m_bReqConnect.store(0);
            m_bReqHangUp.store(0);
            s.CallMarkResult(s.m_bError.load() || m_bLineError.load());
            s.HangUp();
            hangUpTicks = 0;
        }
        if (m_bReqConnect.exchange(0))
            s.Connect();
        // The window looks at the line as the operation left it once it
        // hears that the request is done: a connection made or hung up
        // shows at once, not only after the next pass.
        TakeLineState();
        m_bPending.store(0, std::memory_order_release);
        s.Post(WM_READ_DONE);
    }

    // The 100 ms cadence matters only while something can happen without
    // the user interface asking: a connection is up or automatic mode is on.
    // Otherwise a request that came in during this pass is taken at once,
    // and without one the worker sleeps until it is woken.
    if (m_bConnected.load() || s.m_bAutoMode.load() || s.IsConnected())
        plat::SleepMs(100);
    else if (NothingToWatch())
        WaitIdle();
    ++hangUpTicks;
}
