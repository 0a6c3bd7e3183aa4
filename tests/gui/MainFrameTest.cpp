/*
 * Runs the workstation's main window in-process through its commands and message handlers, then
 * checks what reaches the document, the station list, the ini files and the personal storage. Each
 * test builds its own Workstation, so files written by one are not seen by the next. Commands run
 * synchronously, so scripted answers have to be set before the command that asks for them; a real
 * modal window is driven by a timer instead. The document, ini and message texts are CP1251 while
 * the literals here are UTF-8, so texts are converted before they are compared. The reading
 * engine's worker thread runs during the tests, which is why its flags are atomics and some checks
 * wait for it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QAbstractButton>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintPreviewWidget>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include <cstring>
#include <filesystem>
#include <iterator>

#include "app/TisListModel.h"
#include "reading/ExchangeBuffer.h"
#include "report/ui/OstrelView.h"
#include "app/ui/TisListCtrl.h"
#include "platform/CodePage.h"
#include "tests/gui/GuiTestSupport.h"

using guitest::Workstation;
using guitest::WorkstationSetup;

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

std::string DocTitleUtf8(Workstation& w)
{
    return plat::Cp1251ToUtf8(w.Doc().GetTitle());
}

std::vector<ReportRecord> Rows(int count)
{
    std::vector<ReportRecord> rows(count);
    for (int i = 0; i < count; ++i) {
        rows[i].Clear();
        rows[i].fValue[0] = 1.5f + static_cast<float>(i);
        rows[i].byDay = static_cast<std::uint8_t>(i + 1);
        rows[i].byMonth = 1;
        rows[i].byYear = 24;
        rows[i].byCentury = 20;
    }
    return rows;
}

// A TIS2 report with `rows` rows, written by the document core.
std::string WriteReport(Workstation& w, const std::string& name, int rows, int type = 8000,
                        const char* kind = "Current")
{
    // A document of its own writes the file, so the report open in the workstation and its
    // modified flag stay as they are.
    COstrelDoc doc;
    doc.OnNewDocument();
    doc.m_Header.nDeviceType = type;
    // The header fields are fixed character arrays and strcpy checks no length, so the serial and
    // `kind` have to fit with their terminating zero.
    std::strcpy(doc.m_Header.szSerial, "004711");
    std::strcpy(doc.m_Header.szKind, kind);
    doc.m_arRecords = Rows(rows);
    std::string error;
    const std::string path = w.dir / name;
    // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which a function
    // returning a string cannot do.
    EXPECT_TRUE(doc.SaveFile(path, error)) << error;
    return path;
}

// The captions of the grid's columns without their units.
QStringList GridCaptions(CMainFrame& f)
{
    QStringList captions;
    // The model is looked up on each call, so captions read before and after a command reflect the
    // layout of that moment. The cut is made at the first " (": "M3 (t)" would give "M3", and a
    // caption without a unit comes back whole.
    const QAbstractItemModel& grid = *f.View().Grid().model();
    for (int c = 0; c < grid.columnCount(); ++c)
        captions << grid.headerData(c, Qt::Horizontal).toString().section(QStringLiteral(" ("), 0, 0);
    return captions;
}

// For tests that go through OnUiMessage, the way a message arrives, instead of calling
// OnDeviceSerial directly. The text is passed on without conversion, so anything beyond ASCII has
// to be CP1251 already.
UiMessage Serial(const std::string& text)
{
    UiMessage m;
    m.nMessage = WM_DEVICE_SERIAL;
    m.text = text;
    return m;
}

// The storage folder may not exist before the first report is filed, and the recursive iterator
// throws on a missing folder, hence the check. The order of the result is unspecified, so callers
// may rely only on the count or on a single entry.
std::vector<std::filesystem::path> StoredFiles(Workstation& w)
{
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(w.StorageRoot()))
        for (const auto& e : std::filesystem::recursive_directory_iterator(w.StorageRoot()))
            if (e.is_regular_file())
                files.push_back(e.path());
    return files;
}

}  // namespace

TEST(MainFrame, StartsWithAnEmptyReportAndTheStationList)
{
    Workstation w;
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    EXPECT_EQ(DocTitleUtf8(w), "Нет данных");
    EXPECT_TRUE(f.windowTitle().startsWith(U("Нет данных")));
    EXPECT_EQ(f.MessagePaneText(), U("Готово"));
    EXPECT_EQ(f.TisList().Model().RowCount(), 1);
    EXPECT_EQ(f.TisList().Model().SelectedRow(), 0);
    EXPECT_TRUE(f.IsListBarVisible());
    // The test program creates many workstations one after another, so the global pointers have to
    // name the window and list of the current one.
    EXPECT_EQ(g_pMainFrame, &f);
    EXPECT_EQ(g_pTisList, &f.TisList());
    // The worker runs: the read commands are on, "Остановить" is off.
    f.UpdateCommandUi();
    EXPECT_TRUE(f.Action(cmd::kReadCurrent)->isEnabled());
    EXPECT_FALSE(f.Action(cmd::kStop)->isEnabled());
    EXPECT_TRUE(f.Action(cmd::kViewListBar)->isChecked());
    // The exchange log exists, empty.
    EXPECT_TRUE(QFileInfo(QString::fromStdString(w.dir / "dump_comport")).exists());
}

TEST(MainFrame, ShowTisBarDecidesWhetherTheStationListIsShown)
{
    struct Case {
        const char* value;
        bool ship;
        bool shown;
    };
    // "abc" is no number and hides the list just as "0" does. In the last case Ostrel.ini is not
    // there at all and the setup writes no value, so the default applies: the list is shown.
    const Case cases[] = {{"1", true, true}, {"0", true, false}, {"abc", true, false}, {"", false, true}};
    for (const Case& c : cases) {
        WorkstationSetup s;
        s.showTisBar = c.value;
        s.shipOstrelIni = c.ship;
        Workstation w(s);
        ASSERT_TRUE(w.started);
        EXPECT_EQ(w.Frame().IsListBarVisible(), c.shown) << "ShowTisBar=" << c.value;
        // Toggling from both starting states shows that the command works from what is really
        // visible, not from an assumed start.
        w.Frame().OnCommand(cmd::kViewListBar);
        EXPECT_EQ(w.Frame().IsListBarVisible(), !c.shown) << "toggled, ShowTisBar=" << c.value;
    }
}

TEST(MainFrame, OpensAReportFileFromTheCommandLineAndTheMenu)
{
    std::string path;
    {
        Workstation w;
        path = WriteReport(w, "first.tis", 3);
        std::string copy = testutil::ReadFile(path);
        WorkstationSetup s;
        // This workstation only lends its folder. The file has to exist before the workstation
        // that opens it is constructed, because InitInstance runs inside that constructor.
        Workstation cl(s);
        plat::WriteFileAtomically(cl.dir / "cmdline.tis", copy);
        s.commandLineFile = QString::fromStdString(cl.dir / "cmdline.tis");
        Workstation started(s);
        ASSERT_TRUE(started.started);
        EXPECT_EQ(started.Doc().m_arRecords.size(), 3u);
        EXPECT_EQ(DocTitleUtf8(started), "cmdline.tis");
        EXPECT_EQ(started.Frame().View().Grid().model()->rowCount(), 3);
        started.Frame().UpdateCommandUi();
        // WriteReport's default type 8000 is shown as КРН-01 with code 000. The leading space is
        // part of each pane's text.
        EXPECT_EQ(started.Frame().PaneText(kPaneType), U(" КРН-01"));
        EXPECT_EQ(started.Frame().PaneText(kPaneCode), U(" 000"));
        EXPECT_EQ(started.Frame().PaneText(kPaneSerial), U(" 004711"));
    }
    {
        // A command-line file that cannot be read ends the program.
        WorkstationSetup s;
        s.commandLineFile = QStringLiteral("/nonexistent/x.tis");
        Workstation w(s);
        EXPECT_FALSE(w.started);
    }
    {
        Workstation w;
        const std::string report = WriteReport(w, "menu.tis", 2);
        w.frameDialogs.openPath = QString::fromStdString(report);
        w.Frame().OnCommand(cmd::kFileOpen);
        EXPECT_EQ(w.Doc().m_arRecords.size(), 2u);
        // Fatal on purpose: first() must not be called on an empty list.
        ASSERT_FALSE(w.Frame().RecentFiles().isEmpty());
        EXPECT_EQ(w.Frame().RecentFiles().first(), QString::fromStdString(report));

        // A bad file is reported and does not replace the open report.
        plat::WriteFileAtomically(w.dir / "bad.tis", "XXXXXXXXXXXXXXXX");
        w.frameDialogs.openPath = QString::fromStdString(w.dir / "bad.tis");
        w.Frame().OnCommand(cmd::kFileOpen);
        ASSERT_EQ(w.frameDialogs.messages.size(), 1);
        EXPECT_EQ(w.frameDialogs.messages[0], U("Неверный формат файла"));
        // The file that failed to open is not entered in the recent list either; only menu.tis is
        // there.
        EXPECT_EQ(w.Frame().RecentFiles().size(), 1);
    }
}

TEST(MainFrame, RecentFileListKeepsFourEntries)
{
    Workstation w;
    // Opening r0 to r5 puts the newest in front and drops the oldest beyond four, which leaves r5,
    // r4, r3, r2.
    for (int i = 0; i < 6; ++i) {
        const std::string p = WriteReport(w, "r" + std::to_string(i) + ".tis", 1);
        ASSERT_TRUE(w.Frame().OpenDocumentFile(QString::fromStdString(p)));
    }
    ASSERT_EQ(w.Frame().RecentFiles().size(), 4);
    EXPECT_TRUE(w.Frame().RecentFiles().first().endsWith(QStringLiteral("r5.tis")));
    EXPECT_TRUE(w.Frame().RecentFiles().last().endsWith(QStringLiteral("r2.tis")));
}

TEST(MainFrame, NewOnAModifiedReportAsksToSave)
{
    Workstation w;
    // The report is changed behind the window's back, so the flag has to be set by hand as well.
    w.Doc().m_arRecords.resize(2);
    w.Doc().SetModifiedFlag(true);
    w.frameDialogs.saveAnswer = IFrameDialogs::SaveAnswer::Cancel;
    w.Frame().OnCommand(cmd::kFileNew);
    EXPECT_EQ(w.frameDialogs.saveQuestions.size(), 1);
    EXPECT_EQ(w.Doc().m_arRecords.size(), 2u);  // cancelled: nothing lost

    w.frameDialogs.saveAnswer = IFrameDialogs::SaveAnswer::Yes;
    // The path is given without an extension; the file is looked for below as kept.tis, so saving
    // has to add it.
    w.frameDialogs.savePath = QString::fromStdString(w.dir / "kept");
    w.Frame().OnCommand(cmd::kFileNew);
    EXPECT_TRUE(w.Doc().m_arRecords.empty());
    EXPECT_EQ(DocTitleUtf8(w), "Нет данных");
    COstrelDoc saved;
    std::string error;
    ASSERT_TRUE(saved.OpenFile(w.dir / "kept.tis", error)) << error;
    EXPECT_EQ(saved.m_arRecords.size(), 2u);
}

TEST(MainFrame, AGroupReadingWalkingOnItsOwnKeepsAModifiedReportInsteadOfAsking)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    CReadEngine& engine = w.Engine();
    // The walk is under way (the worker keeps its state while group
    // reading is on); the last station's current values are in the report.
    f.m_bAutoButton = 1;
    // The flags are set by hand so that no modem or port is needed. The window's button, the
    // session's two modes and the engine's running flag together describe a walk under way, and
    // they are all in place before the first message is handled.
    engine.m_Session.m_bAutoMode.store(1);
    engine.m_Session.m_bGroupPoll.store(1);
    engine.m_bGroupRunning.store(1);
    // The serial comes before the rows because it gives the report its title, and the kept file is
    // named after that title.
    UiMessage serial = Serial("004711");
    f.OnUiMessage(serial);
    w.Doc().m_arRecords = Rows(3);
    w.Doc().SetModifiedFlag(true);
    // Taken before the connect, which starts a new report and with it a new title.
    const std::string title = w.Doc().GetTitle();
    // Cancel is the telling answer here: if the question were asked after all, the old report
    // would stay open and the checks for an empty new report would fail too.
    w.frameDialogs.saveAnswer = IFrameDialogs::SaveAnswer::Cancel;

    f.OnConnect();  // the next member's connect
    EXPECT_TRUE(w.frameDialogs.saveQuestions.isEmpty());
    // The report is kept in the program folder, not in the personal storage. The title is CP1251
    // and has to be converted to name the file.
    const std::string kept = w.Folder() + plat::Cp1251ToUtf8(title) + ".tis";
    EXPECT_EQ(f.MessagePaneText(), U("Отчёт сохранён в файл ") + QString::fromStdString(kept));
    COstrelDoc reopened;
    std::string error;
    ASSERT_TRUE(reopened.OpenFile(kept, error)) << error;
    EXPECT_EQ(reopened.m_arRecords.size(), 3u);
    // The walk went on: a new report for the next member.
    EXPECT_TRUE(w.Doc().m_arRecords.empty());
    EXPECT_FALSE(w.Doc().IsModified());

    // The operator's own command still asks.
    f.m_bAutoButton = 0;
    engine.m_Session.m_bAutoMode.store(0);
    engine.m_Session.m_bGroupPoll.store(0);
    // The worker clears this flag itself once it sees the modes switched off. Connecting earlier
    // could still be taken for a step of the walk and would not ask.
    ASSERT_TRUE(guitest::WaitUntil([&] { return engine.m_bGroupRunning.load() == 0; }));
    w.Doc().m_arRecords = Rows(2);
    w.Doc().SetModifiedFlag(true);
    f.OnConnect();
    // The answer is still Cancel, so this first question leaves the two rows where they are.
    EXPECT_EQ(w.frameDialogs.saveQuestions.size(), 1);
    EXPECT_EQ(w.Doc().m_arRecords.size(), 2u);
}

TEST(MainFrame, ReadingMessagesFillTheReportHeader)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    COstrelDoc& doc = w.Doc();
    std::strcpy(doc.m_Header.szKind, "Days");

    // The date is packed decimal, year, month and day from the top byte down: 0x99, 0x12, 0x31
    // read as 99, 12, 31.
    f.OnInstallDate(0x991231);
    EXPECT_EQ(doc.m_Header.byInstallDay, 31);
    EXPECT_EQ(doc.m_Header.byInstallMonth, 12);
    EXPECT_EQ(doc.m_Header.byInstallYear, 99);
    // Zero means no date and must not wipe the one already taken.
    f.OnInstallDate(0);
    EXPECT_EQ(doc.m_Header.byInstallDay, 31);

    const std::string forty = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
    // The label holds two lines of 15 characters, each with its terminating zero, the second
    // starting at offset 16. Of the 40 characters the first 15 end at E, the next 15 run from F to
    // T, and the last ten are dropped.
    f.OnFormulaText(forty, 1);
    EXPECT_EQ(std::string(doc.m_Header.szFormula[1]), "0123456789ABCDE");
    EXPECT_EQ(std::string(doc.m_Header.szFormula[1] + 16), "FGHIJKLMNOPQRST");
    f.OnFormulaText(forty, 2);  // no such label
    // Label 0 was not sent, so it must still be empty after the call with the label number out of
    // range.
    EXPECT_EQ(doc.m_Header.szFormula[0][0], 0);

    // Texts that begin with a Cyrillic letter: a serial is ignored, an
    // object text is taken.
    f.OnDeviceSerial(plat::Cp("Ж123"));
    EXPECT_EQ(doc.m_Header.szSerial[0], 0);
    f.OnDeviceObject(plat::Cp("Жилой дом"));
    EXPECT_EQ(plat::Cp1251ToUtf8(doc.m_Header.szObject), "Жилой дом");
    // A text that begins with a control character is refused and the earlier object text stays.
    // The escape ends after 01, since x is no hexadecimal digit.
    f.OnDeviceObject("\x01x");
    EXPECT_EQ(plat::Cp1251ToUtf8(doc.m_Header.szObject), "Жилой дом");

    // A long serial is cut to its field.
    f.OnDeviceSerial(std::string(40, '7'));
    // 40 sevens become 31, which leaves room for the terminating zero in a field of 32.
    EXPECT_EQ(std::strlen(doc.m_Header.szSerial), 31u);
}

TEST(MainFrame, ASerialOfAnotherValueRenamesTheStation)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    CTisListModel& list = f.TisList().Model();
    // Names the station row the answer belongs to. A read command would normally set it; here no
    // command is given, so the test does.
    list.m_nRequestRow = 0;
    std::strcpy(w.Doc().m_Header.szKind, "Days");
    const std::string tisIni = w.Folder() + "Tis.ini";

    // Leading zeros aside the same number: neither list nor file change.
    plat::WriteProfileString("TIS1", "Marker", "kept", tisIni);
    // "123" and "000123" are equal as numbers, so the list keeps its own spelling. The extra key
    // written above has to survive in the section.
    f.OnDeviceSerial("123");
    EXPECT_EQ(list.CellText(0, kColId), "000123");
    EXPECT_EQ(plat::GetProfileString("TIS1", "Marker", "", 10, tisIni), "kept");
    EXPECT_EQ(w.Doc().m_Header.nTisId, 123);
    EXPECT_EQ(f.m_bStorageNameKnown, 1);

    f.OnDeviceSerial("004711");
    EXPECT_EQ(list.CellText(0, kColId), "004711");
    EXPECT_EQ(plat::GetProfileString("TIS1", "ID", "", 10, tisIni), "004711");
    EXPECT_EQ(w.Doc().m_Header.nTisId, 4711);
    // The title is built from the serial as received, zeros included, while nTisId holds its
    // number. The kind "Days" shows up in it as Сут.
    EXPECT_TRUE(DocTitleUtf8(w).rfind("004711_", 0) == 0) << DocTitleUtf8(w);
    EXPECT_TRUE(DocTitleUtf8(w).find("_Сут") != std::string::npos) << DocTitleUtf8(w);
}

TEST(MainFrame, ArchiveRowsAreTakenUpTo1500AndOldestFirst)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    std::vector<ReportRecord> rows(1501);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].Clear();
        rows[i].fValue[0] = static_cast<float>(i);
    }
    // One row over the limit refuses the whole block; it is not cut down to 1500.
    f.OnArchiveRecords(1501, 0, rows);
    EXPECT_TRUE(w.Doc().m_arRecords.empty());
    // The count decides, not the length of the vector: zero takes nothing although 1501 rows are
    // passed.
    f.OnArchiveRecords(0, 0, rows);
    EXPECT_TRUE(w.Doc().m_arRecords.empty());
    f.OnArchiveRecords(1500, 0, rows);
    ASSERT_EQ(w.Doc().m_arRecords.size(), 1500u);
    EXPECT_EQ(w.Doc().m_arRecords.front().fValue[0], 0.0f);
    EXPECT_TRUE(w.Doc().IsModified());

    w.Doc().OnNewDocument();
    // The first three rows hold 0, 1, 2 and are said to be newest first, so they are stored
    // reversed as 2, 1, 0.
    f.OnArchiveRecords(3, 1, rows);  // newest first
    ASSERT_EQ(w.Doc().m_arRecords.size(), 3u);
    EXPECT_EQ(w.Doc().m_arRecords[0].fValue[0], 2.0f);
    EXPECT_EQ(w.Doc().m_arRecords[2].fValue[0], 0.0f);
}

TEST(MainFrame, DeletingAStationAsksAndRewritesTheList)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    const std::string tisIni = w.Folder() + "Tis.ini";
    w.frameDialogs.confirmAnswer = false;
    f.OnCommand(cmd::kDeleteTis);
    EXPECT_EQ(w.frameDialogs.confirmations, 1);
    EXPECT_EQ(f.TisList().Model().RowCount(), 1);

    w.frameDialogs.confirmAnswer = true;
    f.OnCommand(cmd::kDeleteTis);
    EXPECT_EQ(f.TisList().Model().RowCount(), 0);
    // The default "x" tells an empty value from a missing key: the section must still be there
    // with an empty ID.
    EXPECT_EQ(plat::GetProfileString("TIS1", "ID", "x", 10, tisIni), "");
    // Nothing left to delete: the command is off.
    f.UpdateCommandUi();
    EXPECT_FALSE(f.Action(cmd::kDeleteTis)->isEnabled());
}

TEST(MainFrame, Screenshot)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    // Type 3000 with the kind "Days" has a shipped form, FRM3000D.INI, so the grid gets its real
    // columns.
    const std::string report = WriteReport(w, "shot.tis", 12, 3000, "Days");
    ASSERT_TRUE(f.OpenDocumentFile(QString::fromStdString(report)));
    f.show();
    f.UpdateCommandUi();
    // Lets the pending layout take place; before that the sizes measured below would not be final.
    QCoreApplication::processEvents();
    // The report fills the area below the station list.
    const QRect grid(f.View().Grid().mapTo(&f, QPoint(0, 0)), f.View().Grid().size());
    EXPECT_GT(grid.height(), 300);
    EXPECT_GE(grid.width(), f.width() - 10);
    EXPECT_EQ(f.View().Grid().model()->rowCount(), 12);
    const QImage shot = f.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // Kept for a look by hand when asked for.
    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"))
        shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/main-window.png"));
}

TEST(MainFrame, TheWindowFitsTheScreensAvailableArea)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    const std::string report = WriteReport(w, "fit.tis", 12, 3000, "Days");
    ASSERT_TRUE(f.OpenDocumentFile(QString::fromStdString(report)));
    f.show();
    const QRect available = f.screen()->availableGeometry();
    // Events are handled first on each call, so a resize caused by the last change is already in
    // the geometry. The frame geometry includes the window's border and title, which have to fit
    // as well.
    auto fits = [&] {
        QCoreApplication::processEvents();
        if (!available.contains(f.frameGeometry()))
            return false;
        // Every pane of the status bar lies inside the window.
        for (const QWidget* pane : f.statusBar()->findChildren<QLabel*>())
            if (!f.rect().contains(QRect(pane->mapTo(&f, QPoint(0, 0)), pane->size())))
                return false;
        return true;
    };
    auto where = [&] {
        const QRect g = f.frameGeometry();
        return std::to_string(g.width()) + "x" + std::to_string(g.height()) + " at " + std::to_string(g.x()) + "," +
               std::to_string(g.y()) + " on " + std::to_string(available.width()) + "x" +
               std::to_string(available.height());
    };
    EXPECT_TRUE(fits()) << where();
    // A long status text is cut in its pane; it does not widen the window.
    UiMessage status;
    status.nMessage = WM_STATUS_TEXT;
    // 300 characters are far wider than the window, so a pane that grew with its text would fail
    // the check.
    status.text = plat::Cp("Ошибка: ") + std::string(300, 'x');
    f.OnUiMessage(status);
    EXPECT_TRUE(fits()) << where();
    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"))
        f.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/main-window-fit.png"));
}

TEST(MainFrame, ToolBarOffersItsButtonsInOrderAndTheLaterOnesDisabled)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    f.show();
    f.UpdateCommandUi();
    std::vector<int> ids;
    for (QAction* a : f.ToolBar()->actions()) {
        // Each action carries its command number as data; separators count as 0, as they do in
        // kToolBarLayout, so the order and the grouping are compared in one go.
        ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->icon().isNull()) << a->data().toInt();
        }
    }
    EXPECT_EQ(ids, std::vector<int>(std::begin(kToolBarLayout), std::end(kToolBarLayout)));
    // Commands still without their handlers: shown, with their texts, but off.
    const std::pair<int, const char*> later[] = {
        {cmd::kUpdMode, "Режим \"УПД\""},
        {cmd::kRadioModem, "Режим \"Радиомодем\""},
    };
    for (auto [id, text] : later) {
        // Fatal, because the next lines dereference the action.
        ASSERT_NE(f.Action(id), nullptr) << id;
        EXPECT_EQ(f.Action(id)->text(), U(text)) << id;
        EXPECT_FALSE(f.Action(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(f.Action(cmd::kReadCurrent)->isEnabled());
    // The automatic mode: offered while idle, a button that stays pressed.
    EXPECT_EQ(f.Action(cmd::kAutoMode)->text(), U("Режим \"Автоматический\" - через модем"));
    EXPECT_TRUE(f.Action(cmd::kAutoMode)->isEnabled());
    EXPECT_TRUE(f.Action(cmd::kAutoMode)->isCheckable());
}

TEST(MainFrame, ViewCommandsFollowTheOpenReport)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    f.show();
    f.UpdateCommandUi();
    // An empty report: nothing to lay out or select.
    for (int id : {cmd::kTableColumns, cmd::kColumnWidths, cmd::kSaveSelection, cmd::kFirstReportForm,
                   cmd::kSaveToStorage})
        EXPECT_FALSE(f.Action(id)->isEnabled()) << id;
    for (int id : {cmd::kExport, cmd::kPrintSetup})
        EXPECT_TRUE(f.Action(id)->isEnabled()) << id;
    // The switches are always offered; without rows there is nothing to
    // print.
    for (int id : {32856, 32858, 32859, 32807})
        EXPECT_TRUE(f.Action(id)->isEnabled()) << id;
    for (int id : {cmd::kFilePrint, cmd::kFilePreview}) {
        EXPECT_FALSE(f.Action(id)->isEnabled()) << id;
        EXPECT_TRUE(f.ToolBar()->actions().contains(f.Action(id))) << id;
    }
    EXPECT_EQ(f.Action(cmd::kFilePrint)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));

    // A daily report of the templates' type: the ten templates are offered.
    ASSERT_TRUE(f.OpenDocumentFile(QString::fromStdString(WriteReport(w, "days.tis", 3, 3000, "Days"))));
    f.UpdateCommandUi();
    // The report forms have consecutive command numbers from kFirstReportForm on, so the form at
    // index 2 is the command 2 higher.
    for (int i = 0; i < cmd::kReportFormCount; ++i)
        EXPECT_TRUE(f.Action(cmd::kFirstReportForm + i)->isEnabled()) << i;
    EXPECT_EQ(f.Action(cmd::kFirstReportForm + 2)->text(), U("ГВС"));
    for (int id : {cmd::kFilePrint, cmd::kFilePreview})
        EXPECT_TRUE(f.Action(id)->isEnabled()) << id;
    EXPECT_TRUE(f.Action(cmd::kTableColumns)->isEnabled());
    EXPECT_TRUE(f.Action(cmd::kColumnWidths)->isEnabled());
    EXPECT_FALSE(f.Action(cmd::kSaveSelection)->isEnabled());
    f.View().Grid().selectRow(1);
    // The state of the actions is recomputed by this call, so it is repeated after each change
    // before an action is checked.
    f.UpdateCommandUi();
    EXPECT_TRUE(f.Action(cmd::kSaveSelection)->isEnabled());

    // "ГВС" chooses which columns of the report's own form are shown (on
    // screen and printed, or on screen only) and lays the report out again;
    // the shipped form in the build's program folder is untouched.
    const QStringList before = GridCaptions(f);
    f.OnCommand(cmd::kFirstReportForm + 2);
    EXPECT_NE(GridCaptions(f), before);
    // The empty caption at the end belongs to a last column without a heading.
    EXPECT_EQ(GridCaptions(f), (QStringList{U("Дата"), U("T3"), U("T4"), U("p2"), U("M3"), U("V3"), U("Q2"), U("Tраб"), QString()}));
    EXPECT_EQ(f.View().Grid().model()->rowCount(), 3);
    // The choice is written to the form file in the workstation's folder, so that copy must now
    // differ from the shipped one.
    EXPECT_NE(testutil::ReadFile(w.Folder() + "FRM3000D.INI"),
              testutil::ReadFile(std::string(OSTREL_BIN_DIR) + "/FRM3000D.INI"));

    // Another report: no templates.
    ASSERT_TRUE(f.OpenDocumentFile(QString::fromStdString(WriteReport(w, "current.tis", 2))));
    f.UpdateCommandUi();
    EXPECT_FALSE(f.Action(cmd::kFirstReportForm)->isEnabled());
    EXPECT_EQ(GridCaptions(f), (QStringList{U("Время"), U("Текущее значение"), QString()}));
    EXPECT_TRUE(w.modals.Closed().isEmpty()) << w.modals.Closed().join(U("; ")).toStdString();
}

TEST(MainFrame, PreviewShowsEveryRowWithTheStationListHidden)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    f.show();
    ASSERT_TRUE(f.OpenDocumentFile(QString::fromStdString(WriteReport(w, "days.tis", 3, 3000, "Days"))));
    f.UpdateCommandUi();
    ASSERT_TRUE(f.IsListBarVisible());
    f.View().Grid().selectRow(1);  // one row: the preview takes them all

    // The dating question is cancelled, the preview still opens; it is
    // looked at and closed.
    w.modals.Pause(true);
    QStringList seen;
    bool barDuringPreview = true;
    int pages = 0;
    QTimer driver;
    driver.setInterval(20);
    // The preview command blocks in the event loops of its windows, so only a timer can look at
    // them and close them. Each window is closed on the tick that first sees it and so is listed
    // once.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        seen << modal->windowTitle();
        // Only the preview contains this widget; the dating question has none and is just closed.
        if (auto* preview = modal->findChild<QPrintPreviewWidget*>()) {
            barDuringPreview = f.IsListBarVisible();
            pages = preview->pageCount();
        }
        modal->close();
    });
    driver.start();
    f.OnCommand(cmd::kFilePreview);
    driver.stop();
    w.modals.Pause(false);

    EXPECT_EQ(seen, (QStringList{U("Датировка"), U("Предварительный просмотр")}));
    EXPECT_FALSE(barDuringPreview);
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(f.IsListBarVisible());
    // The single selected row has been replaced by a selection of all three.
    EXPECT_EQ(f.View().Grid().selectionModel()->selectedRows().size(), 3);
    EXPECT_EQ(f.View().PrintLayout().m_arRows.size(), 3u + 1u);  // and the totals row
}

TEST(MainFrame, AGroupReadingFilesEveryReportWithoutStoppingForBoxes)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    COstrelDoc& doc = w.Doc();
    doc.m_Header.nDeviceType = 5000;
    std::strcpy(doc.m_Header.szKind, "Days");
    UiMessage serial;
    serial.nMessage = WM_DEVICE_SERIAL;
    serial.text = "000123";
    f.OnUiMessage(serial);
    ASSERT_EQ(f.m_bStorageNameKnown, 1);

    // The worker takes the group reading over on its next pass.
    w.Engine().m_Session.m_bGroupPoll.store(1);
    // Rows are sent only after the worker has reported the group reading active, since the window
    // decides by the engine's state whether to file a report without asking.
    ASSERT_TRUE(guitest::WaitUntil([&] { return w.Engine().m_bGroupActive.load() == 1; }));

    UiMessage rows;
    rows.nMessage = WM_ARCHIVE_RECORDS;
    // wParam carries the number of rows, the same count that OnArchiveRecords takes first.
    rows.wParam = 3;
    rows.rows = Rows(3);
    f.OnUiMessage(rows);
    // Set by the window once the report is filed; it tells the worker to go on to the next
    // station.
    EXPECT_EQ(w.Engine().m_bNextMember.load(), 1);
    std::vector<std::filesystem::path> stored = StoredFiles(w);
    ASSERT_EQ(stored.size(), 1u);
    COstrelDoc reopened;
    std::string error;
    ASSERT_TRUE(reopened.OpenFile(stored[0].string(), error)) << error;
    EXPECT_EQ(reopened.m_arRecords.size(), 3u);
    EXPECT_FALSE(doc.IsModified());

    // A report without a form: the grid's message goes to the status pane
    // instead of a box that would hold the group reading up.
    doc.m_Header.nDeviceType = 5999;
    f.OnUiMessage(rows);
    EXPECT_EQ(f.MessagePaneText(), U("Режим не поддерживается: FRM5999D"));
    EXPECT_TRUE(w.modals.Closed().isEmpty()) << w.modals.Closed().join(U("; ")).toStdString();
    EXPECT_EQ(reopened.OpenFile(stored[0].string(), error), true);
    // The second block joined the first in the same file, 3 + 3 rows. Opening into the same
    // document replaces its rows; otherwise there would be 9.
    EXPECT_EQ(reopened.m_arRecords.size(), 6u);

    // Ends the group reading before the workstation is torn down.
    w.Engine().m_Session.m_bGroupPoll.store(0);
}

// Unlike a path that cannot be opened, a readable file of the wrong format does not end the
// program. It gives one message, and the report keeps no path.
TEST(MainFrame, ACommandLineFileThatIsNoReportOpensAnEmptyReport)
{
    WorkstationSetup s;
    Workstation first;
    plat::WriteFileAtomically(first.dir / "notareport.tis", "not a report file at all");
    s.commandLineFile = QString::fromStdString(first.dir / "notareport.tis");
    Workstation w(s);
    ASSERT_TRUE(w.started);
    ASSERT_EQ(w.frameDialogs.messages.size(), 1);
    EXPECT_EQ(w.frameDialogs.messages[0], U("Неверный формат файла"));
    EXPECT_TRUE(w.Doc().m_arRecords.empty());
    EXPECT_EQ(DocTitleUtf8(w), "Нет данных");
    EXPECT_TRUE(w.Doc().GetPathName().empty());
}

TEST(MainFrame, RowsArrivingAfterStopAreSavedWithTheOthers)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    COstrelDoc& doc = w.Doc();
    doc.m_Header.nDeviceType = 8000;
    std::strcpy(doc.m_Header.szKind, "Current");
    const std::vector<ReportRecord> rows = Rows(4);
    for (int i = 0; i < 3; ++i) {
        // Each record is put into the exchange buffer and then taken out by OnCurrentRecord, so
        // the two calls go in pairs.
        ASSERT_EQ(g_Exchange.PutRecord(rows[i]), 1);
        f.OnCurrentRecord();
    }
    f.OnStop();
    // The poll that was under way when the operator stopped still delivers.
    ASSERT_EQ(g_Exchange.PutRecord(rows[3]), 1);
    f.OnCurrentRecord();
    ASSERT_EQ(doc.m_arRecords.size(), 4u);

    const QString path = QString::fromStdString(w.dir / "stopped.tis");
    ASSERT_TRUE(f.SaveDocumentAs(path));
    COstrelDoc saved;
    std::string error;
    ASSERT_TRUE(saved.OpenFile(path.toStdString(), error)) << error;
    ASSERT_EQ(saved.m_arRecords.size(), 4u);
    // The late row must be the last one: its first value is 1.5 + 3 = 4.5.
    EXPECT_EQ(saved.m_arRecords[3].fValue[0], rows[3].fValue[0]);
}

TEST(MainFrame, AnOpenedReportIsNotFiledUnderTheLastReadingsNames)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    std::strcpy(w.Doc().m_Header.szKind, "Days");
    w.Doc().m_Header.nDeviceType = 5000;
    f.OnDeviceSerial("000123");
    ASSERT_EQ(f.m_bStorageNameKnown, 1);

    ASSERT_TRUE(f.OpenDocumentFile(QString::fromStdString(WriteReport(w, "other.tis", 2, 8000, "Days"))));
    // The names came from the serial of the last reading. Opening a file has to forget them, or
    // the other device's report would be filed under that station.
    EXPECT_EQ(f.m_bStorageNameKnown, 0);
    f.UpdateCommandUi();
    EXPECT_FALSE(f.Action(cmd::kSaveToStorage)->isEnabled());
    // Called directly, past the disabled action, so the command itself has to hold back as well.
    f.OnCommand(cmd::kSaveToStorage);
    EXPECT_TRUE(StoredFiles(w).empty());
}

TEST(MainFrame, ALongSerialGoesIntoTheStationListAsTheHeaderKeepsIt)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    f.TisList().Model().m_nRequestRow = 0;
    std::strcpy(w.Doc().m_Header.szKind, "Days");
    // 40 characters, beginning with 9 so that the value differs from the station's 000123 and the
    // list entry is replaced.
    const std::string serial = "9" + std::string(39, '1');
    f.OnDeviceSerial(serial);
    EXPECT_EQ(f.TisList().Model().CellText(0, kColId), serial.substr(0, 31));
    // A length of 64 is used here, because the 10 of the other tests would cut the 31 characters
    // while reading.
    EXPECT_EQ(plat::GetProfileString("TIS1", "ID", "", 64, w.Folder() + "Tis.ini"), serial.substr(0, 31));
}

TEST(MainFrame, AboutBoxHasItsTextAndTwoButtons)
{
    Workstation w;
    CMainFrame& f = w.Frame();
    f.show();
    // Keeps the catcher from closing the box before the timer below has read it.
    w.modals.Pause(true);
    QString title, text;
    QStringList buttons;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped first, so the box is read once; reject() then ends its event loop and lets the
        // command return.
        look.stop();
        title = box->windowTitle();
        text = box->text();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        box->reject();
    });
    look.start();
    f.OnCommand(cmd::kAppAbout);
    w.modals.Pause(false);
    EXPECT_EQ(title, U("О программе"));
    EXPECT_EQ(text, U("Программа считывания данных теплосчетчиков"));
    // The order of the buttons depends on the platform's style, so they are sorted; Latin "OK"
    // comes before the Cyrillic text.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{U("OK"), U("Отмена")}));
}
