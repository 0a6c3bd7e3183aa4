// Reading report forms and templates from small forms in a folder of the
// test's own.

#include <gtest/gtest.h>

#include "platform/Profile.h"
#include "report/ReportForm.h"
#include "tests/report/ReportTestUtil.h"

namespace {

// The width is text, not a number, so that a case can write an empty one. Output 2 suits both grid
// and print, which leaves a case to name only what it varies.
std::string Column(int k, const std::string& caption, int position, int output = 2, const std::string& width = "150")
{
    return "[COLUMN" + std::to_string(k) + "]\nCaption1=" + caption + "\nCaption2=ед\nFormat=%6.2f\nWidth=" + width +
           "\nSum=0\nAverage=0\nPosition=" + std::to_string(position) + "\nOutput=" + std::to_string(output) + "\n";
}

std::vector<int> Positions(const std::vector<ReportColumn>& columns)
{
    // Positions differ within each test form, so they are enough to tell which columns were taken
    // and in what order.
    std::vector<int> p;
    for (const ReportColumn& c : columns)
        p.push_back(c.Position);
    return p;
}

ReportHeader Header(int type, const char* kind)
{
    ReportHeader h;
    // Clear must come before the type and kind are set, or it would wipe them.
    h.Clear();
    h.nDeviceType = type;
    ReportHeader::SetText(h.szKind, kind);
    return h;
}

TEST(ReportForm, NameAndPathFollowTheHeader)
{
    TempFolder tmp;
    tmp.WriteIni("frm3000d.ini", Column(1, "Дата", -2));
    EXPECT_EQ(ReportFormName(3000, 'D'), "FRM3000D.INI");
    // The lookup ignores case and returns the name as it stands in the folder. An empty kind gives
    // no letter for the name and so an empty path. With no file present, as for type 8000, the
    // path still comes back with the built name.
    EXPECT_EQ(ReportFormPath(tmp.Path(), Header(3000, "Days")), tmp.File("frm3000d.ini"));
    EXPECT_EQ(ReportFormPath(tmp.Path(), Header(3000, "")), "");
    EXPECT_EQ(ReportFormPath(tmp.Path(), Header(8000, "Current")), tmp.File("FRM8000C.INI"));
}

TEST(ReportForm, ColumnListTable)
{
    TempFolder tmp;
    // Five columns; [COLUMN5] has no Position.
    tmp.WriteIni("noPos.ini", Column(1, "A", 1) + Column(2, "B", 2) + Column(3, "C", 3) + Column(4, "D", 4) +
                                  "[COLUMN5]\nCaption1=E\nWidth=100\n" + Column(6, "F", 6));
    // Outputs 0, 1, 2, 1, 2.
    tmp.WriteIni("outputs.ini", Column(1, "A", 1, 0) + Column(2, "B", 2, 1) + Column(3, "C", 3, 2) +
                                    Column(4, "D", -14, 0) + Column(5, "E", -12, 1));
    // An empty caption and an empty width end the list.
    tmp.WriteIni("ends.ini", Column(1, "A", 1) + Column(2, "", 2) + Column(3, "C", 3));
    // The second column has "Width=" with nothing after it, which ends the list; that differs from
    // text without a number, which is read as width 0.
    tmp.WriteIni("width.ini", Column(1, "A", 1) + Column(2, "B", 2, 2, "") + Column(3, "C", 3));
    // Forty columns all hidden, for the mask's reach.
    std::string forty;
    // Output 0 hides these columns from the grid, so whatever is read back was chosen by the mask
    // alone.
    for (int k = 1; k <= 40; ++k)
        forty += Column(k, "C" + std::to_string(k), k, 0);
    tmp.WriteIni("forty.ini", forty);

    // The three flags are, in order, print, the T1-T2 option and the M3-M4 option; the defaults
    // describe the plain grid.
    const ColumnRules grid;
    const ColumnRules print{true, false, false};
    const ColumnRules gridM3M4{false, false, true};
    const ColumnRules gridT1T2{false, true, false};
    struct Case {
        const char* name;
        const char* file;
        std::uint32_t mask;
        ColumnRules rules;
        std::vector<int> positions;
    };
    // Bit k - 1 of the mask stands for section k: mask 5 is binary 101, so sections 1 and 3. A
    // mask other than 0 replaces the Output test, while 0 leaves the choice to Output. The T1-T2
    // option adds its column on top: mask 1 gives section 1, and -12 joins it from section 5. The
    // M3-M4 option has no effect in print, where -14 stays hidden by its Output of 0.
    const Case cases[] = {
        {"missing Position ends the list", "noPos.ini", 0, grid, {1, 2, 3, 4}},
        {"grid takes Output 1 and 2", "outputs.ini", 0, grid, {2, 3, -12}},
        {"print takes Output 2", "outputs.ini", 0, print, {3}},
        {"mask 5 takes sections 1 and 3 whatever Output", "outputs.ini", 5, grid, {1, 3}},
        {"mask 5 in print too", "outputs.ini", 5, print, {1, 3}},
        {"M3-M4 option shows -14 in the grid", "outputs.ini", 0, gridM3M4, {2, 3, -14, -12}},
        {"M3-M4 option does not print -14", "outputs.ini", 0, ColumnRules{true, false, true}, {3}},
        {"T1-T2 option shows -12 even against the mask", "outputs.ini", 1, gridT1T2, {1, -12}},
        {"empty caption ends the list", "ends.ini", 0, grid, {1}},
        {"empty width ends the list", "width.ini", 0, grid, {1}},
        {"mask bit 31 reaches section 32, never beyond", "forty.ini", 0xFFFFFFFF, grid, {}},
        {"missing form", "none.ini", 0, grid, {}},
    };
    // A form that does not exist reads as an empty list, the same as a form without columns.
    for (const Case& c : cases) {
        std::vector<int> expected = c.positions;
        // The table leaves this case's list empty and the loop fills in 1 to 32. The mask has 32
        // bits, so sections 33 to 40 cannot be chosen by it.
        if (std::string(c.file) == "forty.ini")
            for (int k = 1; k <= 32; ++k)
                expected.push_back(k);
        EXPECT_EQ(Positions(ReadFormColumns(tmp.File(c.file), c.mask, c.rules)), expected) << c.name;
    }
}

TEST(ReportForm, ColumnFieldsAndDefaults)
{
    TempFolder tmp;
    // The first section leaves out Format, Sum, Average and Output to show that such a column is
    // still read, with defaults; only a missing caption, width or position would end the list.
    tmp.WriteIni("f.ini", "[COLUMN1]\nCaption1=Очень длинный заголовок столбца\nWidth=abc\nPosition=7\n"
                          "[COLUMN2]\nCaption1=Q\nCaption2=ГДж\nFormat=%10.4f\nWidth=200\nSum=-1\nAverage=1\n"
                          "Position=-4\nOutput=2\n");
    auto columns = ReadFormColumns(tmp.File("f.ini"), 0, ColumnRules{});
    // Stops the test here if a column is missing, since the lines below index both.
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(ReportHeader::GetText(columns[0].Caption1), plat::Cp("Очень длинный заго"));  // 18 characters
    EXPECT_EQ(ReportHeader::GetText(columns[0].Format), "%8.3f");
    EXPECT_EQ(columns[0].Width, 0);  // no number counts as 0
    EXPECT_EQ(columns[0].Position, 7);
    EXPECT_EQ(ReportHeader::GetText(columns[1].Caption2), plat::Cp("ГДж"));
    EXPECT_EQ(ReportHeader::GetText(columns[1].Format), "%10.4f");
    EXPECT_EQ(columns[1].Sum, -1);
    EXPECT_EQ(columns[1].Average, 1);
    EXPECT_EQ(columns[1].Position, -4);
}

TEST(ReportForm, LayoutRowCountsOrientationAndTexts)
{
    TempFolder tmp;
    tmp.WriteIni("land.ini", "[COMMON]\nNumberOfRows11=40\nNumberOfRows12=30\nFormat=2\n[HEADER]\n1=Отчёт\n"
                             "[TEXT1]\n1=Первая\n2=\n3=Третья\n4=\\\n5=Пятая\n[TEXT2]\n1=\\\n2=Нет\n");
    // Without Format the page is upright and the row counts are used as written. Key 2 is absent,
    // so the list stops before key 3.
    tmp.WriteIni("port.ini", "[COMMON]\nNumberOfRows11=40\n[TEXT1]\n1=Одна\n3=Пропуск\n");
    ReportFormLayout land = ReadFormLayout(tmp.File("land.ini"));
    EXPECT_EQ(land.nOrientation, 2);
    // Orientation 2 costs 16 rows: 40 - 16 = 24. The result is not clamped here, so the default
    // goes negative below; the page table later treats a capacity under 1 as 1.
    EXPECT_EQ(land.nRows11, 24);
    EXPECT_EQ(land.nRows12, 14);
    EXPECT_EQ(land.nRows21, -6);  // the default 10, less 16
    EXPECT_EQ(land.strTitle, plat::Cp("Отчёт"));
    EXPECT_EQ(land.arText1, (std::vector<std::string>{plat::Cp("Первая"), "", plat::Cp("Третья")}));
    EXPECT_TRUE(land.arText2.empty());

    ReportFormLayout port = ReadFormLayout(tmp.File("port.ini"));
    EXPECT_EQ(port.nOrientation, 1);
    EXPECT_EQ(port.nRows11, 40);
    EXPECT_EQ(port.nRows22, 10);
    EXPECT_EQ(port.arText1, std::vector<std::string>{plat::Cp("Одна")});  // a missing key ends the list
}

TEST(ReportForm, TemplateNamesAndIndexes)
{
    // The name is a C string, so its characters are compared, not its address. Indexes run from 0
    // to 9, and those on either side fall back to 0.
    EXPECT_STREQ(TemplateFileName(0), "FrmHeat.ini");
    EXPECT_STREQ(TemplateFileName(9), "FrmColdWS5V.ini");
    EXPECT_STREQ(TemplateFileName(10), "FrmHeat.ini");
    EXPECT_STREQ(TemplateFileName(-1), "FrmHeat.ini");
    EXPECT_EQ(TemplateMenuText(3), plat::Cp("ГВС с циркуляцией"));
    // Both parts must match: the kind has to be the daily one and the type exactly 3000, since
    // 3001 of the same thousand is refused.
    EXPECT_TRUE(TemplatesApply(Header(3000, "Days")));
    EXPECT_FALSE(TemplatesApply(Header(3000, "Hours")));
    EXPECT_FALSE(TemplatesApply(Header(3001, "Days")));
}

TEST(ReportForm, ApplyTemplateWritesOutputsAndTitleOnly)
{
    TempFolder tmp;
    // Each column starts with Output 2, so a 0 found later must have come from a template.
    const std::string form =
        "[HEADER]\n1=Свой заголовок\n" + Column(1, "Дата", -2, 2) + Column(2, "Q", 1, 2) + Column(3, "M1", 2, 2);
    tmp.WriteIni("FRM3000D.INI", form);
    // The template gives the third column no Output, to exercise the default, and has no Position
    // or Format that could overwrite the form's.
    tmp.WriteIni("FrmHeat.ini", "[HEADER]\n1=Отопление\n[COLUMN1]\nCaption1=Дата\nOutput=2\n"
                                "[COLUMN2]\nCaption1=Q\nOutput=0\n[COLUMN3]\nCaption1=M1\n");
    // With one column and no title, this template shows what happens to parts of the form that a
    // template does not mention.
    tmp.WriteIni("FrmHWS.ini", "[COLUMN1]\nCaption1=Дата\nOutput=0\n");

    ReportHeader h = Header(3000, "Days");
    // Values other than 0 are set first, so the zeros checked after the call prove that it cleared
    // them.
    h.nParamDays = 7;
    h.nParamHours = 1;
    std::vector<ColumnChoice> choices;
    std::string error;
    // Index 10 counts as 0: FrmHeat.ini.
    ASSERT_TRUE(ApplyReportForm(tmp.Path(), 10, h, choices, error)) << error;
    EXPECT_EQ(h.nParamDays, 0u);
    EXPECT_EQ(h.nParamHours, 0u);
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[1].nShown, 0);
    EXPECT_EQ(choices[2].nShown, 2);  // Output defaults to 2

