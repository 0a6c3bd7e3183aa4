// The station list's group-reading operations: which stations a group
// reading visits in which round, the marks it leaves, the membership
// commands and the membership dialog.

#include "app/GroupMemberDlg.h"
#include "app/TisGroupReading.h"
#include "app/TisListModel.h"
#include "platform/CodePage.h"
#include "reading/ExchangeBuffer.h"
#include "reading/ReadEngine.h"
#include "reading/ReadingLinks.h"
#include "reading/Records.h"
#include "reading/UiLink.h"
#include "report/ReportHeader.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// One object stands in for both the message sink and the dialogs, so the fixture hands it to the
// session twice. Nothing here waits for a user or a message loop.
class RecordingUi : public IUiLink, public IReadingDialogs {
public:
    void Post(UiMessage m) override
    {
        // Only status texts are kept, turned from CP1251 into UTF-8 so that the tests can compare
        // them with the UTF-8 literals of this source.
        if (m.nMessage == WM_STATUS_TEXT)
            statuses.push_back(plat::Cp1251ToUtf8(m.text));
    }
    // Runs the call at once on the caller's thread; a queued call would not have taken effect when
    // the next expectation is checked.
    void Invoke(const std::function<void()>& fn) override { fn(); }
    int MessageBox(const std::string&) override { return 1; }
    bool RunArchiveDepth(CArchiveDepthDlg&) override { return false; }
    bool RunChooseRecord(CChooseRecordDlg&) override { return false; }
    std::vector<std::string> statuses;
};

// A station of the fixture: enlisted or not, and the mark it starts with.
struct Station {
    bool enlisted;
    const char* mark;
    bool fails;  // its sessions end with an error
    // Last and defaulted, so rows of three values stay valid. A session can succeed and still
    // leave its station failed because of this flag.
    bool unfiled = false;  // its reports are not filed in personal storage
};

class GroupReadingTest : public ::testing::Test {
protected:
    GroupReadingTest()
        : engine(ui, [this](const std::atomic<std::int32_t>* stop) {
              return std::make_unique<CReadSession>(ui, ui, exchange, stop);
          }),
          group(list, engine)
    {
        // No time passes in these tests: the length is recorded and the continuation parked until
        // a test calls it. There is one slot, so a second pause overwrites the continuation of the
        // first unless the test has moved it out.
        group.m_pause = [this](int ms, std::function<void()> done) {
            pauses.push_back(ms);
            pauseOver = std::move(done);
        };
        group.m_onPauseOver = [this] { ++pauseOverCalls; };
    }

    // Appends to the list but replaces the vector. Row numbers match station indexes only when the
    // list was empty, so tests that fill repeatedly call list.Clear() first.
    void Fill(const std::vector<Station>& stations)
    {
        this->stations = stations;
        for (const Station& s : stations) {
            const int row = list.AppendRow();
            list.SetCellText(row, kColName, "S" + std::to_string(row));
            list.SetCellText(row, kColEnlist, s.enlisted ? "X" : "");
            list.SetCellText(row, kColResult, s.mark);
        }
    }
    void Start(int attempts)
    {
        // Only the request for a group reading is set here. The running, quiet and started flags
        // keep their values, so a test that starts several groups resets them itself.
        engine.m_Session.m_bGroupPoll.store(1);
        engine.m_nAttempts.store(attempts);
    }
    // One choice as request building makes it: the pause, then the station.
    int Choose()
    {
        const int first = group.SelectForRead();
        // A row, or -1 for the end, needs no pause and is passed on. Only the pending answer leads
        // through the parked continuation.
        if (first != CTisGroupReading::kMemberPending)
            return first;
        // A non-fatal check, because the fatal ASSERT forms cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(pauseOver);
        // Moved out and the slot emptied before the call, so that a continuation left from an
        // earlier choice cannot satisfy the check above next time.
        auto over = std::move(pauseOver);
        pauseOver = nullptr;
        over();
        return group.SelectForRead();
    }
    // The station's session ends and its connection is hung up.
    void Finish(int row)
    {
        // MarkResult writes to the row of the current request, not to a row it is given, so this
        // must be set first.
        list.m_nRequestRow = row;
        // Without the done flag MarkResult leaves the row as it was.
        engine.m_Session.m_bDone.store(1);
        // Comes before MarkResult, which then gives the failure mark even when it is passed false.
        // The note applies to this one station: the next one is marked by its own result.
        if (stations[static_cast<std::size_t>(row)].unfiled)
            group.ReportNotFiled();
        group.MarkResult(stations[static_cast<std::size_t>(row)].fails);
        engine.m_Session.m_bGroupStarted.store(0);
    }
    // Every choice until the group reading ends: (row, round shown) pairs.
    std::vector<std::pair<int, int>> Walk()
    {
        std::vector<std::pair<int, int>> visits;
        // The bound turns a walk that never ends into a failed comparison instead of a hang; the
        // longest walk in the table has 4 visits.
        for (int guard = 0; guard < 50; ++guard) {
            const int row = Choose();
            if (row < 0)
                break;
            // The round is read back from the list cell the user sees, and before Finish, while
            // the row is still the chosen one.
            visits.emplace_back(row, std::stoi(list.CellText(row, kColAttempt)));
            Finish(row);
        }
        return visits;
    }
    std::vector<std::string> Marks() const
    {
        std::vector<std::string> v;
        for (int row = 0; row < list.RowCount(); ++row)
            v.push_back(list.CellText(row, kColResult));
        return v;
    }

