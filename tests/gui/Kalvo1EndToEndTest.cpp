// A Кальво-1 station in the whole workstation against the simulated meter
// on a pseudo-terminal: days (the image download), then hours and totals
// from the same image, current values from the printouts; the day report
// saved as .tis and reopened.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QComboBox>

#include <cstring>

#include "app/CommandRules.h"
#include "platform/Clock.h"
#include "reading/ui/ReadingDialogsQt.h"
#include "report/ui/OstrelView.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/RecordChoiceOperator.h"
#include "tests/platform/TempDir.h"
#include "tests/sim/Kalvo1Meter.h"
#include "tests/sim/Kalvo1Upd.h"
#include "tests/sim/SimLink.h"

using guitest::WaitUntil;
using guitest::Workstation;
using guitest::WorkstationSetup;

namespace {

// Drives a complete workstation through day, hour, total and current readings against a simulated
// meter, then through a portable device that holds several records. Each command enters through
// OnCommand, the test handles events until the engine is idle again, and the results are checked
// in the document and, for days, in the grid as well. The clock, simulator and pseudo-terminal are
// created before the Workstation, so they are destroyed after it. Days have to be read first,
// because hours and totals are decoded from the image that reading downloads.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

std::string Kalvo1StationIni()
{
    // The line is matched with its line end. If KrnStationIni stopped writing it, find would
    // return npos and replace would throw std::out_of_range, so the test cannot quietly run with a
    // КРН-01 station.
    std::string ini = guitest::KrnStationIni(1, "000017");
    const std::string from = "Type=КРН-01\r\n";
    ini.replace(ini.find(from), from.size(), "Type=Кальво-1\r\n");
    return ini;
}

// Runs `command` and waits until the reading has ended with `rows` rows.
bool Read(Workstation& w, int command, std::size_t rows)
{
    w.Frame().OnCommand(command);
    // The row count is a lower bound, so rows left from an earlier reading can satisfy it: 72 hour
    // rows already meet the 1 asked for totals. That is why callers check the exact size
    // afterwards. The 30 seconds are real time, whatever clock the program runs on.
    const bool done =
        WaitUntil([&] { return !w.Engine().IsBusy() && w.Doc().m_arRecords.size() >= rows; }, 30000);
    // Handles events still queued when the condition came true, before the caller looks at the
    // document and the grid.
    QCoreApplication::processEvents();
    return done;
}

}  // namespace

