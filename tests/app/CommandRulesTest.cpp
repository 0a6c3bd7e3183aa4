/*
 * Checks the rules that decide which menu and toolbar commands are enabled or checked, by
 * comparing them with expected answers for fixed program states. Builder functions start from the
 * idle state and change a few flags, so a difference between two table rows can be traced to those
 * flags. The main table holds one string of digits per state, matched by position against the
 * command list. The other tests cover check marks, id ranges, toolbar order, automatic mode,
 * status pane texts and printing.
 */
#include "app/CommandRules.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "platform/CodePage.h"

namespace {

// Named snapshots the table below refers to.
CommandState Idle()
{
    CommandState s;
    s.bListHasSelection = true;
    return s;
}
CommandState Busy()
{
    CommandState s = Idle();
    s.bBusy = true;
    return s;
}
CommandState Aborting()
{
    CommandState s = Busy();
    // Built on Busy rather than Idle, so the table shows the Stop digit falling from 1 to 0 once
    // an abort is under way while the rest stays as in the busy row.
    s.bAborting = true;
    return s;
}
CommandState Connected()
{
    CommandState s = Idle();
    s.bConnected = true;
    return s;
}
CommandState BusyConnected()
{
    CommandState s = Connected();
    s.bBusy = true;
    return s;
}
CommandState AutoMode()
{
    CommandState s = Idle();
    s.bAutoMode = true;
    return s;
}
CommandState NoSelection()
{
    CommandState s = Idle();
    s.bListHasSelection = false;
    return s;
}
CommandState ListHidden()
{
    CommandState s = Idle();
    // The selection flag stays set here, yet DeleteTis is expected off: a selection in a hidden
    // list does not count.
    s.bListBarVisible = false;
    return s;
}
CommandState Named()
{
    CommandState s = Idle();
    // A known name enables saving to storage while idle and unconnected: the Storage digit is 1
    // for this state but 0 for NamedConnected and NamedBusy.
    s.bStorageNameKnown = true;
    return s;
}
CommandState NamedConnected()
{
    CommandState s = Named();
    s.bConnected = true;
    return s;
}
CommandState NamedBusy()
{
    CommandState s = Named();
    s.bBusy = true;
    return s;
}
// A reading that fills the report while the operator selects rows.
CommandState BusyWithSelectedRows()
{
    CommandState s = Busy();
    // Compared with Busy, rows and a selection turn on Selection, Columns and Widths (0001 00
    // becomes 0101 11), so these three are expected to work during a reading.
    s.bHasRecords = true;
    s.bGridHasSelection = true;
    return s;
}
CommandState DailyTemplateReport()
{
    CommandState s = Idle();
    s.bHasRecords = true;
    s.bTemplatesApply = true;
    return s;
}
CommandState BarsHidden()
{
    CommandState s = Idle();
    s.bToolBarVisible = false;
    s.bStatusBarVisible = false;
    return s;
}

struct Case {
    const char* state;
    CommandState s;
    // enabled per command, in the order of kCommands
    std::string enabled;
};

// The position links a command to its digit: entry 0 is New, entry 12 is DeleteTis, entry 22 the
// last template. A command added or moved here needs its digit at the same place in all rows; the
// length check catches a missing digit but not a swapped one.
const std::vector<int> kCommands = {
    cmd::kFileNew,    cmd::kFileOpen,  cmd::kFileSave,    cmd::kFileSaveAs, cmd::kFileRecent,
    cmd::kReadDays,   cmd::kReadHours, cmd::kReadCurrent, cmd::kReadTotals, cmd::kConnect,
    cmd::kDisconnect, cmd::kStop,      cmd::kDeleteTis,   cmd::kAppExit,    cmd::kViewRefresh,
    cmd::kSaveToStorage, cmd::kSaveSelection, cmd::kExport, cmd::kPrintSetup,
    cmd::kTableColumns, cmd::kColumnWidths, cmd::kFirstReportForm, cmd::kFirstReportForm + 9,
};

// Columns: New Open Save SaveAs Recent | Days Hours Current Totals |
//          Connect Disconnect Stop | DeleteTis | Exit Refresh |
//          Storage Selection Export PrintSetup | Columns Widths | first and last template
const std::vector<Case> kTable = {
    {"idle", Idle(),                     "11111" "1111" "100" "1" "11" "0011" "00" "00"},
    {"busy", Busy(),                     "00000" "0000" "001" "0" "11" "0001" "00" "00"},
    {"aborting", Aborting(),             "00000" "0000" "000" "0" "11" "0001" "00" "00"},
    {"connected", Connected(),           "11111" "1111" "010" "0" "11" "0011" "00" "00"},
    {"busy+connected", BusyConnected(),  "00000" "0000" "001" "0" "11" "0001" "00" "00"},
    {"automatic mode", AutoMode(),       "11111" "1111" "000" "1" "11" "0011" "00" "00"},
    {"no selection", NoSelection(),      "11111" "1111" "100" "0" "11" "0011" "00" "00"},
    {"list hidden", ListHidden(),        "11111" "1111" "100" "0" "11" "0011" "00" "00"},
    {"named", Named(),                   "11111" "1111" "100" "1" "11" "1011" "00" "00"},
    {"named+connected", NamedConnected(), "11111" "1111" "010" "0" "11" "0011" "00" "00"},
    {"named+busy", NamedBusy(),          "00000" "0000" "001" "0" "11" "0001" "00" "00"},
    {"busy, rows selected", BusyWithSelectedRows(), "00000" "0000" "001" "0" "11" "0101" "11" "00"},
    {"daily template report", DailyTemplateReport(), "11111" "1111" "100" "1" "11" "0011" "11" "11"},
};

}  // namespace

