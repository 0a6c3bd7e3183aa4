// The printed report's layout without drawing: page table, control code,
// scheme lines, meter line, print rows and the totals row.

#include "report/PrintLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "tests/report/ReportTestUtil.h"

namespace {

using plat::Cp;

// Rows per page out of a page table.
std::vector<int> PageSizes(const std::vector<int>& table)
{
    // Neighbouring entries of the table bound one page, so n entries give n - 1 sizes and k starts
    // at 1. For example 0, 40, 85, 100 gives 40, 45, 15.
    std::vector<int> sizes;
    for (std::size_t k = 1; k < table.size(); ++k)
        sizes.push_back(table[k] - table[k - 1]);
    return sizes;
}

// Cases are initialised by position, so the order of the fields matters. The expected sizes follow
// n12 for a first page and n22 for a later page with rows after it: 100 rows with n12 = 40 and n22
// = 45 give 40, then 45, then the 15 left.
struct PageCase {
    int rows, n11, n12, n21, n22;
    std::vector<int> pages;
};

// The sizes must add up to the row count. A single row left over draws one from the page before:
// 86 rows would split 40, 45, 1 and become 40, 44, 2. A page of one row has none to give, so 2
// rows at capacity 1 stay 1, 1. No rows still give one page, of size 0.
TEST(PrintPageTable, SplitsRowsOverPages)
{
    const PageCase cases[] = {
        {100, 30, 40, 35, 45, {40, 45, 15}},
        {86, 30, 40, 35, 45, {40, 44, 2}},  // the lone last row takes one from page 2
        {25, 30, 40, 35, 45, {25}},
        {40, 30, 40, 35, 45, {40}},          // fits the first page with more after it
        {41, 30, 40, 35, 45, {39, 2}},
        {0, 30, 40, 35, 45, {0}},
        {3, -6, -6, -6, -6, {1, 1, 1}},      // landscape default: every capacity below 1 is 1
        {2, 1, 1, 1, 1, {1, 1}},             // a page of one row keeps it
        {12, 10, 10, 10, 10, {10, 2}},
        {11, 10, 10, 10, 10, {9, 2}},
    };
    for (const PageCase& c : cases) {
        // The cases share one expectation, so the row count, different in each case, tells which
        // one failed.
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(PageSizes(BuildPageTable(c.rows, c.n11, c.n12, c.n21, c.n22)), c.pages);
    }
}

TEST(PrintPageTable, HasNoPageLimit)
{
    // 200 full pages need 201 bounds, the last being the row count itself.
    const std::vector<int> t = BuildPageTable(2000, 10, 10, 10, 10);
    ASSERT_EQ(t.size(), 201u);
    EXPECT_EQ(t.back(), 2000);
    // A capacity of 0 is raised to 1, so 500 rows take 500 pages and the table still ends instead
    // of standing still on empty pages.
    const std::vector<int> ones = BuildPageTable(500, 0, 0, 0, 0);
    EXPECT_EQ(ones.size(), 501u);
}

TEST(PrintControlCode, DigitsFromThresholdAndChannelBytes)
{
    const std::string label = Cp("Код контроля каналов измерения расхода ");
    // The leftmost digit belongs to bit 0. 0x0B has bits 0, 1 and 3 set, which gives 1,1,0,1,0;
    // the channel byte 0x01 then lifts the digit of bit 0 to 2.
    EXPECT_EQ(ControlCodeLine(0x8000 + 0x0B, 0x01), label + "cntr. = 21010");
    EXPECT_EQ(ControlCodeLine(0x8000 + 0x0B, 0x00), label + "cntr. = 11010");
    // A channel byte of 0xFF lifts no digit, the same result as 0x00, although its low five bits
    // are set.
    EXPECT_EQ(ControlCodeLine(0x8000 + 0x0B, 0xFF), label + "cntr. = 11010");
    EXPECT_EQ(ControlCodeLine(0x8000 + 0x1F, 0x1F), label + "cntr. = 22222");
    // A channel bit counts only where the threshold bit is set too: bit 0 of the channel byte
    // alone leaves the digit 0.
    EXPECT_EQ(ControlCodeLine(0x8000, 0x01), label + "cntr. = 00000");
    EXPECT_EQ(ControlCodeLine(0x0B, 0x01), "");  // no row kind: no line
}

TEST(PrintSchemeLines, SupplySchemeOfTheFirstRecord)
{
    // The hundred selects summer and the remainder is the scheme number, with 0 for the custom
    // scheme: 105 is scheme 5 in summer, 5 the same scheme in winter.
    EXPECT_EQ(SchemeText(105), Cp("\r\nСхема теплоснабжения 5 (лето)"));
    EXPECT_EQ(SchemeText(100), Cp("\r\nСхема теплоснабжения заказная (лето)"));
    EXPECT_EQ(SchemeText(0), Cp("\r\nСхема теплоснабжения заказная (зима)"));
    EXPECT_EQ(SchemeText(5), Cp("\r\nСхема теплоснабжения 5 (зима)"));

    ReportHeader h{};
    h.nDeviceType = 3000;
    ReportHeader::SetText(h.szKind, "Days");
    std::vector<ReportRecord> records{MakeRecord()};
    // The scheme value is read from the first record, which is why one record is enough here.
    records[0].fValue[42] = 105;

    SchemeBlock b = SchemeBlockOf(h, records);  // no formula: the bare label
    EXPECT_TRUE(b.bPresent);
    EXPECT_FALSE(b.bFormulas);
    EXPECT_EQ(b.strScheme, Cp("\r\nСхема теплоснабжения "));

    // The block is built anew from the header, and with the formulas set the same record value 105
    // now adds the number and season to the label.
    h.SetFormula(0, "Q1=M1*(h1-h2)");
    h.SetFormula(1, "Q2=M2*(h3-hx)");
    b = SchemeBlockOf(h, records);
    EXPECT_TRUE(b.bFormulas);
    EXPECT_EQ(b.strScheme, Cp("\r\nСхема теплоснабжения 5 (лето)"));
    EXPECT_EQ(b.arFormula[1], "Q2=M2*(h3-hx)");

    // Formulas and record stay as they were, so the device type alone makes the block absent.
    h.nDeviceType = 2000;  // another family with formula labels prints none
    EXPECT_FALSE(SchemeBlockOf(h, records).bPresent);
}

TEST(PrintMeterLine, ModelByFamily)
{
    struct Case {
        int type;
        const char* model;
    } cases[] = {
        {1000, "Кальво-1"}, {3000, "Кальво-3"}, {4000, "ОРК714"}, {5000, "КРН-01И"},
        {6000, "КРН-01И"},  {7000, "КРН-01И"},  {8000, "КРН-01"},
    };
    // The name is empty throughout the loop, so the line ends after the serial number; the object
    // part appears once a name is set.
    ReportHeader h{};
    ReportHeader::SetText(h.szSerial, "01234");
    for (const Case& c : cases) {
        h.nDeviceType = c.type;
        EXPECT_EQ(MeterLine(h), Cp(std::string("ТИС: ") + c.model + "  № 01234")) << c.type;
    }
    ReportHeader::SetText(h.szName, Cp("Котельная"));
    // The loop leaves the type at 8000, so the model expected here is that of its last case.
    EXPECT_EQ(MeterLine(h), Cp("ТИС: КРН-01  № 01234       Объект: Котельная"));
    // Each part is padded to two digits and the year byte is printed as it stands: 5, 3, 9 become
    // 05.03.09.
    h.byInstallDay = 5;
    h.byInstallMonth = 3;
    h.byInstallYear = 9;
    EXPECT_EQ(InstallDateText(h), Cp("        Дата установки: 05.03.09"));
}

// A daily report of type 3000 with a form written for the case.
struct PrintRowsFixture : ::testing::Test {
    TempFolder tmp;
    ReportHeader header{};
    std::vector<ReportRecord> records;
    CPrintLayout layout;
    std::string error;