TEST(Kalvo1EndToEnd, DaysHoursTotalsAndCurrentValues)
{
    plat::ScaledClock clock(25);
    plat::ScopedClock useClock(clock);

    sim::Kalvo1Meter meter;
    meter.SetPeriodMs(15000);
    sim::PtyServer pty(meter);
    ASSERT_TRUE(pty.Ok());
    // Has to be the port number written into the station's ini, and has to be in place before the
    // first reading opens the port.
    pty.PointComPort(1);

    WorkstationSetup setup;
    setup.tisIni = Kalvo1StationIni();
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.show();

    // Totals before any day reading are refused.
    f.OnCommand(cmd::kReadTotals);
    // Read does not fit here: a refused reading brings no rows, so only the end of the engine's
    // work can be waited for.
    ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy(); }));
    QCoreApplication::processEvents();
    {
        // MessageBox adds to the list under this mutex. The block releases it before the next
        // reading, which would otherwise hang on its first box.
        std::lock_guard<std::mutex> lock(w.readingDialogs.mutex);
        EXPECT_EQ(w.readingDialogs.boxes, (std::vector<std::string>{"Сначала считайте суточные данные"}));
        // Emptied so that the check at the end of the test sees only boxes from the later
        // readings.
        w.readingDialogs.boxes.clear();
    }

    ASSERT_TRUE(Read(w, cmd::kReadDays, 40)) << "status: " << f.MessagePaneText().toStdString();
    ASSERT_EQ(w.Doc().m_arRecords.size(), 40u);
    EXPECT_EQ(w.Doc().m_Header.nDeviceType, 1000);
    EXPECT_STREQ(w.Doc().m_Header.szKind, "Days");
    EXPECT_EQ(plat::Cp1251ToUtf8(w.Doc().m_Header.szObject), "Котельная 5");
    EXPECT_EQ(w.Doc().m_Header.byInstallDay, 15);
    EXPECT_EQ(w.Doc().m_Header.byInstallMonth, 3);
    EXPECT_EQ(w.Doc().m_Header.byInstallYear, 16);
    EXPECT_EQ(meter.Downloads(), 1);
    // The image is kept in the workstation's own folder, 32 KiB long (32 * 1024 = 32768).
    EXPECT_EQ(testutil::ReadFile(w.Folder() + "Bin/kalvo1.bin").size(), 32768u);

    // The shipped daily form lays the days out oldest first, across New Year.
    const QAbstractItemModel& grid = *f.View().Grid().model();
    ASSERT_EQ(grid.rowCount(), 40);
    EXPECT_EQ(grid.headerData(0, Qt::Horizontal).toString(), U("Дата"));
    EXPECT_EQ(grid.headerData(1, Qt::Horizontal).toString(), U("Q1 (Гкал)"));
    // Row r is 1 December plus r days: row 30 is 31 December, row 31 is 1 January and row 39 is 9
    // January. Q1 grows from 1.5000 to 1.8900 over the same 39 steps, 0.01 a day on average, so a
    // reversed order would show in both columns.
    EXPECT_EQ(grid.index(0, 0).data().toString(), U("01.12.2023"));
    EXPECT_EQ(grid.index(0, 1).data().toString().trimmed(), U("1.5000"));
    EXPECT_EQ(grid.index(30, 0).data().toString(), U("31.12.2023"));
    EXPECT_EQ(grid.index(31, 0).data().toString(), U("01.01.2024"));
    EXPECT_EQ(grid.index(39, 0).data().toString(), U("09.01.2024"));
    EXPECT_EQ(grid.index(39, 1).data().toString().trimmed(), U("1.8900"));
    // Pictures are written only when the variable is set; the checks do not depend on them.
    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"))
        f.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/kalvo1-days.png"));

    // Saved and reopened, the report brings the same rows back.
    const std::vector<ReportRecord> days = w.Doc().m_arRecords;
    const QString path = QString::fromStdString(w.dir / "kalvo1-days.tis");
    ASSERT_TRUE(f.SaveDocumentAs(path));
    // Empties the document first, so the rows compared below can only have come from the file.
    f.OnCommand(cmd::kFileNew);
    EXPECT_TRUE(w.Doc().m_arRecords.empty());
    ASSERT_TRUE(f.OpenDocumentFile(path));
    ASSERT_EQ(w.Doc().m_arRecords.size(), days.size());
    // Compares whole records byte by byte, including fields the grid does not show. The size check
    // above must stop the test first, or memcmp could run past the shorter array.
    EXPECT_EQ(std::memcmp(w.Doc().m_arRecords.data(), days.data(), days.size() * sizeof(ReportRecord)), 0);
    EXPECT_EQ(w.Doc().m_Header.nDeviceType, 1000);
    EXPECT_EQ(grid.index(31, 0).data().toString(), U("01.01.2024"));

    // Hours and totals decode the same image: the meter is not asked again.
    ASSERT_TRUE(Read(w, cmd::kReadHours, 72)) << "status: " << f.MessagePaneText().toStdString();
    ASSERT_EQ(w.Doc().m_arRecords.size(), 72u);
    EXPECT_STREQ(w.Doc().m_Header.szKind, "Hours");
    // Three days of 24 hours make the 72 rows: the 7th to the 9th, with hours numbered 1 to 24 and
    // not 0 to 23.
    EXPECT_EQ(w.Doc().m_arRecords.front().byDay, 7);
    EXPECT_EQ(w.Doc().m_arRecords.front().byHour, 1);
    EXPECT_EQ(w.Doc().m_arRecords.back().byDay, 9);
    EXPECT_EQ(w.Doc().m_arRecords.back().byHour, 24);
    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"))
        f.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/kalvo1-hours.png"));

    ASSERT_TRUE(Read(w, cmd::kReadTotals, 1)) << "status: " << f.MessagePaneText().toStdString();
    ASSERT_EQ(w.Doc().m_arRecords.size(), 1u);
    EXPECT_FLOAT_EQ(w.Doc().m_arRecords[0].fValue[0], 12345.678f);
    // Still one download after days, hours and totals together.
    EXPECT_EQ(meter.Downloads(), 1);

    // Current values: a row for every printout until the operator stops.
    f.OnCommand(cmd::kReadCurrent);
    // Two rows are asked for because the totals left one in the document. This reading goes on
    // until stopped, so Read, which waits for an idle engine, would run into its time limit.
    ASSERT_TRUE(WaitUntil([&] { return w.Doc().m_arRecords.size() >= 2; }, 30000))
        << "status: " << f.MessagePaneText().toStdString();
    f.OnCommand(cmd::kStop);
    ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy(); }));
    QCoreApplication::processEvents();
    // 1.5 has an exact binary form, so plain equality works here, and it also shows that the
    // totals row (12345.678) is gone.
    EXPECT_EQ(w.Doc().m_arRecords[0].fValue[0], 1.5f);
    EXPECT_EQ(w.Doc().m_arRecords[0].byHour, 14);
    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"))
        f.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/kalvo1-current.png"));
    {
        std::lock_guard<std::mutex> lock(w.readingDialogs.mutex);
        EXPECT_TRUE(w.readingDialogs.boxes.empty());
    }
    EXPECT_TRUE(w.modals.Closed().isEmpty()) << w.modals.Closed().join(U("; ")).toStdString();
}

