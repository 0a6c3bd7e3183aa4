// The report table: header from the form, cells, colours and marks, date
// shading, current-value rows from the mailbox, and the text export.

#include <gtest/gtest.h>

#include <limits>

#include "report/CellFormat.h"
#include "report/ReportGrid.h"
#include "tests/report/ReportTestUtil.h"

namespace {

// Stands in for the window and keeps what the grid asks of it, so tests can check messages and
// scrolling without a screen.
class RecordingHost : public IReportGridHost {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    // Only the row is kept; the column is not checked by these tests.
    void EnsureCellVisible(int row, int col) override { shown.push_back(row); }
    std::vector<std::string> messages;
    std::vector<int> shown;
};

// A mailbox with one slot: taking the record empties it, and an empty slot returns 0 and leaves
// the caller's record alone. It has no base class, so AddCurrentRecord accepts it by the shape of
// GetRecord, whose name and signature must not drift.
struct FakeMailbox {
    bool full = false;
    ReportRecord row{};
    int GetRecord(ReportRecord& out)
    {
        if (!full)
            return 0;
        out = row;
        full = false;
        return 1;
    }
};

ReportHeader Header(int type, const char* kind)
{
    ReportHeader h;
    // Clearing comes first, so that the thresholds start at 0 and a test sets just those it needs.
    h.Clear();
    h.nDeviceType = type;
    ReportHeader::SetText(h.szKind, kind);
    return h;
}

// The width is text written as given. Caption2 is empty unless a test wants the unit in brackets,
// and Output is fixed at 2, so each column passes the grid's choice.
std::string Column(int k, const std::string& caption, int position, const std::string& width = "150",
                   const std::string& caption2 = "", const std::string& format = "%.1f")
{
    return "[COLUMN" + std::to_string(k) + "]\nCaption1=" + caption + "\nCaption2=" + caption2 +
           "\nFormat=" + format + "\nWidth=" + width + "\nPosition=" + std::to_string(position) + "\nOutput=2\n";
}

struct GridFixture : ::testing::Test {
    TempFolder tmp;
    CGridModel model;
    RecordingHost host;
    // The grid works on the model and host above, so they must be declared before it: members are
    // built in this order and destroyed in reverse.
    CReportGrid grid{model, &host};
    // Must run before a header is set up, because the grid looks for its forms in this folder.
    void SetUp() override { grid.SetAppFolder(tmp.Path()); }
};

using ReportGrid = GridFixture;

TEST_F(ReportGrid, HeaderFromTheFormEndsAtWidthZero)
{
    // The third entry has width 0, which ends the visible columns there: the fourth is left out
    // too, although its own width is 150.
    tmp.WriteIni("FRM3000D.INI", Column(1, "Дата", -2) + Column(2, "Q", 1, "150", "ГДж") + Column(3, "M1", 2, "0") +
                                     Column(4, "M2", 3));
    ASSERT_TRUE(grid.SetupHeader(Header(3000, "Days")));
    ASSERT_EQ(model.GetColumnCount(), 2);
    EXPECT_EQ(model.GetItemText(0, 0), plat::Cp("Дата"));
    EXPECT_EQ(model.GetItemText(0, 1), plat::Cp("Q (ГДж)"));
    EXPECT_EQ(model.GetFixedRowCount(), 1);
    EXPECT_EQ(model.GetRowHeight(0), 15);
    EXPECT_EQ(grid.Columns().size(), 4u);  // later entries stay in the list

    std::vector<ReportRecord> records{DatedRecord(1, 2, 24)};
    records[0].fValue[0] = 2.5f;
    grid.FillFromDocument(records, Header(3000, "Days"));
    ASSERT_EQ(model.GetRowCount(), 2);
    // Filling adds one column that SetupHeader did not: two from the form plus the filler.
    EXPECT_EQ(model.GetColumnCount(), 3);  // with the filler column
    EXPECT_EQ(model.GetItemText(1, 1), "2.5");
    // The third entry's value is 0 and would print as "0.0" if it were written into the filler
    // column.
    EXPECT_EQ(model.GetItemText(1, 2), "");  // the third entry has no grid column
}

TEST_F(ReportGrid, ReportsWithoutAFormOrKind)
{
    // An empty kind fails silently, while a kind whose form is absent produces one message with
    // the form's name and no extension.
    EXPECT_FALSE(grid.SetupHeader(Header(3000, "")));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(grid.SetupHeader(Header(4321, "Hours")));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], plat::Cp("Режим не поддерживается: FRM4321H"));
    EXPECT_EQ(model.GetColumnCount(), 0);
}

