// The engine's flag protocol with a scripted session: requests, stop,
// automatic hang-up cadence, exit.

#include <gtest/gtest.h>

#include <thread>

#include "platform/Clock.h"
#include "reading/ExchangeBuffer.h"
#include "reading/ReadEngine.h"
#include "tests/reading/FakeUi.h"

namespace {

class FakeSession : public CReadSession {
public:
    FakeSession(FakeUi& ui, CExchangeBuffer& exchange, const std::atomic<std::int32_t>* stop)
        : CReadSession(ui, ui, exchange, stop), m_ui(ui)
    {
    }
    void Init() override { inits++; }
    void ReadCurrent() override { Run("current", pollCurrent); }
    void ReadTotals() override { Run("totals", false); }
    void ReadDays() override { Run("days", false); }
    void ReadHours() override { Run("hours", false); }
    int Connect() override
    {
        Log("connect");
        ClearLineError();  // as the real session does first
        connected = 1;
        return 1;
    }
    void HangUp() override
    {
        Log(std::string("hangup, ended=") + std::to_string(engine ? engine->IsThreadEnded() : -1));
        m_bDone = 1;
        CallMarkResult(m_bError.load() || GetLineError());
        connected = 0;
    }
    int IsConnected() override
    {
        passes++;
        return connected.load();
    }
    int GetLineError() override { return lineError.load(); }
    void ClearLineError() override { lineError = 0; }
    void SetLineError() override { lineError = 1; }
    void AbortChannel() override
    {
        aborts++;
        if (onAbortChannel)
            onAbortChannel();
        channelStopped = true;
    }
    void ResumeChannel() override
    {
        resumes++;
        if (onResumeChannel)
            onResumeChannel();
        channelStopped = false;
    }

    std::vector<std::string> Log() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }

    std::atomic<int> inits{0}, passes{0}, aborts{0}, resumes{0}, connected{0}, lineError{0};
    std::function<void()> onAbortChannel;  // runs inside AbortChannel (UI thread)
    std::function<void()> onResumeChannel;  // runs inside ResumeChannel
    std::atomic<bool> channelStopped{false};
    // The stop flag and the channel as the last reading found them.
    std::atomic<int> stopAtStart{-1};
    std::atomic<int> channelStoppedAtStart{-1};
    std::atomic<bool> pollCurrent{false};
    std::atomic<bool> inCurrent{false};
    CReadEngine* engine = nullptr;

private:
    void Log(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(what);
    }
    void Run(const char* what, bool poll)
    {
        stopAtStart = StopFlag()->load();
        channelStoppedAtStart = channelStopped.load() ? 1 : 0;
        Log(what);
        if (!poll)
            return;
        inCurrent = true;
        while (!StopFlag()->load())
            plat::SleepMs(100);
        inCurrent = false;
    }
    FakeUi& m_ui;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_log;
};

class EngineTest : public ::testing::Test {
protected:
    plat::ScaledClock clock{50};
    plat::ScopedClock scoped{clock};
    FakeUi ui;
    std::unique_ptr<CExchangeBuffer> exchange = std::make_unique<CExchangeBuffer>();
    FakeSession* session = nullptr;
    CReadEngine engine{ui, [this](const std::atomic<std::int32_t>* stop) {
                           auto s = std::make_unique<FakeSession>(ui, *exchange, stop);
                           session = s.get();
                           return s;
                       }};
    TisRequest request{};

    void SetUp() override
    {
        session->engine = &engine;
        engine.SetTisList(&ui);
    }
    void StartAndWaitIdle()
    {
        engine.Start();
        ASSERT_TRUE(ui.WaitFor([&](const FakeUi&) { return session->passes.load() > 0; }));
    }
    bool WaitDone(int count)
    {
        return ui.WaitFor([&](const FakeUi& u) { return u.Count(WM_READ_DONE) >= count; });
    }
    void TearDown() override
    {
        engine.Exit();
        engine.Join();
    }
};

TEST_F(EngineTest, RequestBeforeStartIgnoredThenOneDonePerRequest)
{
    engine.RequestDays(request);
    EXPECT_EQ(engine.m_bReqDays.load(), 0);
    EXPECT_EQ(engine.IsBusy(), 1);
    EXPECT_EQ(engine.IsThreadEnded(), 1);

    StartAndWaitIdle();
    EXPECT_EQ(engine.IsBusy(), 0);
    EXPECT_EQ(session->inits.load(), 1);
    request.nTisId = 77;
    session->m_bError = 1;
    engine.RequestDays(request);
    EXPECT_EQ(session->m_bError.load(), 0);
    ASSERT_TRUE(WaitDone(1));
    EXPECT_EQ(session->m_Request.nTisId, 77);
    engine.RequestHours(request);
    ASSERT_TRUE(WaitDone(2));
    engine.RequestTotals(request);
    ASSERT_TRUE(WaitDone(3));
    EXPECT_EQ(session->Log(), (std::vector<std::string>{"days", "hours", "totals"}));
    EXPECT_EQ(ui.Count(WM_READ_DONE), 3);
    EXPECT_EQ(engine.IsRequestPending(), 0);
}

