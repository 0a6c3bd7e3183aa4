// Automatic modem mode without its window: the rules of the automatic-mode
// dialog, the worker's ticks and hang-up messages, the re-issue of waiting
// reads and the stop that hangs the line up afterwards.

#include "app/AutoModeController.h"
#include "app/ModemAutoDlg.h"
#include "app/TisListModel.h"
#include "reading/ExchangeBuffer.h"
#include "reading/ReadEngine.h"
#include "reading/ReadingLinks.h"
#include "reading/UiLink.h"
#include "platform/CodePage.h"
#include "report/ReportHeader.h"
#include "tests/reading/QuietUi.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An engine whose worker never runs: the test sets its flags by hand.
class EngineFixture {
protected:
    EngineFixture()
        : engine(ui, [this](const std::atomic<std::int32_t>* stop) {
              return std::make_unique<CReadSession>(ui, ui, exchange, stop);
          }),
          session(engine.m_Session)
    {
        engine.m_bPending.store(0);
    }
    QuietUi ui;
    CExchangeBuffer exchange;
    CReadEngine engine;
    CReadSession& session;
};

// --- the dialog -------------------------------------------------------------------

class ModemAutoDlgTest : public EngineFixture, public ::testing::Test {};

TEST_F(ModemAutoDlgTest, OpenedBeforeTheWorkerHasStartedItOffersTheDefaults)
{
    // An operator quicker than the worker's start: hang-up on, depth 5, as
    // after the start; OK then keeps them.
    CModemAutoDlg dlg;
    dlg.OnInitDialog(engine);
    EXPECT_TRUE(dlg.m_bCheckHangUp);
    EXPECT_EQ(dlg.m_strDepth, "5");
    dlg.OnOK(engine);
    EXPECT_EQ(session.m_bAutoHangUp.load(), 1);
    EXPECT_EQ(session.m_nAutoDepth.load(), 5);
}

TEST_F(ModemAutoDlgTest, TheGroupBoxSwitchesTheControls)
{
    struct Row {
        bool noneSucceeded, group;
        bool hangUp, attempts, skip;
    };
    const Row table[] = {
        {true, false, true, false, false},
        {true, true, false, true, false},
        {false, true, false, true, true},
        {false, false, true, false, false},
    };
    for (const Row& r : table) {
        CModemAutoDlg dlg;
        dlg.m_bNoneSucceeded = r.noneSucceeded;
        dlg.OnInitDialog(engine);
        EXPECT_TRUE(dlg.m_bShowHangUp);
        EXPECT_FALSE(dlg.m_bShowAttempts);
        EXPECT_FALSE(dlg.m_bShowSkip);
        dlg.OnGroupPoll(true);
        if (!r.group)
            dlg.OnGroupPoll(false);
        EXPECT_EQ(dlg.m_bShowHangUp, r.hangUp);
        EXPECT_EQ(dlg.m_bShowAttempts, r.attempts);
        EXPECT_EQ(dlg.m_bShowSkip, r.skip);
        EXPECT_EQ(dlg.m_bGroup, r.group);
        EXPECT_EQ(dlg.m_editAttempts.GetText(), "0003");
    }
}

TEST_F(ModemAutoDlgTest, AttemptsTypedAndTakenWithOk)
{
    struct Row {
        const char* typed;
        const char* shown;  // after the edit's own correction
        int attempts;       // what OK hands to the engine
    };
    const Row table[] = {
        {"0003", "0003", 3}, {"", "0001", 1}, {"25", "0010", 10},
        {"0", "0", 1},       {"7", "7", 7},   {"10", "10", 10},
    };
    for (const Row& r : table) {
        CModemAutoDlg dlg;
        dlg.OnInitDialog(engine);
        dlg.OnGroupPoll(true);
        dlg.m_editAttempts.SetText(r.typed);
        EXPECT_EQ(dlg.m_editAttempts.GetText(), r.shown) << r.typed;
        dlg.OnOK(engine);
        EXPECT_EQ(engine.m_nAttempts.load(), r.attempts) << r.typed;
        EXPECT_EQ(session.m_bGroupPoll.load(), 1);
    }
}

TEST_F(ModemAutoDlgTest, EveryExchangeReachesTheSession)
{
    CModemAutoDlg dlg;
    session.m_bGroupPoll.store(1);  // left from before: the opening turns it off
    dlg.OnInitDialog(engine);
    EXPECT_EQ(dlg.m_strDepth, "5");
    EXPECT_TRUE(dlg.m_bCheckHangUp);
    EXPECT_EQ(session.m_bGroupPoll.load(), 0);
    dlg.m_strDepth = "31";
    dlg.m_bCheckHangUp = false;
    dlg.OnOK(engine);
    EXPECT_EQ(session.m_nAutoDepth.load(), 31);
    EXPECT_EQ(session.m_bAutoHangUp.load(), 0);
    EXPECT_EQ(session.m_bGroupPoll.load(), 0);
    EXPECT_EQ(engine.m_nAttempts.load(), 1);
    EXPECT_EQ(CModemAutoDlg::DepthItems().size(), 15u);
}