TEST_F(ReportGrid, EmptyReportShowsAnEmptyGrid)
{
    tmp.WriteIni("FRM3000D.INI", Column(1, "Дата", -2));
    // The form exists, so the empty result comes from having no records: not even the heading row
    // is kept.
    grid.FillFromDocument({}, Header(3000, "Days"));
    EXPECT_EQ(model.GetColumnCount(), 0);
    EXPECT_EQ(model.GetRowCount(), 0);
}

TEST(ReportColours, ColourTable)
{
    CellColourContext k3;
    k3.nFamily = 3;
    k3.fM3max = 1.5f;
    k3.fM4max = 2.0f;
    // The second context differs in the family alone, so a change in colour between the two comes
    // from the family.
    CellColourContext k2 = k3;
    k2.nFamily = 2;

    ReportRecord day = MakeRecord();
    SetAlarmBytes(day, 0, 0, 0, 3);
    day.fValue[8] = 40.0f;   // code 9 against M3max * 24 = 36
    day.fValue[9] = 48.0f;   // code 10 against M4max * 24 = 48: not above
    day.fValue[1] = 5.0f;
    // 36 is exactly 1.5 x 24. It must stay uncoloured, which fixes the comparison as strictly
    // above.
    ReportRecord at36 = day;
    at36.fValue[8] = 36.0f;
    ReportRecord current = MakeRecord();
    SetAlarmBytes(current, 0, 0, 0, 1);
    // For kind 1 the thresholds are used without the factor 24 and sit one code lower: codes 8 and
    // 9 here, against 9 and 10 for kind 3.
    current.fValue[7] = 1.6f;  // code 8 against M3max for kind 1
    current.fValue[8] = 1.6f;  // code 9 against M4max = 2
    ReportRecord marked = MakeRecord();
    SetAlarmBytes(marked, 0x02, 0, 0, 3);  // code 14 "H"
    ReportRecord markedT = MakeRecord();
    SetAlarmBytes(markedT, 0, 0x88, 0x01, 2);  // code 7 and 22: 0x8800, T bit 0x01
    ReportRecord markedA2 = MakeRecord();
    SetAlarmBytes(markedA2, 0, 0, 0x00, 1, 0x40);  // code 19: 0xC00000, no T bit
    ReportRecord notMarked = MakeRecord();
    SetAlarmBytes(notMarked, 0x01, 0, 0, 3);  // code 17 has no entry for kind 3; code 14 needs bit 1

    // One record serves several derived columns, since each reads its own pair of values. The
    // pairs of -13 and -17 differ by 4 % and 3 %, so the limit lies above 3 and includes 4.
    ReportRecord diffs = MakeRecord();
    diffs.fValue[0] = 1;
    diffs.fValue[1] = 2;  // -12 red
    diffs.fValue[6] = 100;
    diffs.fValue[7] = 96;  // -13: 4 % red
    diffs.fValue[8] = 100;
    diffs.fValue[9] = 104;  // -14: 4 % and less: red
    diffs.fValue[20] = 100;
    diffs.fValue[21] = 97;  // -17: 3 % not red
    diffs.fValue[22] = 104;
    diffs.fValue[23] = 100;  // -18: more than, not red
    // Just under the limits: 23.9 hours is less than a day and 59 minutes less than an hour. The
    // next record has exactly 24 and 60, which count as full.
    diffs.fValue[46] = 23.9f;
    diffs.byMinute = 59;
    // Column -13 divides 1 by 0 and the infinite ratio counts as a deviation. Column -17 has 0
    // over 0, which is not a number; comparisons with it are false, so it stays plain.
    ReportRecord zeroDivisor = MakeRecord();
    zeroDivisor.fValue[7] = 1;  // -13 with fValue[6] = 0: infinite ratio
    zeroDivisor.fValue[46] = 24.0f;
    zeroDivisor.byMinute = 60;
    ReportRecord noHours = MakeRecord();
    // A negative time prints as dashes and must not be coloured, although -1 is also less than 24
    // hours.
    noHours.fValue[46] = -1.0f;

    const COLORREF none = CLR_DEFAULT;
    struct Case {
        const char* name;
        const ReportRecord* record;
        int code;
        const CellColourContext* ctx;
        COLORREF colour;
        char mark;
    };
    // The order of precedence shows in code 14: its value is 0 in both records, but the marked one
    // gets the alarm colour and the other the zero colour. CellColour also marks with family 2, so
    // the limit to family 3 seen in the grid is applied outside it.
    const Case cases[] = {
        {"zero value", &day, 1, &k2, kZeroValueColour, 0},
        {"non-zero value", &day, 2, &k2, none, 0},
        {"daily value above threshold x 24", &day, 9, &k3, kThresholdColour, 0},
        {"daily value at threshold x 24", &at36, 9, &k3, none, 0},
        {"daily value equal to M4max x 24", &day, 10, &k3, none, 0},
        {"threshold only for family 3", &day, 9, &k2, none, 0},
        {"zero threshold never colours", &day, 13, &k3, kZeroValueColour, 0},
        {"current value above M3max", &current, 8, &k3, kThresholdColour, 0},
        {"current value below M4max", &current, 9, &k3, none, 0},
        {"mark H", &marked, 14, &k3, kAlarmColour, 'H'},
        {"mark P by the T bit", &markedT, 7, &k3, kAlarmColour, 'P'},
        {"mark P on code 22", &markedT, 22, &k3, kAlarmColour, 'P'},
        {"mark from the third alarm byte", &markedA2, 19, &k3, kAlarmColour, 'H'},
        {"no entry for code 17 in kind 3", &notMarked, 17, &k3, kZeroValueColour, 0},
        {"code 14 needs bit 1", &notMarked, 14, &k3, kZeroValueColour, 0},
        {"marks for every family", &marked, 14, &k2, kAlarmColour, 'H'},
        {"-12 below 0", &diffs, -12, &k2, kAlarmColour, 0},
        {"-13 at 4 %", &diffs, -13, &k2, kAlarmColour, 0},
        {"-14 at 4 % and smaller", &diffs, -14, &k2, kAlarmColour, 0},
        {"-17 at 3 %", &diffs, -17, &k2, none, 0},
        {"-18 larger", &diffs, -18, &k2, none, 0},
        {"-13 zero divisor", &zeroDivisor, -13, &k2, kAlarmColour, 0},
        {"-17 zero over zero", &zeroDivisor, -17, &k2, none, 0},
        {"-11 under a day", &diffs, -11, &k2, kAlarmColour, 0},
        {"-16 a full day", &zeroDivisor, -16, &k2, none, 0},
        {"-11 '---' uncoloured", &noHours, -11, &k2, none, 0},
        {"-9 under an hour", &diffs, -9, &k2, kAlarmColour, 0},
        {"-9 a full hour", &zeroDivisor, -9, &k2, none, 0},
    };
    for (const Case& c : cases) {
        bool ends = false;
        // The text comes first because CellColour takes it as an argument.
        std::string text = CellText(*c.record, c.code, "%d:%02d", ends);
        CellLook look = CellColour(*c.record, c.code, text, *c.ctx);
        EXPECT_EQ(look.crFg, c.colour) << c.name;
        EXPECT_EQ(look.cMark, c.mark) << c.name;
    }
}

