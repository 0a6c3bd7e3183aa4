// The whole workstation against simulated meters on a pseudo-terminal: main
// window, real engine, session, channel and reader, the report view with the
// shipped report forms, the personal storage and the reading dialogs.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QClipboard>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <thread>

#include "app/TisListModel.h"
#include "app/ui/TisListCtrl.h"
#include "platform/Clock.h"
#include "reading/ReadingDialogs.h"
#include "reading/ui/ReadingDialogsQt.h"
#include "report/PersonalStorage.h"
#include "report/ui/OstrelView.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/sim/KrnMeters.h"
#include "tests/sim/SimLink.h"

using guitest::CellsOf;
using guitest::WaitUntil;
using guitest::Workstation;
using guitest::WorkstationSetup;

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QStringList HeaderOf(const QAbstractItemModel& grid)
{
    QStringList captions;
    for (int c = 0; c < grid.columnCount(); ++c)
        captions << grid.headerData(c, Qt::Horizontal).toString();
    return captions;
}

// Runs `command` and waits for the reading to end with `rows` rows.
void ReadArchive(Workstation& w, int command, std::size_t rows)
{
    w.Frame().OnCommand(command);
    ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy() && w.Doc().m_arRecords.size() >= rows; }))
        << "rows: " << w.Doc().m_arRecords.size() << ", status: " << w.Frame().MessagePaneText().toStdString();
    QCoreApplication::processEvents();
}

}  // namespace

TEST(EndToEnd, ReadCurrentValuesStopSaveAndReopen)
{
    // Protocol time runs fast: the 10-second poll cycle lasts a fraction.
    plat::ScaledClock clock(50);
    plat::ScopedClock useClock(clock);

    sim::KrnMeter meter;
    sim::FillKrn01(meter);
    sim::PtyServer pty(meter);
    ASSERT_TRUE(pty.Ok());
    pty.PointComPort(1);

    Workstation w;
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.show();
    f.UpdateCommandUi();
    f.OnCommand(cmd::kReadCurrent);
    EXPECT_EQ(w.Doc().m_Header.nDeviceType, 8000);
    ASSERT_TRUE(WaitUntil([&] { return w.Doc().m_arRecords.size() >= 3; }))
        << "rows: " << w.Doc().m_arRecords.size() << ", status: " << f.MessagePaneText().toStdString();

    f.UpdateCommandUi();
    EXPECT_TRUE(f.Action(cmd::kStop)->isEnabled());
    EXPECT_FALSE(f.Action(cmd::kReadDays)->isEnabled());
    EXPECT_FALSE(f.Action(cmd::kSaveToStorage)->isEnabled());  // not while reading
    f.OnCommand(cmd::kStop);
    ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy(); }));
    QCoreApplication::processEvents();
    const std::vector<ReportRecord> read = w.Doc().m_arRecords;
    ASSERT_GE(read.size(), 3u);
    EXPECT_EQ(read[0].fValue[0], 1.5f);
    EXPECT_EQ(read[0].byHour, 23);
    EXPECT_EQ(read[0].byMinute, 7);
    EXPECT_EQ(read[0].bySecond, 59);
    EXPECT_TRUE(w.Doc().IsModified());
    EXPECT_TRUE(w.readingDialogs.boxes.empty());

    // Every row arrived in the grid, laid out by the shipped current-values form.
    const QAbstractItemModel& grid = *f.View().Grid().model();
    ASSERT_EQ(grid.rowCount(), static_cast<int>(read.size()));
    ASSERT_GE(grid.columnCount(), 2);
    EXPECT_EQ(grid.headerData(0, Qt::Horizontal).toString(), U("Время"));
    EXPECT_EQ(grid.headerData(1, Qt::Horizontal).toString(), U("Текущее значение"));
    EXPECT_EQ(grid.index(0, 0).data().toString(), U("23:07:59"));
    EXPECT_EQ(grid.index(0, 1).data().toString(), U("      1.5000"));
    const QStringList cellsRead = CellsOf(grid);

    // Ctrl+C and Ctrl+Insert in the grid copy the selected row.
    f.activateWindow();
    f.View().Grid().setFocus();
    f.View().Grid().selectRow(0);
    for (Qt::Key key : {Qt::Key_C, Qt::Key_Insert}) {
        QApplication::clipboard()->clear();
        QTest::keyClick(&f.View().Grid(), key, Qt::ControlModifier);
        EXPECT_TRUE(QApplication::clipboard()->text().startsWith(U("23:07:59\t      1.5000")))
            << QApplication::clipboard()->text().toStdString();
    }

    // The meter's serial equals the station's ID: the list keeps it, the
    // report is named for the storage.
    EXPECT_EQ(f.TisList().Model().CellText(0, kColId), "000123");
    EXPECT_EQ(f.m_bStorageNameKnown, 1);
    const std::string title = plat::Cp1251ToUtf8(w.Doc().GetTitle());
    EXPECT_EQ(title.rfind("000123_", 0), 0u) << title;
    EXPECT_NE(title.find("_Тек"), std::string::npos) << title;
    f.UpdateCommandUi();
    EXPECT_EQ(f.PaneText(kPaneType), U(" КРН-01"));

    const QString path = QString::fromStdString(w.dir / "current.tis");
    ASSERT_TRUE(f.SaveDocumentAs(path));
    EXPECT_FALSE(w.Doc().IsModified());

    // A new report empties the grid; the saved one brings the same rows
    // back, byte for byte, and the same cells.
    f.OnCommand(cmd::kFileNew);
    EXPECT_TRUE(w.Doc().m_arRecords.empty());
    EXPECT_EQ(grid.rowCount(), 0);
    ASSERT_TRUE(f.OpenDocumentFile(path));
    ASSERT_EQ(w.Doc().m_arRecords.size(), read.size());
    EXPECT_EQ(std::memcmp(w.Doc().m_arRecords.data(), read.data(), read.size() * sizeof(ReportRecord)), 0);
    EXPECT_EQ(w.Doc().m_Header.nDeviceType, 8000);
    EXPECT_STREQ(w.Doc().m_Header.szKind, "Current");
    EXPECT_EQ(CellsOf(grid), cellsRead);
    EXPECT_TRUE(w.modals.Closed().isEmpty()) << w.modals.Closed().join(U("; ")).toStdString();

    // The worker ends with the window.
    f.close();
    EXPECT_EQ(w.Engine().IsThreadEnded(), 1);
}