// --- the controller -----------------------------------------------------------------

class FakeFrame : public IAutoModeFrame {
public:
    void RunRead(int kind) override
    {
        reads.push_back(kind);
        if (onRead)
            onRead(kind);
    }
    void Connect() override
    {
        ++connects;
        if (connectHook)
            connectHook();
    }
    void Disconnect() override { ++disconnects; }
    bool RunModemAutoDialog(CModemAutoDlg& dlg) override
    {
        ++dialogs;
        noneSucceeded = dlg.m_bNoneSucceeded;
        if (script)
            script(dlg);
        return answerOk;
    }
    void After(int ms, std::function<void()> fn) override
    {
        delays.push_back(ms);
        timers.push_back(std::move(fn));
    }
    void HoldStatus(const std::string& text) override { statuses.push_back(plat::Cp1251ToUtf8(text)); }

    std::vector<int> reads;
    std::function<void(int)> onRead;
    int connects = 0;
    std::function<void()> connectHook;
    int disconnects = 0;
    int dialogs = 0;
    bool noneSucceeded = false;
    bool answerOk = true;
    std::function<void(CModemAutoDlg&)> script;
    std::vector<int> delays;
    std::vector<std::function<void()>> timers;
    std::vector<std::string> statuses;  // held status texts, UTF-8
};

class AutoModeTest : public EngineFixture, public ::testing::Test {
protected:
    AutoModeTest() : auto_(engine, list, frame, autoButton)
    {
        for (int i = 0; i < 2; ++i) {
            const int row = list.AppendRow();
            list.SetCellText(row, kColEnlist, "X");
        }
    }
    CTisListModel list;
    FakeFrame frame;
    std::uint8_t autoButton = 0;
    CAutoModeController auto_;
};

TEST_F(AutoModeTest, TheButtonOpensTheDialogAndTurnsTheModeOnAndOff)
{
    list.SetCellText(0, kColResult, "+");
    session.m_bWaitDays.store(1);
    frame.script = [](CModemAutoDlg& dlg) {
        dlg.OnGroupPoll(true);
        dlg.m_bSkipRead = true;
    };
    auto_.OnAutoModemMode();
    EXPECT_EQ(autoButton, 1);
    EXPECT_EQ(frame.dialogs, 1);
    EXPECT_FALSE(frame.noneSucceeded);
    EXPECT_EQ(session.m_bAutoMode.load(), 1);
    EXPECT_EQ(session.m_bGroupPoll.load(), 1);
    EXPECT_EQ(engine.m_nAttempts.load(), 3);
    EXPECT_EQ(list.CellText(0, kColResult), "###");
    EXPECT_EQ(session.m_bWaitDays.load(), 0);

    auto_.OnAutoModemMode();
    EXPECT_EQ(autoButton, 0);
    EXPECT_EQ(frame.dialogs, 1);
    EXPECT_EQ(session.m_bAutoMode.load(), 0);
    EXPECT_EQ(session.m_bGroupPoll.load(), 0);

    // Escape: automatic mode without group reading.
    frame.answerOk = false;
    auto_.OnAutoModemMode();
    EXPECT_EQ(session.m_bAutoMode.load(), 1);
    EXPECT_EQ(session.m_bGroupPoll.load(), 0);
    // "Остановить" released the button: the update ends the mode.
    autoButton = 0;
    auto_.OnUpdateAutoModemMode();
    EXPECT_EQ(session.m_bAutoMode.load(), 0);
}

