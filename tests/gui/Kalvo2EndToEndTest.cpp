// A Кальво-2 station in the whole workstation against the simulated meter on
// a pseudo-terminal: days and hours read through the real engine, session,
// channel and reader, shown by the shipped forms, saved as a report file and
// opened again; the totals of each type code.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QComboBox>

#include <cstring>

#include "platform/Clock.h"
#include "reading/ui/ReadingDialogsQt.h"
#include "report/ui/OstrelView.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/RecordChoiceOperator.h"
#include "tests/sim/Kalvo2Meter.h"
#include "tests/sim/SimLink.h"

using guitest::CellsOf;
using guitest::WaitUntil;
using guitest::Workstation;
using guitest::WorkstationSetup;

namespace {

// Reads a simulated meter through the whole workstation and compares what reaches the document,
// the grid and a reopened report file. A station ini built for one type code selects the form of
// the device, a command starts the reading, and WaitUntil handles events until the engine is idle
// and the rows have arrived. One test covers days and hours with a save and reopen, one the totals
// of several type codes, and one a portable device whose record is picked in the program's own
// dialog. The memory is filled before the server and the workstation are created.
QStringList HeaderOf(const QAbstractItemModel& grid)
{
    QStringList captions;
    for (int c = 0; c < grid.columnCount(); ++c)
        captions << grid.headerData(c, Qt::Horizontal).toString();
    return captions;
}

// One Кальво-2 station of the type named `type` on COM `port`.
std::string Kalvo2StationIni(const std::string& type, const std::string& phone = "0", int port = 1)
{
    // The ID 017000 differs from the serials expected below (017981, 017982), so a serial merely
    // copied from the ini would fail the checks.
    std::string ini = guitest::KrnStationIni(port, "017000");
    // Works on ini by reference, one whole line at a time. Text that is not found makes find
    // return npos and replace throw std::out_of_range, so a changed template stops the test.
    auto replace = [&](const std::string& from, const std::string& to) { ini.replace(ini.find(from), from.size(), to); };
    replace("Type=КРН-01\r\n", "Type=" + type + "\r\n");
    replace("Phone=0\r\n", "Phone=" + phone + "\r\n");
    return ini;
}

}  // namespace