    // The order matters: members are built as declared, and group takes references to list and
    // engine, which must exist before it and be destroyed after it.
    RecordingUi ui;
    CExchangeBuffer exchange;
    CReadEngine engine;
    CTisListModel list;
    CTisGroupReading group;
    std::vector<Station> stations;
    std::vector<int> pauses;
    std::function<void()> pauseOver;
    int pauseOverCalls = 0;
};

struct WalkCase {
    const char* name;
    std::vector<Station> stations;
    int attempts;
    bool skipRead;  // the dialog's skip box before the start
    // Pairs of row and round in the order of the visits; rounds count from 1.
    std::vector<std::pair<int, int>> visits;
    std::vector<std::string> marks;
};

TEST_F(GroupReadingTest, MembersAndRoundsAsATable)
{
    // In the first case row 0 fails and row 1 succeeds in round 1, so rounds 2 and 3 visit row 0
    // alone, giving 4 visits for 3 attempts. In the third, the old "+" of row 0 does not spare it
    // a visit, since the marks are cleared at the start, while "###" keeps row 2 out.
    const std::vector<WalkCase> table = {
        {"first fails every round",
         {{true, "", true}, {true, "", false}},
         3, false,
         {{0, 1}, {1, 1}, {0, 2}, {0, 3}},
         {":(", "+"}},
        {"one excluded, one not enlisted",
         {{true, "###", false}, {false, "", false}, {true, "", false}},
         3, false,
         {{2, 1}},
         {"###", "", "+"}},
        {"earlier marks are cleared, exclusions kept",
         {{true, "+", false}, {true, ":(", true}, {true, "###", false}},
         2, false,
         {{0, 1}, {1, 1}, {1, 2}},
         {"+", ":(", "###"}},
        {"skip of the stations read before",
         {{true, "+", false}, {true, ":(", false}},
         3, true,
         {{1, 1}},
         {"###", "+"}},
        {"one round only",
         {{true, "", true}, {true, "", true}},
         1, false,
         {{0, 1}, {1, 1}},
         {":(", ":("}},
        {"a report that is not filed fails its station, not the next one",
         {{true, "", false, true}, {true, "", false}},
         2, false,
         {{0, 1}, {1, 1}, {0, 2}},
         {":(", "+"}},
        {"a station outside the group is passed over",
         {{true, "", false}, {false, "", false}, {true, "", true}},
         2, false,
         {{0, 1}, {2, 1}, {2, 2}},
         {"+", "", ":("}},
    };
    for (const WalkCase& c : table) {
        SCOPED_TRACE(c.name);
        list.Clear();
        // All cases share one engine and one group object, so the flags of the previous walk are
        // cleared before the next list is filled.
        engine.m_bGroupRunning.store(0);
        engine.m_Session.m_bQuiet.store(0);
        engine.m_Session.m_bGroupStarted.store(0);
        Fill(c.stations);
        // Needs the marks Fill has just written and must come before the walk clears them. With
        // the box set "+" becomes "###", so that station is left out; ":(" is read again.
        group.MarkSucceededExcluded(c.skipRead);
        Start(c.attempts);
        EXPECT_EQ(Walk(), c.visits);
        EXPECT_EQ(Marks(), c.marks);
        // The end: group reading switched off and announced by the next request.
        EXPECT_EQ(engine.m_Session.m_bGroupPoll.load(), 0);
        EXPECT_EQ(engine.m_Session.m_bGroupOver.load(), 1);
    }
}

