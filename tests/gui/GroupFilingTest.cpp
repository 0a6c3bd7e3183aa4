// Where an unattended group reading files its reports, through the real
// main window, engine, session and channel, with the scripted Hayes modem
// in front of simulated meters: meters whose reading tells no serial
// (Кальво-1, ОРК714) are filed after their station, each report under names
// of its own reading; and the end of a stopped walk keeps saying where the
// reports that storage did not take were kept.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/TisListModel.h"
#include "app/ui/TisListCtrl.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "tests/gui/GroupReadingSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/sim/HayesModem.h"
#include "tests/sim/Kalvo1Meter.h"
#include "tests/sim/KrnMeters.h"
#include "tests/sim/Ork714Sim.h"
#include "tests/sim/SimLink.h"

using guitest::LocalDate;
using guitest::ModemStation;
using guitest::ReportFilesIn;
using guitest::SaveShot;
using guitest::StartGroupDaysReading;
using guitest::StartGroupReading;
using guitest::U;
using guitest::WaitForTheGroupsEnd;
using guitest::WaitForTheWorkersMessages;
using guitest::WaitUntil;
using guitest::Workstation;
using guitest::WorkstationSetup;

namespace {

namespace fs = std::filesystem;

// 5 March 2024, about noon.
constexpr std::time_t kMarch5 = 1709640000;
constexpr std::time_t kMarch6 = kMarch5 + 86400;

// Time 10 times faster; 4 times under the sanitizers, whose slower
// pseudo-terminal round trips would otherwise run past the scaled read
// time-outs of the meters.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kClockFactor = 4;
#else
constexpr int kClockFactor = 10;
#endif

// The .tis files lying directly in `folder`.
std::vector<std::string> TisFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".tis")
            names.push_back(e.path().filename().string());
    return names;
}

// The report filed at `path`: its rows and its kind letter.
struct Filed {
    std::size_t rows = 0;
    char kind = 0;
    std::string serial;
};

Filed Open(const fs::path& path)
{
    COstrelDoc doc;
    std::string error;
    Filed f;
    if (!doc.OpenFile(path.string(), error)) {
        ADD_FAILURE() << path << ": " << error;
        return f;
    }
    f.rows = doc.m_arRecords.size();
    f.kind = doc.m_Header.KindLetter();
    f.serial = doc.m_Header.szSerial;
    return f;
}

}  // namespace

TEST(GroupFiling, MetersThatTellNoSerialAreFiledUnderTheirStationAndReadOnce)
{
    plat::ScaledClock clock{kClockFactor, kMarch5};
    plat::ScopedClock scoped{clock};
    // A КРН-01И that tells its serial, then a Кальво-1 that tells only a
    // device name, and an ОРК714 that tells neither.
    sim::KrnMeter school{1};
    sim::FillKrn01i(school);
    school.SetSerial(654321);
    sim::Kalvo1Meter kalvo;
    kalvo.SetPeriodMs(15000);
    sim::Ork714Sim ork;
    sim::FillOrk714Demo(ork);
    sim::HayesModem modem;
    modem.Route("102", &school);
    modem.Route("101", &kalvo);
    modem.Route("103", &ork);
    sim::PtyServer line(modem);
    ASSERT_TRUE(line.Ok());
    line.PointComPort(1);

    WorkstationSetup setup;
    setup.tisIni = ModemStation(1, "000002", "Школа", "102") + ModemStation(2, "000031", "Кальво", "101", "Кальво-1") +
                   ModemStation(3, "000045", "Узел", "103", "ОРК714");
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    // The ОРК714 driver beside the program.
    fs::copy_file(fs::path(OSTREL_BIN_DIR) / "libork714.so", w.Folder() + "libork714.so");
    CMainFrame& f = w.Frame();
    f.show();
    StartGroupReading(w, "3", {cmd::kReadDays, cmd::kReadHours});

    // Midnight passes once the first station's reports are filed: the
    // others belong to the next day.
    const fs::path root = w.StorageRoot();
    ASSERT_TRUE(WaitUntil([&] { return ReportFilesIn(root.string()) == 2; }, 120000))
        << f.MessagePaneText().toStdString();
    clock.SetWall(kMarch6);
    QStringList shown;
    ASSERT_TRUE(WaitForTheGroupsEnd(w, shown)) << f.MessagePaneText().toStdString();

    // Every station read once, in the first round, and marked read.
    EXPECT_EQ(modem.Dialled(), (std::vector<std::string>{"102", "101", "103"}));
    const CTisListModel& list = f.TisList().Model();
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list.CellText(row, kColResult), "+") << row;
        EXPECT_EQ(list.CellText(row, kColAttempt), "1") << row;
    }
    // Each report in its station's folder, in the day folder of its own
    // reading, named by the serial it told or else by the station's "№".
    const struct {
        const char* path;
        char kind;
        const char* serial;
    } expected[] = {
        {"2024-03-05/Абонент_Школа/654321_050324_Сут.tis", 'D', "654321"},
        {"2024-03-05/Абонент_Школа/654321_050324_Час.tis", 'H', "654321"},
        {"2024-03-06/Абонент_Кальво/000031_060324_Сут.tis", 'D', "000031"},
        {"2024-03-06/Абонент_Кальво/000031_060324_Час.tis", 'H', "000031"},
        {"2024-03-06/Абонент_Узел/000045_060324_Сут.tis", 'D', "000045"},
        {"2024-03-06/Абонент_Узел/000045_060324_Час.tis", 'H', "000045"},
    };
    for (const auto& e : expected) {
        const Filed filed = Open(root / e.path);
        EXPECT_GT(filed.rows, 0u) << e.path;
        EXPECT_EQ(filed.kind, e.kind) << e.path;
        EXPECT_EQ(filed.serial, e.serial) << e.path;
    }
    EXPECT_EQ(ReportFilesIn(root.string()), 6);
    // Nothing was kept in the program's folder, and nothing says so.
    EXPECT_TRUE(TisFilesIn(w.Folder()).empty());
    EXPECT_FALSE(shown.join(QLatin1Char('|')).contains(U("не записан")));
    EXPECT_TRUE(w.readingDialogs.boxes.empty());
    EXPECT_TRUE(w.modals.Closed().isEmpty()) << w.modals.Closed().join(QStringLiteral("; ")).toStdString();
}