TEST(Kalvo2Workstation, DaysAndHoursShowSaveAndReopen)
{
    plat::ScaledClock clock(20);
    plat::ScopedClock useClock(clock);

    sim::Kalvo2Meter meter;
    sim::Kalvo2Fill fill;
    // These counts come back as the expected row counts: 12 days run from 4 to 15 March, and 30
    // hours need more than one date, hence 14 and 15 March.
    fill.days = 12;
    fill.hours = 30;
    sim::FillKalvo2(meter.Memory(), fill);
    sim::PtyServer pty(meter);
    ASSERT_TRUE(pty.Ok());
    pty.PointComPort(1);

    WorkstationSetup setup;
    setup.tisIni = Kalvo2StationIni("Кальво-2 исп. 32");
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.show();
    // Taken once and used through every File New and reopen, so the view must keep the same model
    // object throughout.
    const QAbstractItemModel& grid = *f.View().Grid().model();

    struct Kind {
        int command;
        // Compared with the header's kind, and also used to name the report file and the picture,
        // so the two passes do not overwrite each other.
        const char* kind;
        std::size_t rows;
        const char* firstDate;  // oldest first in the grid
        const char* lastDate;
    };
    for (const Kind& k : {Kind{cmd::kReadDays, "Days", 12, "04.03.2024", "15.03.2024"},
                          Kind{cmd::kReadHours, "Hours", 30, "14.03.2024", "15.03.2024"}}) {
        // Each pass starts from an empty document, so the rows counted below belong to its own
        // reading.
        f.OnCommand(cmd::kFileNew);
        f.OnCommand(k.command);
        ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy() && w.Doc().m_arRecords.size() >= k.rows; }, 60000))
            << k.kind << " rows: " << w.Doc().m_arRecords.size()
            << ", status: " << f.MessagePaneText().toStdString();
        QCoreApplication::processEvents();
        ASSERT_EQ(w.Doc().m_arRecords.size(), k.rows);
        // "исп. 32" in the ini's type name is resolved to type code 2032.
        EXPECT_EQ(w.Doc().m_Header.nDeviceType, 2032);
        EXPECT_STREQ(w.Doc().m_Header.szKind, k.kind);
        EXPECT_STREQ(w.Doc().m_Header.szSerial, "017981");
        EXPECT_EQ(plat::Cp1251ToUtf8(w.Doc().m_Header.szObject), "Котельная 1");
        ASSERT_EQ(grid.rowCount(), static_cast<int>(k.rows));
        const QStringList header = HeaderOf(grid);
        ASSERT_GE(header.size(), 3);
        EXPECT_EQ(header[0], QStringLiteral("Дата"));
        // Finds a column by the start of its caption, so neither its position nor the text after
        // the prefix is fixed here. The bracket in "T0 (" makes the name end there. Gives -1 when
        // nothing matches, which the checks below turn into a failure that prints the whole
        // header.
        auto column = [&](const char* caption) {
            for (int c = 0; c < header.size(); ++c)
                if (header[c].startsWith(QString::fromUtf8(caption)))
                    return c;
            return -1;
        };
        const int t0 = column("T0 (");
        const int v1 = column("Vрасч1");
        ASSERT_GE(t0, 0) << header.join(QStringLiteral("|")).toStdString();
        ASSERT_GE(v1, 0) << header.join(QStringLiteral("|")).toStdString();
        // Only the start of the cell is compared, so one check serves both forms whatever follows
        // the date.
        EXPECT_TRUE(grid.index(0, 0).data().toString().startsWith(QString::fromLatin1(k.firstDate)))
            << grid.index(0, 0).data().toString().toStdString();
        EXPECT_TRUE(grid.index(grid.rowCount() - 1, 0).data().toString().startsWith(QString::fromLatin1(k.lastDate)));
        EXPECT_EQ(grid.index(0, t0).data().toString().trimmed(), QStringLiteral("70.00"));
        EXPECT_FALSE(grid.index(0, v1).data().toString().trimmed().isEmpty());
        f.UpdateCommandUi();
        // The leading space is part of the pane's text.
        EXPECT_EQ(f.PaneText(kPaneSerial), QStringLiteral(" 017981"));
        // The message after << is evaluated only when the check fails, so boxes[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(w.readingDialogs.boxes.empty()) << w.readingDialogs.boxes[0];
        EXPECT_EQ(w.Engine().m_Session.m_bError.load(), 0);

        // Records and cell texts are both copied before File New clears them. The records show
        // that the file keeps the data, the cells that the same form and layout come back with it.
        const std::vector<ReportRecord> read = w.Doc().m_arRecords;
        const QStringList cells = CellsOf(grid);
        const QString path = QString::fromStdString(w.dir / (std::string(k.kind) + ".tis"));
        ASSERT_TRUE(f.SaveDocumentAs(path));
        f.OnCommand(cmd::kFileNew);
        // Shows that the grid really was emptied, so the cells compared after opening are new
        // ones.
        EXPECT_EQ(grid.rowCount(), 0);
        ASSERT_TRUE(f.OpenDocumentFile(path));
        ASSERT_EQ(w.Doc().m_arRecords.size(), read.size());
        EXPECT_EQ(std::memcmp(w.Doc().m_arRecords.data(), read.data(), read.size() * sizeof(ReportRecord)), 0);
        EXPECT_EQ(CellsOf(grid), cells);
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"))
            f.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/kalvo2-") + QString::fromLatin1(k.kind) +
                          QStringLiteral(".png"));
    }
    EXPECT_TRUE(w.modals.Closed().isEmpty()) << w.modals.Closed().join(QStringLiteral("; ")).toStdString();
}