TEST_F(GroupReadingTest, TheChoiceWaitsForThePauseAndShowsTheCounts)
{
    Fill({{true, "", false}, {true, "", false}, {true, "", false}});
    Start(3);
    EXPECT_EQ(group.SelectForRead(), CTisGroupReading::kMemberPending);
    // Exactly one pause of 2000 ms has been asked for. The vector is compared whole, so an extra
    // pause would fail here too.
    ASSERT_EQ(pauses, std::vector<int>{2000});
    // Asked again during the pause: still no station, no second pause.
    EXPECT_EQ(group.SelectForRead(), CTisGroupReading::kMemberPending);
    EXPECT_EQ(pauses.size(), 1u);
    // Pending is not the end of the group: the over flag stays down although no row was returned.
    EXPECT_EQ(engine.m_Session.m_bGroupOver.load(), 0);
    EXPECT_EQ(engine.m_Session.m_bQuiet.load(), 1);
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(ui.statuses.empty());
    EXPECT_EQ(ui.statuses.back(), "\n> Групповой опрос. Приборов в группе: 3  Опрошено: 0");

    pauseOver();
    EXPECT_EQ(pauseOverCalls, 1);
    EXPECT_EQ(group.SelectForRead(), 0);
    // Choosing a station also moves the selection of the list to it and writes the round into its
    // attempt cell.
    EXPECT_EQ(list.SelectedRow(), 0);
    EXPECT_EQ(list.CellText(0, kColAttempt), "1");
    // While the station is read, every request reads it again.
    EXPECT_EQ(group.SelectForRead(), 0);

    Finish(0);
    Finish(1);  // station 1 read outside the walk: counted
    // With the station finished, the next choice goes through a pause of its own, and the status
    // line is written again with the new count.
    EXPECT_EQ(group.SelectForRead(), CTisGroupReading::kMemberPending);
    EXPECT_EQ(ui.statuses.back(), "\n> Групповой опрос. Приборов в группе: 3  Опрошено: 2");
}

TEST_F(GroupReadingTest, APauseOfAnEndedGroupReadingIsNotHeard)
{
    Fill({{true, "", false}});
    Start(3);
    EXPECT_EQ(group.SelectForRead(), CTisGroupReading::kMemberPending);
    // Taken out of the slot so that the pause of the second group can be parked beside it and the
    // two ended separately.
    auto stale = std::move(pauseOver);
    // "Остановить": the worker clears the group state; a new group starts.
    engine.m_bGroupRunning.store(0);
    engine.m_Session.m_bQuiet.store(0);
    EXPECT_EQ(group.SelectForRead(), CTisGroupReading::kMemberPending);
    // The late continuation must neither report a pause as over nor release the new group's
    // choice; the next request is still pending.
    stale();
    EXPECT_EQ(pauseOverCalls, 0);
    EXPECT_EQ(group.SelectForRead(), CTisGroupReading::kMemberPending);
    // This is the continuation of the second pause, the only one that counts: one report, then row
    // 0.
    pauseOver();
    EXPECT_EQ(pauseOverCalls, 1);
    EXPECT_EQ(group.SelectForRead(), 0);
}

TEST_F(GroupReadingTest, ListsWithoutMembersEndAtOnce)
{
    // No rows, a row that is not enlisted, and an excluded member next to an outsider showing "+".
    // None of them leaves a station to read.
    for (const std::vector<Station>& rows : std::vector<std::vector<Station>>{
             {}, {{false, "", false}}, {{true, "###", false}, {false, "+", false}}}) {
        list.Clear();
        engine.m_bGroupRunning.store(0);
        engine.m_Session.m_bQuiet.store(0);
        engine.m_Session.m_bGroupStarted.store(0);
        Fill(rows);
        Start(3);
        EXPECT_EQ(group.SelectForRead(), -1) << rows.size();
        // The vector is never emptied between the lists, so this covers the earlier ones as well:
        // the end comes without any wait.
        EXPECT_TRUE(pauses.empty());
        EXPECT_EQ(engine.m_Session.m_bGroupOver.load(), 1);
        EXPECT_EQ(engine.m_Session.m_bGroupPoll.load(), 0);
    }
}