TEST_F(AutoModeTest, OneWaitingReadPerTickAndOnlyWhenTheEngineTakesIt)
{
    session.m_bAutoMode.store(1);
    engine.m_bConnected.store(1);
    session.m_bWaitDays.store(1);
    session.m_bWaitHours.store(1);
    session.m_bWaitTotals.store(1);
    frame.onRead = [&](int kind) {
        if (kind == IAutoModeFrame::kDays)
            session.m_bWaitDays.store(0);
        if (kind == IAutoModeFrame::kHours)
            session.m_bWaitHours.store(0);
        if (kind == IAutoModeFrame::kTotals)
            session.m_bWaitTotals.store(0);
        engine.m_bPending.store(1);  // the engine took the request
    };
    auto_.OnAutoTick();
    EXPECT_EQ(frame.reads, std::vector<int>{IAutoModeFrame::kTotals});
    auto_.OnAutoTick();  // busy with the totals: nothing
    EXPECT_EQ(frame.reads.size(), 1u);
    engine.m_bPending.store(0);
    auto_.OnAutoTick();
    auto_.OnAutoTick();  // busy again
    engine.m_bPending.store(0);
    auto_.OnAutoTick();
    EXPECT_EQ(frame.reads, (std::vector<int>{IAutoModeFrame::kTotals, IAutoModeFrame::kDays, IAutoModeFrame::kHours}));

    // Not connected, or automatic mode off: no read.
    session.m_bWaitDays.store(1);
    engine.m_bPending.store(0);
    engine.m_bConnected.store(0);
    auto_.OnAutoTick();
    engine.m_bConnected.store(1);
    session.m_bAutoMode.store(0);
    auto_.OnAutoTick();
    EXPECT_EQ(frame.reads.size(), 3u);
}

TEST_F(AutoModeTest, AReadThatEndsWithoutARequestWaitsNoLonger)
{
    session.m_bAutoMode.store(1);
    engine.m_bConnected.store(1);
    session.m_bWaitDays.store(1);
    auto_.OnAutoTick();  // the operator cancels the save question
    EXPECT_EQ(frame.reads, std::vector<int>{IAutoModeFrame::kDays});
    EXPECT_EQ(session.m_bWaitDays.load(), 0);
    auto_.OnAutoTick();
    EXPECT_EQ(frame.reads.size(), 1u);
}

TEST_F(AutoModeTest, WithoutGroupReadingTheReissuedReadKeepsTheConnectedStation)
{
    session.m_bAutoMode.store(1);
    engine.m_bConnected.store(1);
    session.m_bWaitDays.store(1);
    list.m_aTisTypes.push_back({8000, "T"});
    for (int row = 0; row < 2; ++row)
        list.SetCellText(row, kColType, "T");
    list.m_nRequestRow = 0;   // the connection was made to station 0
    list.SetSelectedRow(1);   // the operator moved on meanwhile
    int built = -2;
    frame.onRead = [&](int) {
        TisRequest request{};
        ReportHeader header{};
        EXPECT_TRUE(list.BuildRequest(request, header, "Days", &auto_).ok);
        built = list.m_nRequestRow;
    };
    auto_.OnAutoTick();
    EXPECT_EQ(built, 0);
    // The operator's own command afterwards reads the selected station.
    TisRequest request{};
    ReportHeader header{};
    EXPECT_TRUE(list.BuildRequest(request, header, "Days", &auto_).ok);
    EXPECT_EQ(list.m_nRequestRow, 1);
}

TEST_F(AutoModeTest, AHangUpIsCountedOnlyWhenItWasGiven)
{
    session.m_bAutoMode.store(1);
    engine.m_bConnected.store(1);
    session.m_bDone.store(1);

    engine.m_bPending.store(1);  // the engine would drop it
    auto_.OnAutoHangup();
    EXPECT_EQ(frame.disconnects, 0);
    EXPECT_EQ(session.m_bHangUpSent.load(), 0);

    engine.m_bPending.store(0);
    session.m_bWaitHours.store(1);  // another kind still to read on this line
    auto_.OnAutoHangup();
    EXPECT_EQ(frame.disconnects, 0);
    session.m_bWaitHours.store(0);

    auto_.OnAutoHangup();
    EXPECT_EQ(frame.disconnects, 1);
    EXPECT_EQ(session.m_bHangUpSent.load(), 1);
    auto_.OnAutoHangup();  // the same connection again: nothing
    EXPECT_EQ(frame.disconnects, 1);

    // A failed line is hung up even with kinds waiting; not before done.
    session.m_bHangUpSent.store(0);
    session.m_bWaitDays.store(1);
    engine.m_bLineError.store(1);
    session.m_bDone.store(0);
    auto_.OnAutoHangup();
    EXPECT_EQ(frame.disconnects, 1);
    session.m_bDone.store(1);
    auto_.OnAutoHangup();
    EXPECT_EQ(frame.disconnects, 2);
}