    void SetUp() override
    {
        header.nDeviceType = 3000;
        ReportHeader::SetText(header.szKind, "Days");
    }
    void WriteForm(const std::string& columns, const std::string& common = "")
    {
        // The file name must match the header from SetUp: type 3000 and the first letter of
        // "Days". The lone backslash ends the [TEXT1] list after one line. The columns come last
        // because they bring their own section headings.
        tmp.WriteIni("FRM3000D.INI", "[COMMON]\n" + common + "[HEADER]\n1=Отчёт\n[TEXT1]\n1=Строка 1\n2=\\\n" +
                                         "[TEXT2]\n1=Подпись\n" + columns);
    }
    // A position above 0 reads fValue[position - 1]; negative ones are dates, times and other
    // derived values. A sum of 1 asks for a total and -1 puts the totals label in the column.
    static std::string Column(int k, const std::string& caption, int position, const std::string& format,
                              int sum = 0, int average = 0)
    {
        return "[COLUMN" + std::to_string(k) + "]\nCaption1=" + caption + "\nFormat=" + format +
               "\nWidth=150\nSum=" + std::to_string(sum) + "\nAverage=" + std::to_string(average) +
               "\nPosition=" + std::to_string(position) + "\nOutput=2\n";
    }
    bool Build()
    {
        // The selection is 1-based and includes both ends, so this takes each record. Records must
        // be added first: with none the range would be 1 to 0.
        return layout.Prepare(tmp.Path(), records, header, 1, static_cast<int>(records.size()), false, 0, error) ==
               PrintPrepareResult::Ok;
    }
    // Valid only after a successful Build that made a totals row; without one, the last row
    // belongs to a record.
    const std::vector<std::string>& Totals() const { return layout.m_arRows.back().arCells; }
};

TEST_F(PrintRowsFixture, TotalsAsIntegerAboveTenThousandElseByFormat)
{
    // The sums are 11000 and 110, the average (5 + 6) / 2. The first is above ten thousand and
    // loses its decimals; the others keep "%6.2f", which pads 5.50 to six characters.
    WriteForm(Column(1, "Дата", -2, "", -1) + Column(2, "Q", 1, "%6.2f", 1) + Column(3, "V", 2, "%6.2f", 1) +
              Column(4, "T", 3, "%6.2f", 0, 1));
    for (float q : {5000.0f, 6000.0f}) {
        ReportRecord r = DatedRecord(1, 2, 24);
        r.fValue[0] = q;
        r.fValue[1] = q / 100;
        r.fValue[2] = q / 1000;
        records.push_back(r);
    }
    ASSERT_TRUE(Build()) << error;
    ASSERT_EQ(layout.m_arRows.size(), 3u);
    EXPECT_TRUE(layout.m_bTotals);
    EXPECT_EQ(Totals(), (std::vector<std::string>{Cp("Всего"), "11000", "110.00", "  5.50"}));
    EXPECT_EQ(layout.m_arRows[0].arCells[0], "01.02.2024");
    // nRecord counts from 0, unlike the selection passed to Prepare.
    EXPECT_EQ(layout.m_arRows[1].nRecord, 1);
}

TEST_F(PrintRowsFixture, TimeTotalsEachColumnItsOwnSum)
{
    // Code 47 holds the operating time that -15 reads; each keeps its sum.
    WriteForm(Column(1, "Тр", -9, "", 1) + Column(2, "Тч", -11, "%d:%02d", 1) + Column(3, "Тм", -15, "%d:%02d", 1) +
              Column(4, "Т47", 47, "%.1f", 1) + Column(5, "Т16", -16, "%d:%02d", 1));
    const float times[] = {90.0f, 45.5f};
    const int minutes[] = {59, 58};
    for (int i = 0; i < 2; ++i) {
        ReportRecord r = DatedRecord(1 + i, 2, 24);
        r.byMinute = static_cast<std::uint8_t>(minutes[i]);
        // Four of the five columns read this one value, so totals kept per value instead of per
        // column would run together.
        r.fValue[46] = times[i];
        records.push_back(r);
    }
    ASSERT_TRUE(Build()) << error;
    // -9: 117 minutes; -11 and -16: 90:00 + 45:30 = 8130 minutes;
    // -15: 135.5 minutes; 47: 135.5.
    EXPECT_EQ(Totals(), (std::vector<std::string>{Cp("1ч 57м"), Cp("135ч 30м"), Cp("2ч 15м"), "135.5",
                                                  Cp("135ч 30м")}));
    // Column -11 takes the value as hours, so 90.0 shows as 90:00. Column -15 takes it as minutes
    // and drops the half: 45.5 shows as 0:45, yet the total keeps both halves.
    EXPECT_EQ(layout.m_arRows[0].arCells[1], "90:00");
    EXPECT_EQ(layout.m_arRows[1].arCells[2], "0:45");
}

TEST_F(PrintRowsFixture, TotalBeyondIntUsesTheFormat)
{
    WriteForm(Column(1, "Q", 1, "%.1f", 1));
    for (int i = 0; i < 2; ++i) {
        ReportRecord r = DatedRecord(1 + i, 2, 24);
        // Twice 3.0e9 is above the int limit of 2147483647, so the integer form for large totals
        // cannot hold it. A float stores 3.0e9 exactly, which lets the text be compared digit by
        // digit.
        r.fValue[0] = 3.0e9f;
        records.push_back(r);
    }
    ASSERT_TRUE(Build()) << error;
    EXPECT_EQ(Totals()[0], "6000000000.0");
}

TEST_F(PrintRowsFixture, LabelAloneAddsNoTotalsRow)
{
    // The -1 only places the label. With no column asking for a sum or an average, the single row
    // is the record's own.
    WriteForm(Column(1, "Дата", -2, "", -1) + Column(2, "Q", 1, "%.1f"));
    records.push_back(DatedRecord(1, 2, 24));
    ASSERT_TRUE(Build()) << error;
    EXPECT_EQ(layout.m_arRows.size(), 1u);
    EXPECT_FALSE(layout.m_bTotals);
}

TEST_F(PrintRowsFixture, MarksCutCellsAndControlBytes)
{
    WriteForm(Column(1, "M", 14, "%.2f") + Column(2, "W", 2, "%40.3f") + Column(3, "X", 0, "") +
              Column(4, "Y", 1, "%.1f"));
    ReportRecord r = DatedRecord(1, 2, 24);
    r.fValue[13] = 1.5f;
    SetAlarmBytes(r, 0x02, 0, 0x0B, 3);
    unsigned char third[4];
    // Copying through a byte array changes one byte of the float and keeps the other three. It has
    // to follow SetAlarmBytes and precede push_back, which stores a copy.
    std::memcpy(third, &r.fValue[41], 4);
    third[1] = 0x01;  // the channel byte
    std::memcpy(&r.fValue[41], third, 4);
    records.push_back(r);
    ASSERT_TRUE(Build()) << error;
    const std::vector<std::string>& cells = layout.m_arRows[0].arCells;
    ASSERT_EQ(cells.size(), 2u);  // code 0 ends the row
    EXPECT_EQ(cells[0], "H1.50");
    // "%40.3f" yields 40 characters, of which the cell keeps 31.
    EXPECT_EQ(cells[1].size(), 31u);
    EXPECT_EQ(layout.ControlLine(), Cp("Код контроля каналов измерения расхода cntr. = 21010"));

    header.nDeviceType = 2000;  // no alarm bytes outside family 3
    // The new type looks for a form of its own name, so the same columns are copied there.
    // Building again with the same layout also shows that the earlier mark and control line do not
    // linger.
    tmp.WriteBytes("FRM2000D.INI", tmp.ReadBytes("FRM3000D.INI"));
    ASSERT_TRUE(Build()) << error;
    EXPECT_EQ(layout.m_arRows[0].arCells[0], "1.50");
    EXPECT_EQ(layout.ControlLine(), "");
}

TEST_F(PrintRowsFixture, FormSettingsAndSubscriberLines)
{
    // Format=2 takes 16 rows from each capacity, so 40 becomes 24 and the 30 records split into 24
    // and 6.
    WriteForm(Column(1, "Q", 1, "%.1f"), "NumberOfRows11=40\nNumberOfRows12=40\nNumberOfRows21=40\nNumberOfRows22=40\nFormat=2\n");
    for (int i = 0; i < 30; ++i)
        records.push_back(DatedRecord(1, 1, 24));
    ASSERT_TRUE(Build()) << error;
    EXPECT_EQ(layout.m_nOrientation, 2);
    EXPECT_EQ(layout.m_nRows11, 24);
    EXPECT_EQ(PageSizes(layout.m_arPageTable), (std::vector<int>{24, 6}));
    EXPECT_EQ(layout.m_strTitle, Cp("Отчёт"));
    EXPECT_EQ(layout.m_arText1, std::vector<std::string>{Cp("Строка 1")});
    EXPECT_EQ(layout.m_arText2, std::vector<std::string>{Cp("Подпись")});
    EXPECT_EQ(layout.m_strDating, Cp("за ________________  20___ г."));

    // A subscriber name replaces the form's own [TEXT1] lines with three fixed ones; the empty
    // address leaves just its label.
    ReportHeader::SetText(header.szAbonent, Cp("ООО Тепло"));
    ASSERT_TRUE(Build()) << error;
    EXPECT_EQ(layout.m_arText1,
              (std::vector<std::string>{Cp("Абонент:  ООО Тепло"), Cp("Адрес:      "),
                                        Cp("Лицо, ответственное за учет:  _____________________________       Тел.: "
                                           "_______________________")}));
}

TEST_F(PrintRowsFixture, RefusesWithoutColumnsOrSelection)
{
    // No form has been written yet, so the valid selection 1 to 1 still fails, and the message
    // names the file looked for.
    records.push_back(DatedRecord(1, 1, 24));
    EXPECT_EQ(layout.Prepare(tmp.Path(), records, header, 1, 1, false, 0, error), PrintPrepareResult::NoColumns);
    EXPECT_EQ(error, Cp("Ошибка чтения ") + tmp.Path() + "FRM3000D.INI");
    WriteForm(Column(1, "Q", 1, "%.1f"));
    EXPECT_EQ(layout.Prepare(tmp.Path(), records, header, 0, 0, false, 0, error), PrintPrepareResult::NoSelection);
    EXPECT_EQ(error, Cp("Нет выбранных строк"));
    // One record exists, so a range ending at 2 is refused rather than shortened.
    EXPECT_EQ(layout.Prepare(tmp.Path(), records, header, 1, 2, false, 0, error), PrintPrepareResult::BadSelection);
    EXPECT_EQ(error, Cp("Неверный выбор"));
}

}  // namespace