TEST_F(GroupReadingTest, TakingAReadStationOutDoesNotEndTheGroupEarly)
{
    Fill({{true, "", false}, {true, "", true}, {true, "", true}});
    Start(2);
    ASSERT_EQ(Choose(), 0);
    Finish(0);
    // Station 0 is read; then it leaves the group (its station settings
    // changed). Two members remain, none read: the walk goes on.
    list.SetCellText(0, kColEnlist, "");
    // One station has been read and two remain as members. The end must depend on the members
    // still unread, not on the number read so far.
    EXPECT_EQ(Choose(), 1);
    Finish(1);
    EXPECT_EQ(Choose(), 2);
}

TEST_F(GroupReadingTest, MarksOnlyForFinishedSessionsAndNotWhileHeld)
{
    Fill({{true, "", false}, {true, "", false}});
    // Marks go to row 1 throughout; row 0 is there to show that no other row is touched.
    list.m_nRequestRow = 1;
    CReadSession& s = engine.m_Session;
    s.m_bGroupPoll.store(1);

    s.m_bDone.store(0);
    group.MarkResult(false);
    EXPECT_EQ(list.CellText(1, kColResult), "");

    s.m_bDone.store(1);
    // Holding suppresses both effects of MarkResult, the mark and the step to the next member,
    // although the session is done.
    group.HoldMarks(true);
    group.MarkResult(true);
    EXPECT_EQ(list.CellText(1, kColResult), "");
    EXPECT_EQ(engine.m_bNextMember.load(), 0);
    group.HoldMarks(false);

    group.MarkResult(true);
    EXPECT_EQ(list.CellText(1, kColResult), ":(");
    EXPECT_EQ(engine.m_bNextMember.load(), 1);
    s.SetLineError();
    group.MarkResult(true);
    EXPECT_EQ(list.CellText(1, kColResult), "/\\/\\");
    s.ClearLineError();
    group.MarkResult(false);
    EXPECT_EQ(list.CellText(1, kColResult), "+");

    list.m_nGroupRound = 3;
    group.ShowAttempt();
    EXPECT_EQ(list.CellText(1, kColAttempt), "3");
    // The pending value can stand in the request row while a member is being chosen, so it must be
    // accepted without writing to the list.
    list.m_nRequestRow = CTisGroupReading::kMemberPending;
    group.MarkResult(false);  // no such row: nothing
    EXPECT_EQ(Marks(), (std::vector<std::string>{"", "+"}));
}

TEST_F(GroupReadingTest, SucceededRowsAndTheirExclusion)
{
    EXPECT_TRUE(group.NoRowSucceeded());  // empty list
    // Neither a failure nor an exclusion counts as success.
    Fill({{true, ":(", false}, {false, "###", false}});
    EXPECT_TRUE(group.NoRowSucceeded());
    list.SetCellText(0, kColResult, "+");
    EXPECT_FALSE(group.NoRowSucceeded());
    group.MarkSucceededExcluded(false);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"+", "###"}));
    group.MarkSucceededExcluded(true);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"###", "###"}));
}

TEST_F(GroupReadingTest, EnlistAllAndDelistAllOnlyWhileNoGroupRuns)
{
    Fill({{false, "", false}, {true, "", false}});
    int redraws = 0;
    group.m_rowsChanged = [&] { ++redraws; };
    group.EnlistAll(true);
    EXPECT_EQ(list.CellText(0, kColEnlist), "X");
    EXPECT_EQ(list.CellText(1, kColEnlist), "X");
    // While a group runs the command is refused without a word: the cells stay and no redraw is
    // asked for, hence 2 redraws for 3 calls.
    engine.m_bGroupRunning.store(1);
    EXPECT_FALSE(group.CanChangeGroup());
    group.EnlistAll(false);
    EXPECT_EQ(list.CellText(0, kColEnlist), "X");
    engine.m_bGroupRunning.store(0);
    group.EnlistAll(false);
    EXPECT_EQ(list.CellText(0, kColEnlist), "");
    EXPECT_EQ(list.CellText(1, kColEnlist), "");
    EXPECT_EQ(redraws, 2);
}