TEST_F(EngineTest, StopActsOnceAndNextRequestClearsIt)
{
    session->pollCurrent = true;
    StartAndWaitIdle();
    engine.RequestCurrent(request);
    ASSERT_TRUE(ui.WaitFor([&](const FakeUi&) { return session->inCurrent.load(); }));
    engine.RequestCurrent(request);  // ignored while the first one runs
    EXPECT_EQ(engine.m_bReqCurrent.load(), 0);
    EXPECT_EQ(engine.IsBusy(), 1);

    session->m_bDone = 1;
    engine.Abort();
    engine.Abort();
    EXPECT_EQ(session->aborts.load(), 1);
    EXPECT_EQ(engine.IsAborting(), 1);
    EXPECT_EQ(session->m_bDone.load(), 0);  // an aborted reading leaves no mark
    ASSERT_TRUE(WaitDone(1));
    EXPECT_EQ(engine.IsAborting(), 1);  // until the next request

    engine.RequestTotals(request);
    ASSERT_TRUE(WaitDone(2));
    EXPECT_EQ(engine.IsAborting(), 0);
    EXPECT_EQ(session->resumes.load(), 1);
    EXPECT_EQ(session->Log(), (std::vector<std::string>{"current", "totals"}));
}

TEST_F(EngineTest, StopWhileTheWorkerTakesTheRequestStillStops)
{
    session->pollCurrent = true;
    StartAndWaitIdle();
    engine.RequestCurrent(request);
    // The worker takes the request while "Остановить" is half done.
    session->onAbortChannel = [&] {
        ASSERT_TRUE(ui.WaitFor([&](const FakeUi&) { return session->inCurrent.load(); }));
    };
    engine.Abort();
    session->onAbortChannel = nullptr;
    EXPECT_EQ(engine.IsAborting(), 1);
    ASSERT_TRUE(WaitDone(1));  // the polling saw the stop
    EXPECT_EQ(session->resumes.load(), 0);  // the stopped channel stays stopped
}

TEST_F(EngineTest, StopAfterTheRequestWinsAndChannelAgreesWithTheFlag)
{
    session->pollCurrent = true;
    StartAndWaitIdle();
    // A stop that ends the first reading stays set until the next request.
    engine.RequestCurrent(request);
    ASSERT_TRUE(ui.WaitFor([&](const FakeUi&) { return session->inCurrent.load(); }));
    engine.Abort();
    ASSERT_TRUE(WaitDone(1));

    // "Остановить" at once after the next request, before or while the
    // worker takes it: the reading is stopped, and its channel with it.
    // The polling ends only on the stop, so the reading's end shows that the
    // stop reached it, whether it came before the worker took the request or
    // while it polled.
    engine.RequestCurrent(request);
    engine.Abort();
    ASSERT_TRUE(WaitDone(2));
    EXPECT_EQ(engine.IsAborting(), 1);
    EXPECT_TRUE(session->channelStopped.load());

    // A stop landing inside the resume of the channel: the reading finds
    // the flag and the channel in agreement, whichever way it went.
    session->pollCurrent = false;
    session->onResumeChannel = [&] { engine.Abort(); };
    engine.RequestTotals(request);
    ASSERT_TRUE(WaitDone(3));
    session->onResumeChannel = nullptr;
    EXPECT_EQ(session->stopAtStart.load(), session->channelStoppedAtStart.load());
    EXPECT_EQ(session->Log(), (std::vector<std::string>{"current", "current", "totals"}));
}

TEST_F(EngineTest, AutomaticHangUpEveryFourthPass)
{
    std::vector<int> hangUpPasses, tickPasses;
    std::mutex m;
    ui.onPost = [&](const UiMessage& msg) {
        std::lock_guard<std::mutex> lock(m);
        if (msg.nMessage == WM_AUTO_HANGUP)
            hangUpPasses.push_back(session->passes.load());
        if (msg.nMessage == WM_AUTO_TICK)
            tickPasses.push_back(session->passes.load());
    };
    session->connected = 1;
    StartAndWaitIdle();
    // The worker clears the automatic mode when it starts; switch it on now.
    session->m_bAutoHangUp = 1;
    session->m_bDone = 1;
    session->m_bAutoMode = 1;
    ASSERT_TRUE(ui.WaitFor([&](const FakeUi& u) { return u.Count(WM_AUTO_HANGUP) >= 4 && u.Count(WM_AUTO_TICK) >= 3; }));
    session->m_bAutoMode = 0;
    std::lock_guard<std::mutex> lock(m);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(hangUpPasses[i] - hangUpPasses[i - 1], 4) << i;
    for (std::size_t i = 1; i < 3; ++i)
        EXPECT_EQ(tickPasses[i] - tickPasses[i - 1], 11) << i;
}

