// The report view's logic: selected rows, the selection and storage saves,
// the column commands and the setup dialogs.

#include <gtest/gtest.h>

#include "platform/Profile.h"
#include "report/PersonalStorage.h"
#include "report/ReportView.h"
#include "tests/report/ReportTestUtil.h"

namespace {

// Row 0 is the fixed header row, so the data rows are 1 to dataRows and grid row r stands for
// record r - 1.
CGridModel GridWithRows(int dataRows)
{
    CGridModel m;
    m.InsertColumn("A");
    m.InsertColumn("B");
    m.SetFixedRowCount(1);
    for (int i = 0; i < dataRows; ++i)
        m.InsertRow("");
    return m;
}

// Each range covers both columns of its row. The calls add to the selection already there, so a
// test that wants other rows has to call ClearSelection first.
void SelectRows(CGridModel& m, std::initializer_list<int> rows)
{
    for (int r : rows)
        m.SetSelectedRange(r, 0, r, 1);
}

// The selection save takes the first unbroken run of rows; the storage save takes that run only
// when it has at least two rows, otherwise the whole report. Rows 3, 4, 5 and 8 give the span 3 to
// 5 and records 2 up to 5, and row 8 is left out. Row 4 alone gives records 3 up to 4 for the
// selection but 0 up to 10 for the storage.
TEST(ReportView, SelectionTable)
{
    struct Case {
        const char* name;
        std::initializer_list<int> rows;
        // Inclusive grid rows; 0 in both means no data row is selected, which works because row 0
        // is the header.
        int first, last;
        // Record ranges are zero-based and half-open, so begin == end is an empty range.
        int selBegin, selEnd;   // records of the selection save
        int storeBegin, storeEnd;  // records of the storage save
    };
    const Case cases[] = {
        {"nothing selected", {}, 0, 0, 0, 0, 0, 10},
        {"one row", {4}, 4, 4, 3, 4, 0, 10},
        {"rows 3 to 5", {3, 4, 5}, 3, 5, 2, 5, 2, 5},
        {"rows 3 to 5 and 8", {3, 4, 5, 8}, 3, 5, 2, 5, 2, 5},
        {"the header row does not count", {0}, 0, 0, 0, 0, 0, 10},
        {"last rows", {9, 10}, 9, 10, 8, 10, 8, 10},
    };
    for (const Case& c : cases) {
        CGridModel m = GridWithRows(10);
        SelectRows(m, c.rows);
        RowSpan span = FindSelectedRows(m);
        EXPECT_EQ(span.first, c.first) << c.name;
        EXPECT_EQ(span.last, c.last) << c.name;
        RecordRange sel = SelectionRecords(span, 10);
        EXPECT_EQ(sel.begin, c.selBegin) << c.name;
        EXPECT_EQ(sel.end, c.selEnd) << c.name;
        RecordRange store = StorageRecords(span, 10);
        EXPECT_EQ(store.begin, c.storeBegin) << c.name;
        EXPECT_EQ(store.end, c.storeEnd) << c.name;
    }
    // The storage save counts the document's rows, not the grid's.
    CGridModel empty = GridWithRows(0);
    EXPECT_EQ(StorageRecords(FindSelectedRows(empty), 7).Count(), 7);
    CGridModel longer = GridWithRows(10);
    SelectRows(longer, {8, 9, 10});
    // Rows 8 to 10 would be records 7 up to 10; with 8 records in the document the end is cut to
    // 8, leaving one record.
    EXPECT_EQ(SelectionRecords(FindSelectedRows(longer), 8).end, 8);
}

// The last case fixes that "tis" inside the name, even without a dot, is enough for no extension
// to be added.
TEST(ReportView, StorageFileNames)
{
    EXPECT_EQ(StorageFileName("123_050324_D"), "123_050324_D.tis");
    EXPECT_EQ(StorageFileName("r.tis"), "r.tis");
    EXPECT_EQ(StorageFileName("mytisreport"), "mytisreport");
}

// An extension that is already there is kept even when it differs from the default. Only the part
// after the last '/' is looked at, so the dot in "my.folder" does not count as one.
TEST(ReportView, DefaultExtensionOfTheSaveDialogs)
{
    struct Case {
        const char* path;
        const char* ext;
        const char* result;
    };
    const Case cases[] = {
        {"/home/u/report", "txt", "/home/u/report.txt"},
        {"/home/u/report.txt", "txt", "/home/u/report.txt"},
        {"/home/u/report.csv", "txt", "/home/u/report.csv"},
        {"/home/u/my.folder/report", "txt", "/home/u/my.folder/report.txt"},
        {"/home/u.name/sel", "tis", "/home/u.name/sel.tis"},
        {"sel", "tis", "sel.tis"},
        {"/data/sel.tis", "tis", "/data/sel.tis"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithDefaultExtension(c.path, c.ext), c.result) << c.path;
}

// The members are in dependency order: grid holds on to model, and view to doc and grid, so each
// must be declared after what it uses.
struct ViewFixture : ::testing::Test {
    TempFolder tmp;
    COstrelDoc doc;
    CGridModel model;
    CReportGrid grid{model};
    COstrelViewCore view{doc, grid};
    void SetUp() override
    {
        grid.SetAppFolder(tmp.Path());
        view.SetAppFolder(tmp.Path());
        // Column 1 has Output 2, on screen and in print; column 2 has Output 0, hidden. The tests
        // below start from this pair and switch it.
        tmp.WriteIni("FRM3000D.INI", "[HEADER]\n1=Суточный отчёт\n[COLUMN1]\nCaption1=Дата\nWidth=150\nPosition=-2\n"
                                     "Output=2\n[COLUMN2]\nCaption1=Q\nWidth=120\nPosition=1\nOutput=0\n");
        doc.m_Header.nDeviceType = 3000;
        ReportHeader::SetText(doc.m_Header.szKind, "Days");
        ReportHeader::SetText(doc.m_Header.szAbonent, plat::Cp("ООО \"Тепло\""));
        ReportHeader::SetText(doc.m_Header.szName, "ul/1");
        // The day byte is the record index plus one, so a saved record can be recognised by its
        // date.
        for (int i = 0; i < 6; ++i)
            doc.m_arRecords.push_back(DatedRecord(i + 1, 1, 24));
        // Comes last, since the form, the header and the records have to be in place when the grid
        // is filled.
        view.Refill();
    }
    CPersonalStorage NamedStorage()
    {
        CPersonalStorage s;
        s.m_strStorageRoot = tmp.File("store/");
        s.m_strDateFolder = "2024-03-05/";
        s.m_strReportFolderPath = s.m_strStorageRoot + "x";
        s.m_strReportFilePath = s.m_strStorageRoot + "x/y.tis";
        return s;
    }
};

using ReportViewCore = ViewFixture;

TEST_F(ReportViewCore, SaveSelectionStoresTheRunAndLeavesTheDocumentAlone)
{
    doc.SetModifiedFlag(true);
    SelectRows(model, {3, 4, 5});
    std::string error;
    ASSERT_TRUE(view.SaveSelection(tmp.File("sel.tis"), error)) << error;
    std::string bytes = tmp.ReadBytes("sel.tis");
    // A 512-byte header and 200 bytes per record: three records make 1112 bytes. It is an ASSERT
    // because the next check indexes into the bytes.
    ASSERT_EQ(bytes.size(), 512u + 3 * 200);
    EXPECT_EQ(bytes[512 + 196], 3);  // record 2 is dated the 3rd
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.StoreToBytes().size(), 512u + 6 * 200);  // the next plain save: every row

    model.ClearSelection();
    EXPECT_FALSE(view.CanSaveSelection());
    EXPECT_FALSE(view.SaveSelection(tmp.File("none.tis"), error));
}

TEST_F(ReportViewCore, SaveToPersonalStorage)
{
    CPersonalStorage unnamed;
    std::string error;
    EXPECT_EQ(view.SaveToPersonalStorage(unnamed, error), StorageSaveResult::NotNamed);

    CPersonalStorage s = NamedStorage();
    doc.SetTitle("000123_050324_D");
    doc.SetModifiedFlag(true);
    SelectRows(model, {2});  // a single row stores the whole report
    ASSERT_EQ(view.SaveToPersonalStorage(s, error), StorageSaveResult::Saved) << error;
    EXPECT_FALSE(doc.IsModified());
    // The folder name joins szAbonent and szName with '_'; each double quote becomes two
    // apostrophes and '/' becomes '_'. The header text is CP1251 while the path on disk is UTF-8,
    // hence the conversion.
    const std::string folder = tmp.File("store/2024-03-05/") + plat::Cp1251ToUtf8(plat::Cp("ООО ''Тепло''_ul_1"));
    EXPECT_EQ(s.m_strReportFilePath, folder + "/000123_050324_D.tis");
    EXPECT_EQ(testutil::ReadFile(s.m_strReportFilePath).size(), 512u + 6 * 200);

    model.ClearSelection();
    SelectRows(model, {3, 4, 5});
    ASSERT_EQ(view.SaveToPersonalStorage(s, error), StorageSaveResult::Saved) << error;
    // The file now holds the run alone, 1112 bytes where the whole report took 1712.
    EXPECT_EQ(testutil::ReadFile(s.m_strReportFilePath).size(), 512u + 3 * 200);

    doc.m_arRecords.clear();
    EXPECT_EQ(view.SaveToPersonalStorage(s, error), StorageSaveResult::Empty);
    EXPECT_FALSE(error.empty());

    // A record is put back so that the result below comes from the title and not from an empty
    // document.
    doc.m_arRecords.push_back(DatedRecord(1, 1, 24));
    model.ClearSelection();
    doc.SetTitle("../../escape");
    EXPECT_EQ(view.SaveToPersonalStorage(s, error), StorageSaveResult::Failed);
}

TEST_F(ReportViewCore, TableColumnsOkAndCancel)
{
    // A nonzero value is set first so that the 0 below is seen to come from PrepareTableColumns.
    doc.m_Header.nParamDays = 3;
    view.PrepareTableColumns();
    EXPECT_EQ(doc.m_Header.nParamDays, 0u);
    EXPECT_EQ(view.m_strFormTitle, plat::Cp("Суточный отчёт"));
    CTableColumnsDlg& dlg = view.m_dlgColumns;
    ASSERT_EQ(dlg.m_nCount, 2);
    auto boxes = dlg.BoxesOnOpen();
    EXPECT_EQ(boxes[0].nState, kBoxChecked);
    EXPECT_EQ(boxes[1].nState, kBoxUnchecked);
    EXPECT_FALSE(boxes[2].bEnabled);
    EXPECT_EQ(boxes[49].text, plat::Cp("пусто"));

    // The two boxes are swapped. OnCancel still takes the states and marks them as changed;
    // whether they reach the ini file is settled in FinishTableColumns by the answer of the
    // callback.
    std::array<int, 50> states{};
    states[0] = kBoxUnchecked;
    states[1] = kBoxChecked;
    dlg.OnCancel(states);
    EXPECT_TRUE(dlg.m_bChanged);
    EXPECT_EQ(dlg.m_arChoices[0].nShown, 0);
    EXPECT_TRUE(view.FinishTableColumns(false, [] { return false; }));  // "No": nothing written
    EXPECT_EQ(plat::GetProfileString("COLUMN1", "Output", "", 16, view.FormPath()), "2");

    // The refused call left the change pending, so the same call with "Yes" can still write it. An
    // unchecked box is stored as 0 and a checked one as 2.
    ASSERT_TRUE(view.FinishTableColumns(false, [] { return true; }));
    EXPECT_EQ(plat::GetProfileString("COLUMN1", "Output", "", 16, view.FormPath()), "0");
    EXPECT_EQ(plat::GetProfileString("COLUMN2", "Output", "", 16, view.FormPath()), "2");
    EXPECT_EQ(plat::GetProfileString("HEADER", "1", "", 160, view.FormPath()), plat::Cp("Суточный отчёт"));
    // Column 1 is now hidden, so Q moves up to grid column 0.
    EXPECT_EQ(model.GetItemText(0, 0), "Q");  // the grid was refilled
}

TEST_F(ReportViewCore, ColumnWidthsTakeTheEditsOnOk)
{
    view.PrepareColumnWidths();
    CColumnWidthDlg& dlg = view.m_dlgWidths;
    EXPECT_EQ(dlg.m_nCount, 2);
    auto rows = dlg.RowsOnOpen();
    EXPECT_TRUE(rows[0].bEnabled);
    EXPECT_FALSE(rows[1].bEnabled);  // Output 0
    EXPECT_EQ(rows[1].width, "120");
    EXPECT_EQ(rows[2].caption, plat::Cp("пусто"));

    // Opening puts the widths into the edits, without counting as a change.
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_Edits[1].GetText(), "120");
    EXPECT_FALSE(dlg.m_bChanged);
    EXPECT_EQ(dlg.m_Edits[0].m_nMin, 1);
    EXPECT_EQ(dlg.m_Edits[26].m_nMax, 300);