TEST_F(ReportGrid, MarksOnlyInFamilyThreeAndTheDocumentStaysUntouched)
{
    const std::string form = Column(1, "V14", 14, "150", "", "%.0f");
    // Both types get the same form, so a difference in the cell can only come from the family.
    tmp.WriteIni("FRM3000D.INI", form);
    tmp.WriteIni("FRM2000D.INI", form);
    ReportRecord r = DatedRecord(1, 1, 24);
    r.fValue[13] = 5;
    SetAlarmBytes(r, 0x02, 0, 0, 3);
    const std::vector<ReportRecord> records{r};

    grid.FillFromDocument(records, Header(3000, "Days"));
    EXPECT_EQ(model.GetItemText(1, 0), "H5");
    EXPECT_EQ(model.GetCell(1, 0)->crFg, kAlarmColour);

    grid.FillFromDocument(records, Header(2000, "Days"));
    EXPECT_EQ(model.GetItemText(1, 0), "5");
    EXPECT_EQ(model.GetCell(1, 0)->crFg, CLR_DEFAULT);
    // The mark belongs to the cell and not to the record. Comparing raw bytes also covers the
    // alarm bytes, which a comparison of values could miss.
    EXPECT_EQ(std::memcmp(&records[0], &r, sizeof r), 0);
}