    const std::string path = tmp.File("FRM3000D.INI");
    EXPECT_EQ(plat::GetProfileString("HEADER", "1", "", 256, path), plat::Cp("Отопление"));
    EXPECT_EQ(plat::GetProfileString("COLUMN2", "Output", "", 16, path), "0");
    EXPECT_EQ(plat::GetProfileString("COLUMN2", "Position", "", 16, path), "1");  // untouched
    EXPECT_EQ(plat::GetProfileString("COLUMN2", "Format", "", 16, path), "%6.2f");
    // Read back through the ordinary reader, the form has lost position 1, whose Output is now 0.
    EXPECT_EQ(Positions(ReadFormColumns(path, 0, ColumnRules{})), (std::vector<int>{-2, 2}));

    // A template without a title keeps the form's own.
    ASSERT_TRUE(ApplyReportForm(tmp.Path(), 2, h, choices, error));
    // This title was written by the first template; the second call works on the form as the first
    // one left it.
    EXPECT_EQ(plat::GetProfileString("HEADER", "1", "", 256, path), plat::Cp("Отопление"));
    EXPECT_EQ(plat::GetProfileString("COLUMN1", "Output", "", 16, path), "0");
    // The 0 also dates from the first call, because the second template stops after one column.
    EXPECT_EQ(plat::GetProfileString("COLUMN2", "Output", "", 16, path), "0");  // beyond the template's columns
}