TEST(GroupFiling, AStoppedWalkKeepsSayingWhereItsReportsWereKept)
{
    plat::ScaledClock clock{kClockFactor, kMarch5};
    plat::ScopedClock scoped{clock};
    // The first station's report cannot be filed; the second meter never
    // answers, and the operator stops its reading.
    sim::KrnMeter first{1};
    sim::FillKrn01i(first);
    first.SetSerial(654321);
    sim::KrnMeter silent{1};
    sim::FillKrn01i(silent);
    silent.StaySilent(1000000);
    sim::HayesModem modem;
    modem.Route("101", &first);
    modem.Route("102", &silent);
    sim::PtyServer line(modem);
    ASSERT_TRUE(line.Ok());
    line.PointComPort(1);

    WorkstationSetup setup;
    setup.tisIni = ModemStation(1, "000001", "Котельная", "101") + ModemStation(2, "000002", "Школа", "102");
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    const fs::path day = fs::path(w.StorageRoot()) / LocalDate(kMarch5, "%Y-%m-%d");
    fs::create_directories(day);
    plat::WriteFileAtomically((day / "Абонент_Котельная").string(), "not a folder");

    CMainFrame& f = w.Frame();
    f.show();
    StartGroupDaysReading(w, "2");
    ASSERT_TRUE(WaitUntil(
        [&] { return modem.Dialled().size() == 2 && w.Engine().IsConnected() && w.Engine().IsBusy(); }, 120000))
        << f.MessagePaneText().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return w.Engine().m_bReqDays.load() == 0; }, 60000));
    f.UpdateCommandUi();
    ASSERT_TRUE(f.Action(cmd::kStop)->isEnabled());
    f.Action(cmd::kStop)->trigger();

    // The line is hung up, and whatever the hang-up said before, the last
    // text names the kept report.
    ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy() && !w.Engine().IsConnected() && !modem.Connected(); },
                          60000));
    const std::string name = "654321_" + LocalDate(kMarch5, "%d%m%y") + "_Сут.tis";
    ASSERT_EQ(TisFilesIn(w.Folder()), std::vector<std::string>{name});
    const QString where = U("Отчёты, не записанные в Личное хранилище, сохранены в папке ") +
                          QString::fromStdString(w.Folder() + ": " + name);
    ASSERT_TRUE(WaitForTheWorkersMessages(w));
    EXPECT_EQ(f.MessagePaneText().toStdString(), where.toStdString());
    f.OnStatusText(plat::Cp("Готово"));  // a later text of the worker
    EXPECT_EQ(f.MessagePaneText().toStdString(), where.toStdString());
    EXPECT_TRUE(w.readingDialogs.boxes.empty());
    SaveShot(f, "group-reading-stopped.png");

    // The operator's next command: the status bar follows the worker again.
    f.OnCommand(cmd::kViewRefresh);
    f.OnStatusText(plat::Cp("Готово"));
    EXPECT_EQ(f.MessagePaneText().toStdString(), "Готово");
}
