// A Кальво-3 station in the whole workstation against the simulated meter on
// a pseudo-terminal: days and hours read through the real engine, session,
// channel and reader, shown by the shipped forms, saved as a report file and
// opened again.

#include <gtest/gtest.h>

#include <QAbstractItemModel>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/Clock.h"
#include "report/ui/OstrelView.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/sim/Kalvo3Meter.h"
#include "tests/sim/SimLink.h"

using guitest::CellsOf;
using guitest::WaitUntil;
using guitest::Workstation;
using guitest::WorkstationSetup;

// Each kind of archive goes through the same round: read into an emptied report, check document
// and grid, save, empty, reopen, compare.
TEST(Kalvo3Workstation, DaysAndHoursShowSaveAndReopen)
{
    // Locals are destroyed in reverse order, so the workstation, built last, goes away first,
    // while the clock, the meter and the pseudo-terminal it works with still exist.
    plat::ScaledClock clock(20);
    plat::ScopedClock useClock(clock);

    sim::Kalvo3Meter meter(1, 26);
    sim::FillKalvo3(meter);
    sim::PtyServer pty(meter);
    ASSERT_TRUE(pty.Ok());
    pty.PointComPort(1);

    WorkstationSetup setup;
    setup.tisIni = guitest::Kalvo3StationIni();
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    // The answer must be in place before a read command asks for the depth. It is also the row
    // count expected of both readings below.
    w.readingDialogs.depthAnswer = 10;
    CMainFrame& f = w.Frame();
    f.show();
    // The reference is taken once and used through every read, save and reopen, so it holds only
    // as long as the view keeps the same model object.
    const QAbstractItemModel& grid = *f.View().Grid().model();

    struct Kind {
        int command;
        const char* kind;
        const char* firstDate;  // oldest first in the grid
    };
    for (const Kind& k : {Kind{cmd::kReadDays, "Days", "26.01.2024"}, Kind{cmd::kReadHours, "Hours", "05.02.2024"}}) {
        f.OnCommand(cmd::kFileNew);
        f.OnCommand(k.command);
        // Idle alone is not enough: right after the command the engine may not have become busy
        // yet, and the wait would end at once. Asking for at least 10 rows, not exactly 10, lets a
        // surplus end the wait and fail the exact count below.
        ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy() && w.Doc().m_arRecords.size() >= 10; }, 60000))
            << k.kind << " rows: " << w.Doc().m_arRecords.size()
            << ", status: " << f.MessagePaneText().toStdString();
        QCoreApplication::processEvents();
        ASSERT_EQ(w.Doc().m_arRecords.size(), 10u);
        EXPECT_EQ(w.Doc().m_Header.nDeviceType, 3000);
        EXPECT_STREQ(w.Doc().m_Header.szKind, k.kind);
        EXPECT_EQ(w.Doc().m_Header.Formula(0), "Q1=M1(h1-h2)");
        EXPECT_EQ(w.Doc().m_Header.Formula(1), "Q2=M3(h2-hx)");
        EXPECT_STREQ(w.Doc().m_Header.szSerial, "123456");
        ASSERT_EQ(grid.rowCount(), 10);
        EXPECT_TRUE(grid.index(0, 0).data().toString().startsWith(QString::fromLatin1(k.firstDate)))
            << grid.index(0, 0).data().toString().toStdString();
        f.UpdateCommandUi();
        EXPECT_EQ(f.PaneText(kPaneSerial), QStringLiteral(" 123456"));
        EXPECT_TRUE(w.readingDialogs.boxes.empty());

        // Copies, not references: the document's own vector and the grid are emptied and refilled
        // below, and a reference would compare the reopened report with itself.
        const std::vector<ReportRecord> read = w.Doc().m_arRecords;
        const QStringList cells = CellsOf(grid);
        const QString path = QString::fromStdString(w.dir / (std::string(k.kind) + ".tis"));
        ASSERT_TRUE(f.SaveDocumentAs(path));
        f.OnCommand(cmd::kFileNew);
        EXPECT_EQ(grid.rowCount(), 0);
        ASSERT_TRUE(f.OpenDocumentFile(path));
        ASSERT_EQ(w.Doc().m_arRecords.size(), read.size());
        // Compares the records byte by byte, so fields without a check of their own are covered
        // too. The size check above must stop the test on a mismatch, or this would read past the
        // shorter vector.
        EXPECT_EQ(std::memcmp(w.Doc().m_arRecords.data(), read.data(), read.size() * sizeof(ReportRecord)), 0);
        EXPECT_EQ(w.Doc().m_Header.Formula(0), "Q1=M1(h1-h2)");
        EXPECT_EQ(CellsOf(grid), cells);
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"))
            f.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/kalvo3-") + QString::fromLatin1(k.kind) +
                          QStringLiteral(".png"));
    }
    EXPECT_TRUE(w.modals.Closed().isEmpty()) << w.modals.Closed().join(QStringLiteral("; ")).toStdString();

    // The trace file was created at start with its time-stamp line, before
    // the hour reading added its indexes.
    std::ifstream in(w.dir / "dump_kalvo3", std::ios::binary);
    std::stringstream trace;
    trace << in.rdbuf();
    // Searching backwards from position 0 can match only at the very start, so this is a "begins
    // with" test. The file is opened in binary mode, which leaves the \r\n looked for below as
    // written.
    EXPECT_EQ(trace.str().rfind("[--", 0), 0u) << trace.str();
    EXPECT_NE(trace.str().find("m_LastDay (m_LastHour) = -1\r\n"), std::string::npos);
}