TEST_F(EngineTest, LineErrorInAutomaticModeHangsUpAndMarksError)
{
    std::vector<int> passes;
    ui.onPost = [&](const UiMessage& msg) {
        if (msg.nMessage == WM_AUTO_HANGUP)
            passes.push_back(session->passes.load());
    };
    StartAndWaitIdle();
    session->m_bAutoMode = 1;
    session->lineError = 1;
    ASSERT_TRUE(ui.WaitFor([&](const FakeUi& u) { return u.Count(WM_AUTO_HANGUP) >= 2; }));
    session->m_bAutoMode = 0;
    EXPECT_EQ(session->m_bError.load(), 1);
    EXPECT_EQ(session->m_bDone.load(), 1);
    // The pass counter ran on before the error, so the first hang-up comes
    // at once; later ones every fourth pass.
    EXPECT_EQ(passes[1] - passes[0], 4);
    EXPECT_EQ(engine.m_bLineError.load(), 1);
}

TEST_F(EngineTest, HangUpRequestMarksAndMovesGroupOn)
{
    StartAndWaitIdle();
    engine.RequestConnect(request);
    ASSERT_TRUE(WaitDone(1));
    ASSERT_TRUE(ui.WaitFor([&](const FakeUi&) { return engine.IsConnected() == 1; }));

    session->m_bGroupPoll = 1;
    ASSERT_TRUE(ui.WaitFor([&](const FakeUi&) { return engine.m_bGroupActive.load() == 1; }));
    engine.RequestHangUp();
    EXPECT_EQ(engine.m_bNextMember.load(), 1);
    ASSERT_TRUE(WaitDone(2));
    // The setter's mark on the UI side, the worker's before and inside the hang-up.
    EXPECT_EQ(ui.Events(), (std::vector<std::string>{"mark:ok", "mark:ok", "mark:ok"}));
    EXPECT_EQ(session->Log(), (std::vector<std::string>{"connect", "hangup, ended=0"}));

    ui.Clear();
    engine.RequestDays(request);
    ASSERT_TRUE(WaitDone(1));
    EXPECT_EQ(ui.Events(), (std::vector<std::string>{"attempt"}));
}

TEST_F(EngineTest, ConnectRequestClearsALineErrorLeftFromTheLastLine)
{
    StartAndWaitIdle();
    session->lineError = 1;  // the last connection failed
    ASSERT_TRUE(ui.WaitFor([&](const FakeUi&) { return engine.m_bLineError.load() == 1; }));
    engine.RequestConnect(request);
    // Cleared before the worker's next pass can see it and mark the new
    // session done.
    EXPECT_EQ(session->lineError.load(), 0);
    EXPECT_EQ(session->m_bDone.load(), 0);
    ASSERT_TRUE(WaitDone(1));
    EXPECT_EQ(session->m_bDone.load(), 0);
    EXPECT_EQ(session->Log(), (std::vector<std::string>{"connect"}));
}

TEST_F(EngineTest, ExitWithConnectionUpHangsUpBeforeEnding)
{
    session->connected = 1;
    StartAndWaitIdle();
    engine.Exit();
    engine.Join();
    EXPECT_EQ(engine.IsThreadEnded(), 1);
    EXPECT_EQ(session->Log(), (std::vector<std::string>{"hangup, ended=0"}));
    EXPECT_EQ(engine.IsBusy(), 1);
}

// While nothing can happen the worker sleeps until it is asked: requests
// are served without its 100 ms passes in between. Once automatic mode is
// on, the passes and their ticks come again.
TEST_F(EngineTest, IdleWorkerWaitsForRequestsInsteadOfPolling)
{
    struct PassClock : plat::ScaledClock {
        PassClock() : ScaledClock(50) {}
        void Sleep(int ms) override
        {
            if (ms == 100)
                ++passPauses;
            ScaledClock::Sleep(ms);
        }
        std::atomic<int> passPauses{0};
    } counting;
    plat::ScopedClock use(counting);
    StartAndWaitIdle();
    for (int i = 1; i <= 3; ++i) {
        engine.RequestDays(request);
        ASSERT_TRUE(WaitDone(i));
    }
    EXPECT_EQ(counting.passPauses.load(), 0);

    session->m_bAutoMode = 1;
    engine.Wake();
    ASSERT_TRUE(ui.WaitFor([&](const FakeUi& u) { return u.Count(WM_AUTO_TICK) >= 1; }));
    EXPECT_GE(counting.passPauses.load(), 10);
    // The worker must be gone before the clock it sleeps on.
    engine.Exit();
    engine.Join();
}

}  // namespace