TEST(Kalvo1EndToEnd, ThroughThePortableDeviceWithTheRealRecordDialog)
{
    plat::ScaledClock clock(25);
    plat::ScopedClock useClock(clock);

    sim::Kalvo1Upd upd(1);  // room for 6 records
    // Both records hold the same image, so the values read cannot tell them apart; only Selected()
    // below proves which one was taken.
    upd.SetRecord(2, "000017 02.01.24", sim::Kalvo1DemoImage());
    upd.SetRecord(3, "000017 09.01.24", sim::Kalvo1DemoImage());
    sim::PtyServer pty(upd);
    ASSERT_TRUE(pty.Ok());
    pty.PointComPort(2);  // the portable device's own port

    WorkstationSetup setup;
    setup.tisIni = Kalvo1StationIni();
    setup.qtReadingDialogs = true;
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    // Must come before the first reading: the catcher looks every 20 ms and would close the record
    // dialog before a line is chosen.
    w.modals.Pause(true);
    CMainFrame& f = w.Frame();
    f.show();
    w.Engine().SetUpdMode(1);

    // The operator picks the third line.
    guitest::RecordChoiceOperator chooser(2);

    const bool days = Read(w, cmd::kReadDays, 40);
    ASSERT_TRUE(days) << "status: " << f.MessagePaneText().toStdString() << " "
                      << chooser.others.join(U("; ")).toStdString();
    // One line for each of the 6 places, empty ones included. The chooser counts from 0 and the
    // device from 1, so index 2 is the line "3: ..." and record 3. QStringList::value gives an
    // empty string past the end, so a short list fails the check instead of crashing.
    EXPECT_EQ(chooser.lines.size(), 6);
    EXPECT_EQ(chooser.lines.value(1), U("2: 000017 02.01.24"));
    EXPECT_EQ(chooser.lines.value(2), U("3: 000017 09.01.24"));
    EXPECT_EQ(upd.Selected(), 3);
    EXPECT_EQ(w.Doc().m_arRecords.size(), 40u);

    ASSERT_TRUE(Read(w, cmd::kReadHours, 72)) << "status: " << f.MessagePaneText().toStdString();
    EXPECT_EQ(w.Doc().m_arRecords.size(), 72u);
    ASSERT_TRUE(Read(w, cmd::kReadTotals, 1)) << "status: " << f.MessagePaneText().toStdString();
    ASSERT_EQ(w.Doc().m_arRecords.size(), 1u);
    EXPECT_FLOAT_EQ(w.Doc().m_arRecords[0].fValue[0], 12345.678f);
    chooser.Stop();
    EXPECT_TRUE(chooser.others.isEmpty()) << chooser.others.join(U("; ")).toStdString();
    // Gives stray windows back to the catcher before the Workstation's destructor closes the
    // frame.
    w.modals.Pause(false);
}