    // An enabled row: the edit's number, at least 1 (an emptied edit or a
    // 0 would hide every later column of the report).
    struct Case {
        const char* text;
        int width;
    };
    // "0250" loses its leading zero, "30." stops at the dot, and an empty text or "0000" is raised
    // to 1. "390" stays 390: OnOK does not cut the number to the 300 set as an edit's maximum.
    for (const Case& c : {Case{"0250", 250}, Case{"7", 7}, Case{"", 1}, Case{"0000", 1}, Case{"30.", 30},
                          Case{"390", 390}}) {
        dlg.OnInitDialog();
        dlg.m_Edits[0].SetText(c.text);
        dlg.OnOK();
        EXPECT_EQ(dlg.m_arChoices[0].nWidth, c.width) << c.text;
    }
    EXPECT_TRUE(dlg.m_bChanged);
    // A disabled row is read back as it is; text that is no number keeps it.
    dlg.m_Edits[1].SetText("0");
    // The minimum of 1 applies to enabled rows only, so the 0 is kept here.
    dlg.OnOK();
    EXPECT_EQ(dlg.m_arChoices[1].nWidth, 0);
    dlg.m_Edits[1].SetText("-");
    dlg.OnOK();
    EXPECT_EQ(dlg.m_arChoices[1].nWidth, 0);