TEST(ReportForm, MissingTemplateChangesNothing)
{
    TempFolder tmp;
    tmp.WriteIni("FRM3000D.INI", Column(1, "Дата", -2, 2));
    // The bytes are kept to compare the whole file, so even a rewrite with equal values but
    // another layout would show.
    const std::string before = tmp.ReadBytes("FRM3000D.INI");
    ReportHeader h = Header(3000, "Days");
    h.nParamDays = 3;
    std::vector<ColumnChoice> choices;
    std::string error;
    EXPECT_FALSE(ApplyReportForm(tmp.Path(), 4, h, choices, error));
    EXPECT_NE(error.find("FrmColdWS3.ini"), std::string::npos);
    // The template has to be found before the header or the form is changed; otherwise a failed
    // call would leave the two half updated.
    EXPECT_EQ(h.nParamDays, 3u);
    EXPECT_EQ(tmp.ReadBytes("FRM3000D.INI"), before);
}

TEST(ReportForm, ChoiceListsForTheDialogs)
{
    TempFolder tmp;
    // The third section has only a caption, which ends a normal column list, yet both choice lists
    // below include it with defaults.
    tmp.WriteIni("f.ini", Column(1, "A", 1, 2, "120") + Column(2, "B", 2, 0, "80") + "[COLUMN3]\nCaption1=C\n");
    auto outputs = ReadOutputChoices(tmp.File("f.ini"));
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[0].nShown, 2);
    EXPECT_EQ(outputs[1].nShown, 0);
    EXPECT_EQ(outputs[2].nShown, 2);  // default "2"

    int count = 0;
    // The list has 27 slots whatever the form holds. count tells how many are real, here 3, and
    // the rest carry the placeholder caption.
    auto widths = ReadWidthChoices(tmp.File("f.ini"), 0, count);
    ASSERT_EQ(widths.size(), 27u);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(widths[0].nWidth, 120);
    EXPECT_EQ(widths[2].nWidth, 200);   // default
    EXPECT_EQ(widths[2].nShown, 0);     // Output default "0" here
    EXPECT_EQ(ReportHeader::GetText(widths[5].caption), plat::Cp("пусто"));
    // Mask 2 is bit 1, section 2. It overrides Output in both directions: the first column goes
    // from 2 to 0, the second from 0 to 2.
    auto masked = ReadWidthChoices(tmp.File("f.ini"), 2, count);
    EXPECT_EQ(masked[0].nShown, 0);
    EXPECT_EQ(masked[1].nShown, 2);

    widths[1].nWidth = 95;
    // Saving stops after two entries, so the default width 200 held for the third column does not
    // get into the file.
    ASSERT_TRUE(SaveColumnWidths(tmp.File("f.ini"), widths, 2));
    EXPECT_EQ(plat::GetProfileString("COLUMN2", "Width", "", 16, tmp.File("f.ini")), "95");
    EXPECT_EQ(plat::GetProfileString("COLUMN3", "Width", "", 16, tmp.File("f.ini")), "");  // beyond count
}

TEST(ReportForm, Orientation)
{
    TempFolder tmp;
    tmp.WriteIni("f.ini", Column(1, "A", 1));
    // The form has no orientation setting, so the default 1 is returned.
    EXPECT_EQ(ReadFormOrientation(tmp.File("f.ini")), 1);
    ASSERT_TRUE(WriteFormOrientation(tmp.File("f.ini"), 2));
    EXPECT_EQ(ReadFormOrientation(tmp.File("f.ini")), 2);
    // Adding the setting must leave the column sections readable.
    EXPECT_EQ(ReadFormColumns(tmp.File("f.ini"), 0, ColumnRules{}).size(), 1u);
}

}  // namespace