TEST(Kalvo3Workstation, TotalsHistoryAndCurrentValues)
{
    plat::ScaledClock clock(20);
    plat::ScopedClock useClock(clock);
    sim::Kalvo3Meter meter(1, 26);
    sim::FillKalvo3(meter);
    sim::PtyServer pty(meter);
    ASSERT_TRUE(pty.Ok());
    pty.PointComPort(1);
    WorkstationSetup setup;
    setup.tisIni = guitest::Kalvo3StationIni();
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.show();
    const QAbstractItemModel& grid = *f.View().Grid().model();

    // Every totals reading shows the meter's whole history, oldest first.
    for (std::size_t n = 1; n <= 2; ++n) {
        // The report is emptied before each reading, so the two rows of the second pass both come
        // from that one reading. With n = 2 the meter holds 1000 and 2000, and the last row must
        // be 2000.
        meter.SetTotals(1000.0f * n);
        f.OnCommand(cmd::kFileNew);
        f.OnCommand(cmd::kReadTotals);
        ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy() && w.Doc().m_arRecords.size() >= n; }, 60000))
            << f.MessagePaneText().toStdString();
        QCoreApplication::processEvents();
        ASSERT_EQ(w.Doc().m_arRecords.size(), n);
        EXPECT_EQ(w.Doc().m_arRecords.back().fValue[0], 1000.0f * n);
        EXPECT_EQ(grid.rowCount(), static_cast<int>(n));
    }
    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"))
        f.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/kalvo3-Totals.png"));

    f.OnCommand(cmd::kFileNew);
    f.OnCommand(cmd::kReadCurrent);
    // This wait asks for a row only, because the current reading is ended by the stop command
    // below. How many polls finish before that depends on timing, hence "at least one" for the
    // grid too.
    ASSERT_TRUE(WaitUntil([&] { return w.Doc().m_arRecords.size() >= 1; }, 60000)) << f.MessagePaneText().toStdString();
    f.OnCommand(cmd::kStop);
    ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Doc().m_arRecords.at(0).fValue[0], 1.0f);
    EXPECT_GE(grid.rowCount(), 1);
    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"))
        f.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/kalvo3-Current.png"));
    EXPECT_TRUE(w.readingDialogs.boxes.empty());
    EXPECT_TRUE(w.modals.Closed().isEmpty()) << w.modals.Closed().join(QStringLiteral("; ")).toStdString();
}