    dlg.m_Edits[0].SetText("0001");
    dlg.OnOK();
    ASSERT_TRUE(view.FinishColumnWidths(true));
    EXPECT_EQ(plat::GetProfileString("COLUMN1", "Width", "", 16, view.FormPath()), "1");

    // Unlike the column choice dialog, cancelling here drops the edits: the list is emptied and
    // the change flag cleared, even right after a change.
    dlg.OnChangeWidth();
    dlg.OnCancel();
    EXPECT_EQ(dlg.m_nCount, 0);
    EXPECT_FALSE(dlg.m_bChanged);
}

TEST_F(ReportViewCore, TemplatesAndOrientation)
{
    EXPECT_TRUE(view.CanApplyTemplates());
    // This is the file of template 0. It hides column 1, and its column 2 has no Output key yet is
    // shown, so a missing key does not hide a column.
    tmp.WriteIni("FrmHeat.ini", "[HEADER]\n1=Отопление\n[COLUMN1]\nCaption1=Дата\nOutput=0\n[COLUMN2]\nCaption1=Q\n");
    std::string error;
    ASSERT_TRUE(view.ApplyReportForm(0, error)) << error;
    EXPECT_EQ(model.GetItemText(0, 0), "Q");
    EXPECT_EQ(view.m_dlgColumns.m_nCount, 2);
    EXPECT_EQ(view.UpdatePrintSetup(), 1);
    ASSERT_TRUE(view.OnPrintSetup(2));
    EXPECT_EQ(view.UpdatePrintSetup(), 2);
}