TEST(Kalvo2Workstation, TotalsOfEachShippedTypeCode)
{
    plat::ScaledClock clock(20);
    plat::ScopedClock useClock(clock);
    sim::Kalvo2Meter meter;
    // The meter and its terminal serve all four workstations in turn and are set up only once.
    sim::FillKalvo2(meter.Memory());
    sim::PtyServer pty(meter);
    ASSERT_TRUE(pty.Ok());
    pty.PointComPort(1);

    // Every shipped type code of the family reads its totals.
    for (const char* type : {"Кальво-2", "Кальво-2 исп. 27", "Кальво-2 исп. 36", "Кальво-2 исп. 500"}) {
        WorkstationSetup setup;
        setup.tisIni = Kalvo2StationIni(type);
        // Lives for one pass only. Engine() goes through the global g_ReadEngine, so two
        // workstations at once could not be told apart, and the next one must start after this one
        // is gone.
        Workstation w(setup);
        ASSERT_TRUE(w.started);
        CMainFrame& f = w.Frame();
        f.show();
        f.OnCommand(cmd::kReadTotals);
        // The document of a new workstation has no rows yet, so a single row is enough to show
        // that the totals arrived.
        ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy() && w.Doc().m_arRecords.size() >= 1; }, 60000))
            << type << ": " << f.MessagePaneText().toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(w.Doc().m_arRecords[0].fValue[1], 100.0f) << type;
        EXPECT_TRUE(w.readingDialogs.boxes.empty()) << type;
        // The Workstation's destructor closes the frame only if it is still visible, so closing it
        // here does not do so twice.
        f.close();
    }
}

TEST(Kalvo2Workstation, ThroughThePortableDeviceWithTheRealRecordDialog)
{
    plat::ScaledClock clock(25);
    plat::ScopedClock useClock(clock);

    // Four records; 1 and 2 hold meters 017981 and 017982.
    sim::Kalvo2Meter upd;
    sim::Kalvo2Fill first, second;
    // The second record gets its own serial and values, so that reading the wrong record shows
    // both in the header and in the data.
    second.serialWord = 982;
    second.seed = 1000;
    sim::FillKalvo2(upd.Memory(1), first);
    sim::FillKalvo2(upd.Memory(2), second);
    upd.SetPortable(2, 1u << 1 | 1u << 4);
    sim::PtyServer pty(upd);
    ASSERT_TRUE(pty.Ok());
    pty.PointComPort(2);  // the portable device's own port

    WorkstationSetup setup;
    setup.tisIni = Kalvo2StationIni("Кальво-2 исп. 32");
    // Leaves the scripted answers out: the application is given no dialogs object and uses its
    // own, which the chooser then operates.
    setup.qtReadingDialogs = true;
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    // Otherwise the catcher would close the record dialog within its 20 ms interval.
    w.modals.Pause(true);
    CMainFrame& f = w.Frame();
    f.show();
    w.Engine().SetUpdMode(1);

    // The operator picks the second line.
    guitest::RecordChoiceOperator chooser(1);

    struct Kind {
        int command;
        std::size_t rows;
        // The device's complete command log for one reading, in order. Hours are asked for from G3
        // down to G1, days from Z0 up to Z3.
        const char* commands;
    };
    for (const Kind& k : {Kind{cmd::kReadDays, 40, "Z0Z1Z2Z3"}, Kind{cmd::kReadHours, 72, "G3G2G1"}}) {
        // Without this the second pass would find the day commands in front of its own.
        upd.ClearLog();
        f.OnCommand(cmd::kFileNew);
        f.OnCommand(k.command);
        ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy() && w.Doc().m_arRecords.size() >= k.rows; }, 60000))
            << "rows: " << w.Doc().m_arRecords.size() << ", status: " << f.MessagePaneText().toStdString() << " "
            << chooser.others.join(QStringLiteral("; ")).toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(w.Doc().m_arRecords.size(), k.rows);
        // Absent records are listed with an empty header.
        EXPECT_EQ(chooser.lines, (QStringList{QStringLiteral("1: 017981"), QStringLiteral("2: 017982"),
                                      QStringLiteral("3:       "), QStringLiteral("4:       ")}));
        // Index 1 in the chooser is the line "2: 017982", so the serial must be that of record 2
        // and not the 017981 of record 1.
        EXPECT_STREQ(w.Doc().m_Header.szSerial, "017982");
        // 1070 is the seed of 1000 given to record 2 plus 70.
        EXPECT_EQ(w.Doc().m_arRecords.back().fValue[0], 1070.0f);  // the newest, last in the report
        // An exact comparison: a repeated, missing or reordered command fails even when the rows
        // are right.
        EXPECT_EQ(upd.Commands(), k.commands);
    }
    // The chooser is stopped before its list of other windows is read, and before the catcher
    // takes over again.
    chooser.Stop();
    EXPECT_TRUE(chooser.others.isEmpty()) << chooser.others.join(QStringLiteral("; ")).toStdString();
    w.modals.Pause(false);
}