TEST(CommandRules, EnableTableOverStateSnapshots)
{
    for (const Case& c : kTable) {
        // The literals of a row join into one string of 23 characters. ASSERT leaves the test on a
        // mismatch, so the index below cannot run past the end.
        ASSERT_EQ(c.enabled.size(), kCommands.size()) << c.state;
        for (std::size_t i = 0; i < kCommands.size(); ++i) {
            const CommandUi ui = CommandRule(kCommands[i], c.s);
            EXPECT_EQ(ui.bEnabled, c.enabled[i] == '1') << c.state << ", command " << kCommands[i];
            EXPECT_FALSE(ui.bChecked) << c.state << ", command " << kCommands[i];
        }
    }
}

TEST(CommandRules, BarTogglesAreAlwaysEnabledAndCheckedByVisibility)
{
    // The expected check mark is taken from the state itself. BarsHidden clears two of the flags
    // and ListHidden the third, so each toggle is tried with its bar hidden, and Busy shows that a
    // reading does not lock them.
    for (const CommandState& s : {Idle(), Busy(), BarsHidden(), ListHidden()}) {
        EXPECT_EQ(CommandRule(cmd::kViewToolBar, s).bChecked, s.bToolBarVisible);
        EXPECT_EQ(CommandRule(cmd::kViewStatusBar, s).bChecked, s.bStatusBarVisible);
        EXPECT_EQ(CommandRule(cmd::kViewListBar, s).bChecked, s.bListBarVisible);
        EXPECT_TRUE(CommandRule(cmd::kViewToolBar, s).bEnabled);
        EXPECT_TRUE(CommandRule(cmd::kViewStatusBar, s).bEnabled);
        EXPECT_TRUE(CommandRule(cmd::kViewListBar, s).bEnabled);
    }
}

TEST(CommandRules, HelpAndAboutAreAlwaysOffered)
{
    for (const CommandState& s : {Idle(), Busy(), Aborting(), BusyConnected()}) {
        EXPECT_TRUE(CommandRule(cmd::kHelpContents, s).bEnabled);
        EXPECT_TRUE(CommandRule(cmd::kAppAbout, s).bEnabled);
    }
}

TEST(CommandRules, ReportFormCommandsMapToTheTenTemplates)
{
    // The template ids run from 32844 to 32853 and the index is the distance from the first: 32853
    // - 32844 = 9. The ids just outside either end give -1.
    EXPECT_EQ(ReportFormIndex(32843), -1);
    EXPECT_EQ(ReportFormIndex(32844), 0);
    EXPECT_EQ(ReportFormIndex(32853), 9);
    EXPECT_EQ(ReportFormIndex(32854), -1);
    // This state enables the first and the last template in the table, so a refusal here comes
    // from the id and not from the state.
    EXPECT_FALSE(CommandRule(32854, DailyTemplateReport()).bEnabled);
}

TEST(CommandRules, CommandsWithoutRuleAreDisabled)
{
    // printing, the portable-device COM items and toolbar button, radio
    // modem, the empty report item: not offered
    for (int id : {57607, 57609, 32829, 32836, 32814, 32787, 32860, 0})
        EXPECT_FALSE(CommandRule(id, Idle()).bEnabled) << id;
}

TEST(CommandRules, ToolBarHoldsTwentyFourEntriesInItsOrder)
{
    // The zeros count as entries too: 17 command ids and 7 zeros make 24.
    const std::vector<int> expected = {57600, 57601, 57603, 0,     57609, 57607, 0,     32779,
                                       32778, 32776, 32793, 0,     32780, 0,     32797, 32798,
                                       32838, 0,     32787, 32814, 0,     32805, 0,     32843};
    EXPECT_EQ(std::vector<int>(std::begin(kToolBarLayout), std::end(kToolBarLayout)), expected);
}