TEST_F(ReportGrid, RowShadingByDate)
{
    tmp.WriteIni("FRM3000D.INI", Column(1, "Дата", -2));
    tmp.WriteIni("FRM3000H.INI", Column(1, "Дата", -2));
    tmp.WriteIni("FRM3000T.INI", Column(1, "Дата", -2));
    // Daily rows change shade with the month. The first row has no row before it and keeps the
    // default, 31.01 is white, both February rows are grey, and 01.03 turns white again.
    const std::vector<ReportRecord> days{DatedRecord(30, 1, 24), DatedRecord(31, 1, 24), DatedRecord(1, 2, 24),
                                         DatedRecord(2, 2, 24), DatedRecord(1, 3, 24)};
    grid.FillFromDocument(days, Header(3000, "Days"));
    // The model is captured by reference, so the same helper reads whichever report was filled
    // last.
    auto bk = [&](int row) { return model.GetCell(row, 0)->crBk; };
    EXPECT_EQ(bk(1), CLR_DEFAULT);
    EXPECT_EQ(bk(2), kShadeWhite);
    EXPECT_EQ(bk(3), kShadeGrey);
    EXPECT_EQ(bk(4), kShadeGrey);
    EXPECT_EQ(bk(5), kShadeWhite);
    EXPECT_EQ(model.GetCell(3, 1)->crBk, kShadeGrey);  // the filler column too

    // Hourly rows change shade with the day. Hour 24 still belongs to its own date, so the change
    // comes at hour 1 of the next day.
    const std::vector<ReportRecord> hours{DatedRecord(1, 2, 24, 23), DatedRecord(1, 2, 24, 24),
                                          DatedRecord(2, 2, 24, 1)};
    grid.FillFromDocument(hours, Header(3000, "Hours"));
    EXPECT_EQ(bk(2), kShadeWhite);
    EXPECT_EQ(bk(3), kShadeGrey);

    // The same dates in a report of totals get no shading at all.
    grid.FillFromDocument(days, Header(3000, "Total"));
    EXPECT_EQ(bk(3), CLR_DEFAULT);
}