TEST_F(GroupReadingTest, MembershipDialogFromAndBackToTheRow)
{
    Fill({{false, "", false}, {true, "###", false}, {true, "+", false}});
    struct Row {
        int row;
        bool included, excluded;  // what the dialog opens with
    };
    for (const Row& r : {Row{0, false, false}, Row{1, true, true}, Row{2, true, false}}) {
        CGroupMemberDlg dlg;
        ASSERT_TRUE(group.PrepareMemberDialog(r.row, dlg));
        // The dialog's name carries a trailing space, so row 0 gives "S0 ".
        EXPECT_EQ(dlg.m_strName, "S" + std::to_string(r.row) + " ");
        EXPECT_EQ(dlg.m_bIncluded, r.included) << r.row;
        EXPECT_EQ(dlg.m_bExclude, r.excluded) << r.row;
    }
    // OK unchanged on a station showing "+": its mark stays.
    CGroupMemberDlg dlg;
    group.PrepareMemberDialog(2, dlg);
    // The result tells whether membership changed and has to be saved, not whether a cell changed:
    // the next call sets "###" and still returns false.
    EXPECT_FALSE(group.ApplyMemberDialog(2, dlg));
    EXPECT_EQ(list.CellText(2, kColResult), "+");
    // Excluded with OK.
    dlg.m_bExclude = true;
    EXPECT_FALSE(group.ApplyMemberDialog(2, dlg));
    EXPECT_EQ(list.CellText(2, kColResult), "###");
    // Exclusion cleared and the station taken out: Tis.ini is to be saved.
    dlg.m_bExclude = false;
    dlg.m_bIncluded = false;
    // Clearing the exclusion empties the mark; the "+" it replaced does not come back.
    EXPECT_TRUE(group.ApplyMemberDialog(2, dlg));
    EXPECT_EQ(list.CellText(2, kColResult), "");
    EXPECT_EQ(list.CellText(2, kColEnlist), "");
    // Not while a group reading runs.
    engine.m_bGroupRunning.store(1);
    EXPECT_FALSE(group.PrepareMemberDialog(0, dlg));
    EXPECT_FALSE(group.PrepareMemberDialog(7, dlg));
}

TEST(GroupMemberDlg, TheExclusionBoxFollowsTheEnlistedChoice)
{
    CGroupMemberDlg dlg;
    dlg.m_strName = "Котельная ";
    dlg.m_bIncluded = false;
    // As in MFC, false loads the members into the controls and true, further down, stores the
    // controls in the members.
    dlg.DoDataExchange(false);
    EXPECT_FALSE(dlg.m_bIncludedChecked);
    EXPECT_TRUE(dlg.m_bNotIncluded);
    EXPECT_FALSE(dlg.m_bShowExclude);

    dlg.m_bIncludedChecked = true;  // "Прибор включён в состав группы"
    // Changing the radio value alone shows nothing; the handler works out whether the exclusion
    // box is visible.
    dlg.OnMemberRadio();
    EXPECT_TRUE(dlg.m_bShowExclude);
    dlg.m_bExcludeChecked = true;
    dlg.m_bIncludedChecked = false;  // "Прибор исключён из состава группы"
    dlg.OnMemberRadio();
    EXPECT_FALSE(dlg.m_bShowExclude);
    dlg.DoDataExchange(true);  // OK: the hidden box keeps its value
    EXPECT_FALSE(dlg.m_bIncluded);
    EXPECT_TRUE(dlg.m_bNotIncluded);
    EXPECT_TRUE(dlg.m_bExclude);
}

// Request building while a member is being chosen asks for nothing and
// says nothing; once the group is over it says so once.
class PendingGroup : public ITisGroupReading {
public:
    bool IsGroupPoll() const override { return true; }
    bool IsGroupOver() const override { return over; }
    int SelectForRead() override { return over ? -1 : kRowPending; }
    // Lowers the flag as well as counting, so an ended group would be reported once and not on
    // each later request.
    void EndGroupReading() override { ++ended; over = false; }
    bool over = false;
    int ended = 0;
};

TEST(GroupRequest, APendingChoiceSendsNothingAndShowsNothing)
{
    CTisListModel list;
    list.AppendRow();
    // A row is selected, so the refusal below comes from the pending choice and not from the lack
    // of a station.
    list.SetSelectedRow(0);
    PendingGroup g;
    TisRequest request{};
    ReportHeader header{};
    TisRequestResult r = list.BuildRequest(request, header, "Days", &g);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.empty());
    g.over = true;
    r = list.BuildRequest(request, header, "Days", &g);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, plat::Cp("Групповое считывание завершено."));
    // Counted over both requests: BuildRequest ends the group itself, and the pending request did
    // not.
    EXPECT_EQ(g.ended, 1);
}

}  // namespace