TEST(CommandRules, AutomaticModeAndGroupMembershipCommands)
{
    CommandState pressed = AutoMode();
    pressed.bAutoButton = true;
    CommandState running = pressed;
    running.bGroupRunning = true;  // between two members: idle, not connected
    CommandState busyPressed = pressed;
    busyPressed.bBusy = true;
    CommandState connectedPressed = pressed;
    connectedPressed.bConnected = true;
    struct Row {
        const char* state;
        CommandState s;
        bool autoEnabled, autoChecked, groupEnabled;
    };
    // The check mark follows the pressed button, while busy, connected and group running each lock
    // it. Enlisting and delisting are held back by a running group alone: they stay enabled in the
    // busy and connected rows.
    const Row table[] = {
        {"idle", Idle(), true, false, true},
        {"pressed", pressed, true, true, true},
        {"busy", busyPressed, false, true, true},
        {"connected", connectedPressed, false, true, true},
        {"group running", running, false, true, false},
    };
    for (const Row& r : table) {
        const CommandUi a = CommandRule(cmd::kAutoMode, r.s);
        EXPECT_EQ(a.bEnabled, r.autoEnabled) << r.state;
        EXPECT_EQ(a.bChecked, r.autoChecked) << r.state;
        EXPECT_EQ(CommandRule(cmd::kEnlistAll, r.s).bEnabled, r.groupEnabled) << r.state;
        EXPECT_EQ(CommandRule(cmd::kDelistAll, r.s).bEnabled, r.groupEnabled) << r.state;
    }
}

TEST(CommandRules, StatusPaneTexts)
{
    struct Pane {
        int code;
        const char* type;  // UTF-8
        const char* model;
    };
    // The code splits at the thousands: 12345 gives type 12 and the digits 345. Types 5, 6 and 7
    // share one name, and type 0 has none, so 999 shows just its digits. Code 0 leaves both texts
    // empty. For -5 the type is 0 again, and the minus sign takes one of the three padded places,
    // hence -05.
    const Pane table[] = {
        {0, "", ""},
        {999, "", " 999"},
        {1000, " Кальво-1", " 000"},
        {2017, " Кальво-2", " 017"},
        {3000, " Кальво-3", " 000"},
        {4000, " ОРК714", " 000"},
        {5001, " КРН-01И", " 001"},
        {6000, " КРН-01И", " 000"},
        {7123, " КРН-01И", " 123"},
        {8000, " КРН-01", " 000"},
        {8999, " КРН-01", " 999"},
        {9000, " Кальво-9", " 000"},
        {9999, " Кальво-9", " 999"},
        {12345, " Кальво-12", " 345"},
        {-5, "", " -05"},
    };
    for (const Pane& p : table) {
        EXPECT_EQ(PaneTypeText(p.code), plat::Cp(p.type)) << p.code;
        EXPECT_EQ(PaneCodeText(p.code), p.model) << p.code;
    }
}

TEST(CommandRules, HeaderPaneReadsNoFurtherThanItsField)
{
    char full[4] = {'1', '2', '3', '4'};  // no zero byte inside the field
    EXPECT_EQ(PaneHeaderText(full), " 1234");
    // Here the text is shorter than its field, and the zero bytes after it end the output, so six
    // of the 32 bytes appear.
    char serial[32] = "012345";
    EXPECT_EQ(PaneHeaderText(serial), " 012345");
}

TEST(CommandRules, PrintAndPreviewNeedIdleAndRows)
{
    struct PrintCase {
        const char* state;
        bool busy;
        bool rows;
        bool enabled;
    } cases[] = {
        {"idle, rows", false, true, true},
        {"idle, no rows", false, false, false},
        {"busy, rows", true, true, false},
        {"busy, no rows", true, false, false},
    };
    for (const PrintCase& c : cases) {
        CommandState s = Idle();
        s.bBusy = c.busy;
        s.bHasRecords = c.rows;
        for (int id : {cmd::kFilePrint, cmd::kFilePreview}) {
            EXPECT_EQ(CommandRule(id, s).bEnabled, c.enabled) << c.state << ", command " << id;
            EXPECT_FALSE(CommandRule(id, s).bChecked) << c.state;
        }
    }
    // Connected and idle: a report can be printed between readings.
    CommandState s = Connected();
    s.bHasRecords = true;
    EXPECT_TRUE(CommandRule(cmd::kFilePrint, s).bEnabled);
}