TEST_F(ReportGrid, CurrentRowsFromTheMailbox)
{
    tmp.WriteIni("FRM3000C.INI", Column(1, "T", -1) + Column(2, "V9", 9, "150", "", "%.0f"));
    ReportHeader h = Header(3000, "Current");
    // The threshold has to be set before SetupHeader, since AddCurrentRecord is not given a
    // header.
    h.fM4max = 2.0f;
    ASSERT_TRUE(grid.SetupHeader(h));

    FakeMailbox box;
    std::vector<ReportRecord> records;
    // An empty mailbox returns -1 and adds neither a record nor a row; the one row present is the
    // heading.
    EXPECT_EQ(grid.AddCurrentRecord(box, records), -1);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(model.GetRowCount(), 1);

    box.row = DatedRecord(1, 1, 24, 12, 30, 15);
    // Code 9 of a current row is held against fM4max directly, and 3 is above 2.
    box.row.fValue[8] = 3.0f;
    SetAlarmBytes(box.row, 0, 0, 0, 1);
    box.full = true;
    // The result is the new row's number in the grid, 1 because row 0 is the heading; the same row
    // is then scrolled into view.
    EXPECT_EQ(grid.AddCurrentRecord(box, records), 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(model.GetItemText(1, 0), "12:30:15");
    EXPECT_EQ(model.GetItemText(1, 1), "3");
    // Coloured with the thresholds taken when the header was set up.
    EXPECT_EQ(model.GetCell(1, 1)->crFg, kThresholdColour);
    EXPECT_EQ(host.shown, std::vector<int>{1});
    EXPECT_FALSE(box.full);
}

// Live rows are appended, never refilled: the table they build row by row
// must be the one a refill of the same rows shows.
TEST_F(ReportGrid, AppendedCurrentRowsShowWhatARefillShows)
{
    tmp.WriteIni("FRM5000C.INI", Column(1, "T", -1) + Column(2, "Q", 1, "150", "", "%.2f"));
    const ReportHeader h = Header(5000, "Current");
    ASSERT_TRUE(grid.SetupHeader(h));
    FakeMailbox box;
    std::vector<ReportRecord> records;
    for (int i = 0; i < 3; ++i) {
        box.row = DatedRecord(1, 1, 24, 12, 30, i);
        box.row.fValue[0] = i == 1 ? 0.0f : 1.5f * i;  // a zero value is coloured
        // This type is outside family 3, so these bytes must not turn into marks, whether the row
        // is appended or refilled.
        box.row.fValue[43] = 7.0f;                       // alarm bytes of another family
        box.full = true;
        ASSERT_EQ(grid.AddCurrentRecord(box, records), i + 1);
    }

    CGridModel refilled;
    // The second grid has no host, so filling must work without one.
    CReportGrid other{refilled, nullptr};
    other.SetAppFolder(tmp.Path());
    other.FillFromDocument(records, h);
    // The sizes are asserted first because the loop runs over one model and dereferences cells of
    // both.
    ASSERT_EQ(model.GetRowCount(), refilled.GetRowCount());
    ASSERT_EQ(model.GetColumnCount(), refilled.GetColumnCount());  // the filler column too
    for (int r = 0; r < model.GetRowCount(); ++r)
        for (int c = 0; c < model.GetColumnCount(); ++c) {
            EXPECT_EQ(model.GetItemText(r, c), refilled.GetItemText(r, c)) << r << "," << c;
            EXPECT_EQ(model.GetCell(r, c)->crFg, refilled.GetCell(r, c)->crFg) << r << "," << c;
            EXPECT_EQ(model.GetCell(r, c)->crBk, refilled.GetCell(r, c)->crBk) << r << "," << c;
        }
}

TEST_F(ReportGrid, ExportGoldenBytes)
{
    // The fourth entry has position 0, which ends the list for the export: neither it nor the
    // fifth entry appears below.
    tmp.WriteIni("FRM3000D.INI", Column(1, "Дата", -2) + Column(2, "Q", 14, "150", "ГДж", "%.0f") +
                                     Column(3, "M", 2) + "[COLUMN4]\nCaption1=X\nWidth=10\nPosition=0\n" +
                                     Column(5, "After", 3));
    ReportRecord a = DatedRecord(30, 1, 24);
    a.fValue[13] = 7;
    SetAlarmBytes(a, 0x02, 0, 0, 3);
    a.fValue[1] = 1.5f;
    ReportRecord b = DatedRecord(31, 1, 24);
    grid.FillFromDocument({a, b}, Header(3000, "Days"));
    // The first line holds one tab fewer than there are columns. After it, each cell is written as
    // a mark, a tab and the text, with a space where there is no mark. The cell shown as H7 is
    // therefore split into "H" and "7", which keeps the number usable in a spreadsheet.
    const std::string expected = plat::Cp(
        "\t\t\r\n"
        " \tДата\t \tQ (ГДж)\t \tM\r\n"
        " \t30.01.2024\tH\t7\t \t1.5\r\n"
        " \t31.01.2024\t \t0\t \t0.0\r\n");
    EXPECT_EQ(grid.ExportText(), expected);

    std::string error;
    ASSERT_TRUE(grid.ExportToFile(tmp.File("out.txt"), error)) << error;
    // The file must hold the same bytes as the text, so line ends are written as they are, without
    // translation.
    EXPECT_EQ(tmp.ReadBytes("out.txt"), expected);
    // The folder does not exist, so opening fails and the message ends with the full path.
    EXPECT_FALSE(grid.ExportToFile(tmp.File("none/out.txt"), error));
    EXPECT_EQ(error, plat::Cp("Не удается открыть файл") + tmp.File("none/out.txt"));
}

TEST_F(ReportGrid, ExportOfOneColumn)
{
    tmp.WriteIni("FRM8000C.INI", Column(1, "Время", -1));
    grid.FillFromDocument({DatedRecord(1, 1, 24, 1, 2, 3)}, Header(8000, "Current"));
    // With one column the leading line has no tabs and consists of its line end alone.
    EXPECT_EQ(grid.ExportText(), plat::Cp("\r\n \tВремя\r\n \t01:02:03\r\n"));
}

TEST_F(ReportGrid, ExportMarksEmptyAndMissingCellsWithADash)
{
    // Code 49 ends the row; the Width 0 of the third entry ends the grid's
    // columns, so entries 3 and 4 are read from the filler column and from
    // beyond the grid.
    tmp.WriteIni("FRM3000C.INI", Column(1, "A", -1) + Column(2, "B", 49) + Column(3, "C", 1, "0") + Column(4, "D", 2));
    grid.FillFromDocument({DatedRecord(1, 1, 24, 1, 2, 3)}, Header(3000, "Current"));
    ASSERT_EQ(grid.Columns().size(), 4u);
    // Two visible columns and the filler, one fewer than the four entries, so the last entry has
    // no cell to read.
    ASSERT_EQ(model.GetColumnCount(), 3);
    // Four entries give three tabs in the first line. The dash fills in for an empty cell, as
    // under B, and for the headings of C and D, which the grid does not show; without it the
    // fields would be empty.
    EXPECT_EQ(grid.ExportText(), "\t\t\t\r\n"
                                 " \tA\t \tB\t \t-\t \t-\r\n"
                                 " \t01:02:03\t \t-\t \t-\t \t-\r\n");
}

TEST(GridModel, CellsOutsideAreIgnoredAndSelectionCopies)
{
    CGridModel m;
    m.InsertColumn("A");
    m.InsertColumn("B");
    // This creates the heading row as row 0, so the two inserted rows become 1 and 2.
    m.SetFixedRowCount(1);
    int r1 = m.InsertRow("");
    int r2 = m.InsertRow("");
    m.SetItemText(r1, 0, "1");
    m.SetItemText(r1, 1, "2");
    m.SetItemText(r2, 0, "3");
    // Positions outside the grid are refused and the grid does not grow; reading one gives an
    // empty text.
    EXPECT_FALSE(m.SetItemText(5, 0, "x"));
    EXPECT_FALSE(m.SetItemFgColour(1, 9, 0));
    EXPECT_EQ(m.GetItemText(9, 9), "");
    EXPECT_EQ(m.GetCell(1, 0)->nFormat, DT_CENTER);
    // The corners are given bottom right first. The model sorts them, so the range is two rows by
    // two columns, 4 cells.
    m.SetSelectedRange(2, 1, 1, 0);
    EXPECT_EQ(m.GetSelectedCount(), 4);
    // Copied rows end in a plain newline, unlike the export, and the empty last cell still keeps
    // its tab.
    EXPECT_EQ(m.SelectionText(), "1\t2\n3\t\n");
    // With two columns, index 2 is one past the end and is refused; deleting column 0 then moves B
    // into its place.
    EXPECT_FALSE(m.DeleteColumn(2));
    EXPECT_TRUE(m.DeleteColumn(0));
    EXPECT_EQ(m.GetItemText(0, 0), "B");
    m.DeleteAllItems();
    // The heading row goes too, not just the rows inserted after it.
    EXPECT_EQ(m.GetRowCount(), 0);
}

}  // namespace