TEST_F(AutoModeTest, TheNextMemberGetsTheGroupsKindsInOrder)
{
    session.m_bAutoMode.store(1);
    session.m_bGroupPoll.store(1);
    session.m_bGroupStarted.store(1);
    session.m_bDone.store(1);
    engine.m_bNextMember.store(1);
    engine.m_bRepeatCurrent.store(1);
    engine.m_bRepeatHours.store(1);
    engine.m_bRepeatDays.store(1);
    engine.m_bConnected.store(1);
    auto_.OnAutoTick();  // still connected: the member is not finished
    EXPECT_TRUE(frame.reads.empty());
    engine.m_bConnected.store(0);
    auto_.OnAutoTick();
    EXPECT_EQ(frame.reads,
              (std::vector<int>{IAutoModeFrame::kDays, IAutoModeFrame::kHours, IAutoModeFrame::kCurrent}));
    EXPECT_EQ(session.m_bGroupStarted.load(), 0);
    EXPECT_EQ(engine.m_bNextMember.load(), 0);
}

TEST_F(AutoModeTest, TheEndOfThePauseConnectsOnceTheEngineIsFree)
{
    session.m_bAutoMode.store(1);
    session.m_bGroupPoll.store(1);
    engine.m_nAttempts.store(3);
    EXPECT_EQ(auto_.SelectForRead(), CTisGroupReading::kMemberPending);
    ASSERT_EQ(frame.delays, std::vector<int>{CTisGroupReading::kPauseMs});
    int taken = -2;
    frame.connectHook = [&] {
        taken = auto_.SelectForRead();
        engine.m_bPending.store(1);  // the engine took the connect
    };
    engine.m_bPending.store(1);
    auto first = frame.timers[0];  // a copy: the call adds a timer of its own
    first();
    EXPECT_EQ(frame.connects, 0);
    ASSERT_EQ(frame.timers.size(), 2u);
    engine.m_bPending.store(0);
    frame.timers[1]();
    EXPECT_EQ(frame.connects, 1);
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(auto_.SelectForRead(), 0);  // the member being read
    engine.m_bPending.store(0);

    // The end of the group switches everything off and releases the button.
    autoButton = 1;
    session.m_bGroupOver.store(1);
    session.m_bAutoHangUp.store(0);
    auto_.EndGroupReading();
    EXPECT_EQ(autoButton, 0);
    EXPECT_EQ(session.m_bAutoMode.load() + session.m_bGroupPoll.load() + session.m_bGroupOver.load(), 0);
    EXPECT_EQ(session.m_bAutoHangUp.load(), 1);
}

TEST_F(AutoModeTest, OnlyTheConnectAtTheEndOfThePauseTakesTheMember)
{
    session.m_bAutoMode.store(1);
    session.m_bGroupPoll.store(1);
    session.m_bDone.store(1);
    engine.m_nAttempts.store(3);
    engine.m_bRepeatDays.store(1);
    EXPECT_EQ(auto_.SelectForRead(), CTisGroupReading::kMemberPending);
    // The tick while the member is chosen re-issues nothing.
    engine.m_bNextMember.store(1);
    auto_.OnAutoTick();
    EXPECT_TRUE(frame.reads.empty());
    int takenByConnect = -2;
    frame.connectHook = [&] { takenByConnect = auto_.SelectForRead(); };
    engine.m_bPending.store(1);
    auto first = frame.timers[0];
    first();  // the engine is busy: the connect waits
    // A read command given now takes no member.
    EXPECT_EQ(auto_.SelectForRead(), CTisGroupReading::kMemberPending);
    engine.m_bPending.store(0);
    frame.timers[1]();
    EXPECT_EQ(takenByConnect, 0);
    EXPECT_EQ(auto_.SelectForRead(), 0);
}

TEST_F(AutoModeTest, AMemberWhoseConnectCannotGoOutFailsAndTheWalkGoesOn)
{
    session.m_bAutoMode.store(1);
    session.m_bGroupPoll.store(1);
    engine.m_nAttempts.store(3);
    frame.connectHook = [&] {
        // Request building takes the member, then refuses the station.
        list.m_nRequestRow = auto_.SelectForRead();
    };
    EXPECT_EQ(auto_.SelectForRead(), CTisGroupReading::kMemberPending);
    frame.timers[0]();
    EXPECT_EQ(list.m_nRequestRow, 0);
    EXPECT_EQ(list.CellText(0, kColResult), ":(");
    EXPECT_EQ(engine.m_bNextMember.load(), 1);
    EXPECT_EQ(session.m_bDone.load(), 1);
}