// The control ids do not rise with the index: box 5 is 1030 but box 10 is 1015. They have to be
// looked up in the tables, not computed from the first id.
TEST(ReportDialogs, ControlIdsAndDating)
{
    EXPECT_EQ(CTableColumnsDlg::kBoxIds[0], 1005);
    EXPECT_EQ(CTableColumnsDlg::kBoxIds[5], 1030);
    EXPECT_EQ(CTableColumnsDlg::kBoxIds[10], 1015);
    EXPECT_EQ(CTableColumnsDlg::kBoxIds[15], 1035);
    EXPECT_EQ(CTableColumnsDlg::kBoxIds[35], 1060);
    EXPECT_EQ(CTableColumnsDlg::kBoxIds[49], 1079);
    EXPECT_EQ(CColumnWidthDlg::kEditIds[2], 1053);
    EXPECT_EQ(CColumnWidthDlg::kEditIds[8], 1022);
    EXPECT_EQ(CColumnWidthDlg::kEditIds[26], 1100);
    EXPECT_EQ(CColumnWidthDlg::kLabelIds[26], 1099);

    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024. MonthName counts
    // from 1, so 12 is December and 13 gives an empty text.
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 15;
    // Noon in mid-month, so an hour's clock shift cannot change the month.
    t.tm_hour = 12;
    std::time_t when = std::mktime(&t);
    EXPECT_EQ(CReportDatingDlg::CurrentMonthText(when), plat::Cp(" за  март  2024 г."));
    EXPECT_EQ(DatingLine(true, when), plat::Cp("за  март  2024 г."));
    // Without the choice the time is ignored and the line has blanks to be filled in by hand.
    EXPECT_EQ(DatingLine(false, when), plat::Cp("за ________________  20___ г."));
    EXPECT_EQ(MonthName(12), plat::Cp("декабрь"));
    EXPECT_EQ(MonthName(13), "");
    CReportDatingDlg dlg;
    dlg.OnOK(false);
    EXPECT_FALSE(dlg.m_bChoice);
}

}  // namespace