TEST(EndToEnd, Krn01iDaysShowInTheGridAndGoIntoPersonalStorage)
{
    plat::ScaledClock clock(50);
    plat::ScopedClock useClock(clock);

    sim::KrnMeter meter;
    sim::FillKrn01i(meter);
    sim::PtyServer pty(meter);
    ASSERT_TRUE(pty.Ok());
    pty.PointComPort(1);

    WorkstationSetup setup;
    setup.tisIni = guitest::Krn01iStationIni();
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.show();
    ReadArchive(w, cmd::kReadDays, 5);
    ASSERT_EQ(w.Doc().m_arRecords.size(), 5u);
    EXPECT_EQ(w.Doc().m_Header.nDeviceType, 5000);
    EXPECT_STREQ(w.Doc().m_Header.szKind, "Days");

    // The shipped daily form of the КРН-01И lays the rows out, oldest first.
    const QAbstractItemModel& grid = *f.View().Grid().model();
    ASSERT_EQ(grid.rowCount(), 5);
    const QStringList header = HeaderOf(grid);
    ASSERT_GE(header.size(), 3);
    EXPECT_EQ(header[0], U("Дата"));
    EXPECT_EQ(header[1], U("Значение"));
    EXPECT_TRUE(header.contains(U("Tраб (ч:мин)"))) << header.join(U("|")).toStdString();
    EXPECT_EQ(grid.index(0, 0).data().toString(), U("01.01.2024"));
    EXPECT_EQ(grid.index(0, 1).data().toString(), U("     10.0000"));
    EXPECT_EQ(grid.index(4, 0).data().toString(), U("05.01.2024"));
    EXPECT_EQ(grid.index(4, 1).data().toString(), U("     14.0000"));
    f.UpdateCommandUi();
    EXPECT_EQ(f.PaneText(kPaneType), U(" КРН-01И"));
    EXPECT_EQ(f.PaneText(kPaneSerial), U(" 123456"));

    // The serial named the report: the storage save is offered and files it.
    ASSERT_EQ(f.m_bStorageNameKnown, 1);
    ASSERT_TRUE(f.Action(cmd::kSaveToStorage)->isEnabled());
    EXPECT_TRUE(w.Doc().IsModified());
    f.OnCommand(cmd::kSaveToStorage);
    EXPECT_FALSE(w.Doc().IsModified());

    std::vector<std::filesystem::path> stored;
    for (const auto& e : std::filesystem::recursive_directory_iterator(w.StorageRoot()))
        if (e.is_regular_file())
            stored.push_back(e.path());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].filename().string().rfind("123456_", 0), 0u) << stored[0];
    COstrelDoc reopened;
    std::string error;
    ASSERT_TRUE(reopened.OpenFile(stored[0].string(), error)) << error;
    ASSERT_EQ(reopened.m_arRecords.size(), 5u);
    EXPECT_EQ(std::memcmp(reopened.m_arRecords.data(), w.Doc().m_arRecords.data(), 5 * sizeof(ReportRecord)), 0);
    EXPECT_TRUE(w.modals.Closed().isEmpty()) << w.modals.Closed().join(U("; ")).toStdString();

    // Kept for a look by hand when asked for.
    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"))
        f.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/krn01i-days.png"));
}

TEST(EndToEnd, TheWorkerAsksForAnArchiveDepthWithTheRealDialog)
{
    WorkstationSetup setup;
    setup.qtReadingDialogs = true;
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    w.modals.Pause(true);

    // A reader on the worker's side of the link asks for the depth of a
    // daily archive of 50 days and waits for the operator.
    CArchiveDepthDlg dlg;
    dlg.m_nMode = 0;
    dlg.m_nMaxDepth = 50;
    bool accepted = false;
    std::atomic<bool> finished{false};
    std::thread reader([&] {
        accepted = w.Engine().m_Session.RunArchiveDepth(dlg);
        finished = true;
    });

    // The dialog runs its own event loop: the operator's part comes from a timer.
    QString title;
    QWidget* parent = nullptr;
    QTimer operatorTimer;
    operatorTimer.setInterval(20);
    QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
        auto* shown = dynamic_cast<CArchiveDepthDialog*>(QApplication::activeModalWidget());
        if (!shown)
            return;
        operatorTimer.stop();
        title = shown->windowTitle();
        parent = shown->parentWidget();
        shown->Edit()->selectAll();
        QTest::keyClicks(shown->Edit(), "12");
        shown->accept();
    });
    operatorTimer.start();
    const bool done = WaitUntil([&] { return finished.load(); }, 5000);
    operatorTimer.stop();
    if (!done) {
        // Whatever is open goes, and the closing window releases the reader.
        w.modals.Pause(false);
        w.Frame().close();
    }
    reader.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(title, U("Выбор глубины архива"));
    EXPECT_EQ(parent, &w.Frame());
    EXPECT_TRUE(accepted);
    EXPECT_EQ(dlg.m_nDepth, 12);
}