TEST_F(AutoModeTest, TheEndOfAGroupReadingClearsItsWalkAndSaysWhereReportsWereKept)
{
    session.m_bAutoMode.store(1);
    session.m_bGroupPoll.store(1);
    engine.m_nAttempts.store(1);
    EXPECT_FALSE(auto_.WalksUnattended());  // the operator's own command starts it
    EXPECT_EQ(auto_.SelectForRead(), CTisGroupReading::kMemberPending);
    EXPECT_TRUE(auto_.WalksUnattended());
    auto_.ReportKept("/opt/ostrel/654321_050324_Сут.tis");
    auto_.ReportKept("/opt/ostrel/654321_050324_Сут.tis");  // the same report again
    auto_.ReportKept("/opt/ostrel/123456_050324_Сут.tis");
    engine.m_bRepeatDays.store(1);
    session.m_bGroupStarted.store(1);
    session.m_bQuiet.store(1);

    autoButton = 1;
    auto_.EndGroupReading();
    // Over at once, not only once the worker has seen it.
    EXPECT_EQ(autoButton, 0);
    EXPECT_EQ(session.m_bAutoMode.load(), 0);
    EXPECT_EQ(session.m_bGroupPoll.load(), 0);
    EXPECT_EQ(engine.m_bGroupRunning.load(), 0);
    EXPECT_EQ(engine.m_bRepeatDays.load(), 0);
    EXPECT_EQ(session.m_bGroupStarted.load(), 0);
    EXPECT_EQ(session.m_bQuiet.load(), 0);
    EXPECT_FALSE(auto_.WalksUnattended());
    EXPECT_EQ(frame.statuses, std::vector<std::string>{"Отчёты, не записанные в Личное хранилище, сохранены в папке "
                                                       "/opt/ostrel/: 654321_050324_Сут.tis, 123456_050324_Сут.tis"});

    // A group reading that kept nothing says nothing; neither does the next
    // one about the reports of this one.
    auto_.EndGroupReading();
    session.m_bGroupPoll.store(1);
    auto_.ReportKept("/opt/ostrel/x.tis");
    session.m_bGroupPoll.store(1);
    EXPECT_EQ(auto_.SelectForRead(), CTisGroupReading::kMemberPending);
    auto_.OnStop();
    EXPECT_EQ(frame.statuses.size(), 1u);
}

TEST_F(AutoModeTest, AWalkThatCannotGoOnSaysWhyAndWhereItsReportsWereKept)
{
    session.m_bAutoMode.store(1);
    session.m_bGroupPoll.store(1);
    EXPECT_EQ(auto_.SelectForRead(), CTisGroupReading::kMemberPending);
    auto_.ReportKept("/opt/ostrel/654321_050324_Сут.tis");
    auto_.StopGroupReading(plat::Cp("Не удается сохранить файл x. Групповое считывание остановлено"));
    EXPECT_EQ(session.m_bGroupPoll.load(), 0);
    EXPECT_EQ(engine.m_bGroupRunning.load(), 0);
    EXPECT_EQ(frame.statuses,
              std::vector<std::string>{"Не удается сохранить файл x. Групповое считывание остановлено. Отчёты, не "
                                       "записанные в Личное хранилище, сохранены в папке /opt/ostrel/: "
                                       "654321_050324_Сут.tis"});
    // Without kept reports the reason alone.
    session.m_bGroupPoll.store(1);
    EXPECT_EQ(auto_.SelectForRead(), CTisGroupReading::kMemberPending);
    auto_.StopGroupReading(plat::Cp("Причина"));
    EXPECT_EQ(frame.statuses.back(), "Причина");
}

TEST_F(AutoModeTest, AStopDuringAReadingHangsUpAfterwardsWithoutAMark)
{
    session.m_bAutoMode.store(1);
    engine.m_bConnected.store(1);
    engine.m_bPending.store(1);  // a reading runs
    auto_.OnStop();
    EXPECT_TRUE(auto_.Group().MarksHeld());
    autoButton = 0;
    auto_.OnUpdateAutoModemMode();  // still busy
    EXPECT_EQ(engine.m_bReqHangUp.load(), 0);

    engine.m_bPending.store(0);  // the aborted reading has ended
    auto_.OnUpdateAutoModemMode();
    EXPECT_EQ(engine.m_bReqHangUp.load(), 1);
    EXPECT_EQ(session.m_bDone.load(), 1);
    EXPECT_TRUE(auto_.Group().MarksHeld());

    auto_.OnUpdateAutoModemMode();  // the hang-up is under way
    EXPECT_TRUE(auto_.Group().MarksHeld());
    engine.m_bPending.store(0);  // the worker hung up (its copy of the line follows later)
    auto_.OnUpdateAutoModemMode();
    EXPECT_FALSE(auto_.Group().MarksHeld());
    engine.m_bConnected.store(0);

    // A stop while idle needs nothing afterwards.
    session.m_bAutoMode.store(1);
    auto_.OnStop();
    EXPECT_FALSE(auto_.Group().MarksHeld());
}

}  // namespace
