// Unattended group reading through the real main window, engine, session
// and channel: a scripted Hayes modem on a pseudo-terminal in front of two
// simulated КРН-01И meters, reached by their telephone numbers. The
// operator turns automatic mode on with group reading and three attempts
// and starts "Считать суточные"; the workstation walks the group alone.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>

#include <ctime>
#include <filesystem>
#include <vector>

#include "app/TisListModel.h"
#include "app/ui/GroupMemberDialog.h"
#include "app/ui/ModemAutoDialog.h"
#include "app/ui/TisListCtrl.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "reading/ui/ReadingDialogsQt.h"
#include "tests/gui/GroupReadingSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/sim/HayesModem.h"
#include "tests/sim/KrnMeters.h"
#include "tests/sim/SimLink.h"

using guitest::LocalDate;
using guitest::ModemStation;
using guitest::OnNextModal;
using guitest::ReportFilesIn;
using guitest::SaveShot;
using guitest::StartGroupDaysReading;
using guitest::U;
using guitest::WaitForTheGroupsEnd;
using guitest::WaitUntil;
using guitest::Workstation;
using guitest::WorkstationSetup;

namespace {

// Two КРН-01И meters behind a modem on COM1: "Котельная" at 101 (serial
// 654321) and "Школа" at 102, both enlisted.
struct TwoMetersBehindAModem {
    TwoMetersBehindAModem()
    {
        sim::FillKrn01i(first);
        first.SetSerial(654321);
        sim::FillKrn01i(second);
        modem.Route("101", &first);
        modem.Route("102", &second);
        line.PointComPort(1);
    }
    static WorkstationSetup Setup()
    {
        WorkstationSetup setup;
        setup.tisIni = ModemStation(1, "000001", "Котельная", "101") + ModemStation(2, "000002", "Школа", "102") +
                       "[TIS3]\r\nID=\r\n";
        return setup;
    }

    sim::KrnMeter first{1};
    sim::KrnMeter second{1};
    sim::HayesModem modem;
    sim::PtyServer line{modem};
};

}  // namespace

TEST(GroupReading, TwoMetersBehindAModemReadUnattendedInThreeRounds)
{
    // Time 10 times faster, with room for a loaded machine; 4 times under
    // the sanitizers, whose slower pseudo-terminal round trips would
    // otherwise run past the scaled read time-outs of the meters.
#if defined(__SANITIZE_ADDRESS__)
    plat::ScaledClock clock{4};
#else
    plat::ScaledClock clock{10};
#endif
    plat::ScopedClock scoped{clock};
    // Station 1's meter is silent for its first two sessions (three tries
    // of its serial each), then answers; station 2's answers at once.
    sim::KrnMeter first{1};
    sim::FillKrn01i(first);
    first.SetSerial(654321);
    first.StaySilent(6);
    sim::KrnMeter second{1};
    sim::FillKrn01i(second);
    sim::HayesModem modem;
    modem.Route("101", &first);
    modem.Route("102", &second);
    sim::PtyServer line(modem);
    ASSERT_TRUE(line.Ok());
    line.PointComPort(1);

    WorkstationSetup setup;
    setup.tisIni = ModemStation(1, "000001", "Котельная", "101") + ModemStation(2, "000002", "Школа", "102") +
                   "[TIS3]\r\nID=\r\n";
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.show();
    f.UpdateCommandUi();
    QAction* autoButton = f.Action(cmd::kAutoMode);
    ASSERT_TRUE(autoButton->isEnabled());

    // The automatic-mode button and its dialog: group reading, attempts "0003".
    bool dialogSeen = false;
    OnNextModal(w, [&](QDialog& d) {
        auto* dlg = dynamic_cast<CModemAutoDialog*>(&d);
        ASSERT_NE(dlg, nullptr);
        dialogSeen = true;
        EXPECT_EQ(dlg->windowTitle(), U("Параметры запроса данных через модемную связь"));
        EXPECT_FALSE(dlg->AttemptsEdit()->isVisibleTo(dlg));
        dlg->GroupBox()->click();
        EXPECT_EQ(dlg->AttemptsEdit()->text(), QStringLiteral("0003"));
        EXPECT_TRUE(dlg->AttemptsEdit()->isVisibleTo(dlg));
        EXPECT_FALSE(dlg->HangUpBox()->isVisibleTo(dlg));
        EXPECT_FALSE(dlg->SkipBox()->isVisibleTo(dlg));  // no station marked "+" yet
        SaveShot(*dlg, "modem-auto-dialog.png");
        dlg->accept();
    });
    autoButton->trigger();
    ASSERT_TRUE(dialogSeen);
    f.UpdateCommandUi();
    EXPECT_TRUE(autoButton->isChecked());
    CReadSession& session = w.Engine().m_Session;
    EXPECT_EQ(session.m_bAutoMode.load(), 1);
    EXPECT_EQ(session.m_bGroupPoll.load(), 1);
    EXPECT_EQ(w.Engine().m_nAttempts.load(), 3);

    // "Считать суточные", then nothing more from the operator.
    f.Action(cmd::kReadDays)->trigger();
    const CTisListModel& list = f.TisList().Model();
    QStringList shown;  // the message pane's texts, in order
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (shown.isEmpty() || shown.back() != f.MessagePaneText())
                shown << f.MessagePaneText();
            return w.frameDialogs.messages.contains(U("Групповое считывание завершено.")) &&
                   !w.Engine().IsBusy() && !w.Engine().IsConnected() && w.Engine().m_bGroupRunning.load() == 0;
        },
        120000))
        << "status: " << f.MessagePaneText().toStdString() << "; dialled " << modem.Dialled().size();
    f.UpdateCommandUi();

    // Before each choice the pane shows the group's counts on one line.
    // Station 1 failed, station 2 not yet read; then station 2 read (twice);
    // after the third round every member is read and the walk ends.
    EXPECT_EQ(shown.count(U("> Групповой опрос. Приборов в группе: 2  Опрошено: 0")), 2);
    EXPECT_EQ(shown.count(U("> Групповой опрос. Приборов в группе: 2  Опрошено: 1")), 2);

    // Station 1 in rounds 1, 2 and 3, station 2 once in round 1.
    EXPECT_EQ(modem.Dialled(), (std::vector<std::string>{"101", "102", "101", "101"}))
        << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(list.CellText(0, kColAttempt), "3");
    EXPECT_EQ(list.CellText(1, kColAttempt), "1");
    EXPECT_EQ(list.CellText(0, kColResult), "+");
    EXPECT_EQ(list.CellText(1, kColResult), "+");
    // The meters' serials became the stations' identifiers, in Tis.ini too;
    // the marks live only in the list.
    EXPECT_EQ(list.CellText(0, kColId), "654321");
    EXPECT_EQ(list.CellText(1, kColId), "123456");
    const std::string tisIni = w.Folder() + "Tis.ini";
    EXPECT_EQ(plat::GetProfileString("TIS1", "ID", "", 99, tisIni), "654321");
    EXPECT_EQ(plat::GetProfileString("TIS2", "ID", "", 99, tisIni), "123456");
    EXPECT_EQ(plat::GetProfileString("TIS1", "Enlist", "", 99, tisIni), "X");
    // One report per station read, filed in personal storage.
    EXPECT_EQ(ReportFilesIn(w.StorageRoot()), 2);
    // The end: the button released, automatic mode off, no line up, and
    // no error box during the walk.
    EXPECT_EQ(f.m_bAutoButton, 0);
    EXPECT_FALSE(autoButton->isChecked());
    EXPECT_TRUE(autoButton->isEnabled());
    EXPECT_EQ(session.m_bAutoMode.load(), 0);
    EXPECT_EQ(session.m_bGroupPoll.load(), 0);
    EXPECT_EQ(session.m_bAutoHangUp.load(), 1);
    EXPECT_FALSE(modem.Connected());
    EXPECT_EQ(w.frameDialogs.messages.count(U("Групповое считывание завершено.")), 1);
    EXPECT_TRUE(w.readingDialogs.boxes.empty());
    EXPECT_TRUE(w.modals.Closed().isEmpty()) << w.modals.Closed().join(QStringLiteral("; ")).toStdString();
    // Every call ended with the modem back in command mode and hung up.
    int hangUps = 0;
    for (const std::string& c : modem.Commands())
        hangUps += c.rfind("ATH", 0) == 0 ? 1 : 0;
    EXPECT_GE(hangUps, 4);
    SaveShot(f, "group-reading-done.png");
}

TEST(GroupReading, TheRightClickDialogEnlistsAndExcludes)
{
    WorkstationSetup setup;
    setup.tisIni = ModemStation(1, "000001", "Котельная", "101") + "[TIS2]\r\nID=\r\n";
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.show();
    CTisListCtrl& list = f.TisList();
    list.SelectRow(0);
    const std::string tisIni = w.Folder() + "Tis.ini";

    // Take the station out of the group.
    bool seen = false;
    OnNextModal(w, [&](QDialog& d) {
        auto* dlg = dynamic_cast<CGroupMemberDialog*>(&d);
        ASSERT_NE(dlg, nullptr);
        seen = true;
        EXPECT_EQ(dlg->windowTitle(), U("Участие ТИС в группе автоматического считывания"));
        EXPECT_EQ(dlg->findChild<QLabel*>(QStringLiteral("MemberName"))->text(), U("Котельная "));
        EXPECT_TRUE(dlg->IncludedButton()->isChecked());
        EXPECT_TRUE(dlg->SessionFrame()->isVisibleTo(dlg));
        SaveShot(*dlg, "group-member-dialog.png");
        dlg->NotIncludedButton()->click();
        EXPECT_FALSE(dlg->SessionFrame()->isVisibleTo(dlg));
        dlg->accept();
    });
    emit list.customContextMenuRequested(list.visualRect(list.model()->index(0, 1)).center());
    ASSERT_TRUE(seen);
    EXPECT_EQ(list.Model().CellText(0, kColEnlist), "");
    EXPECT_EQ(plat::GetProfileString("TIS1", "Enlist", "", 99, tisIni), "");

    // Everything in again with the menu command.
    f.OnCommand(cmd::kEnlistAll);
    EXPECT_EQ(list.Model().CellText(0, kColEnlist), "X");
    EXPECT_EQ(plat::GetProfileString("TIS1", "Enlist", "", 99, tisIni), "X");

    // Excluded for this run only: column 13, never Tis.ini.
    OnNextModal(w, [&](QDialog& d) {
        auto* dlg = dynamic_cast<CGroupMemberDialog*>(&d);
        ASSERT_NE(dlg, nullptr);
        dlg->ExcludeBox()->click();
        dlg->accept();
    });
    emit list.customContextMenuRequested(list.visualRect(list.model()->index(0, 1)).center());
    EXPECT_EQ(list.Model().CellText(0, kColResult), "###");
    EXPECT_EQ(plat::GetProfileString("TIS1", "Enlist", "", 99, tisIni), "X");
}

namespace {

// Automatic mode on, the dialog closed with OK and group reading left off.
void AutomaticModeWithoutGroup(Workstation& w)
{
    CMainFrame& f = w.Frame();
    f.UpdateCommandUi();
    OnNextModal(w, [](QDialog& d) { d.accept(); });
    f.Action(cmd::kAutoMode)->trigger();
    f.UpdateCommandUi();
    ASSERT_EQ(w.Engine().m_Session.m_bAutoMode.load(), 1);
    ASSERT_EQ(w.Engine().m_Session.m_bGroupPoll.load(), 0);
}

}  // namespace

TEST(AutomaticMode, TheReadAfterTheDialGoesToTheStationDialledAndTheLineIsHungUp)
{
    plat::ScaledClock clock{10};
    plat::ScopedClock scoped{clock};
    TwoMetersBehindAModem meters;
    ASSERT_TRUE(meters.line.Ok());
    Workstation w(TwoMetersBehindAModem::Setup());
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.show();
    AutomaticModeWithoutGroup(w);

    f.TisList().SelectRow(0);
    f.Action(cmd::kReadDays)->trigger();  // dials only
    // The operator moves on while the modem dials.
    f.TisList().SelectRow(1);
    ASSERT_TRUE(WaitUntil([&] { return w.Doc().m_arRecords.size() == 5; }, 60000))
        << f.MessagePaneText().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy() && !w.Engine().IsConnected(); }, 60000));
    EXPECT_EQ(meters.modem.Dialled(), std::vector<std::string>{"101"});
    EXPECT_EQ(std::string(w.Doc().m_Header.szSerial), "654321");
    const CTisListModel& list = f.TisList().Model();
    // The hang-up wrote the mark of the station read; no round numbers
    // outside group reading.
    EXPECT_EQ(list.CellText(0, kColResult), "+");
    EXPECT_EQ(list.CellText(1, kColResult), "");
    EXPECT_EQ(list.CellText(0, kColAttempt), "");
    // Automatic mode stays on for the next command.
    f.UpdateCommandUi();
    EXPECT_TRUE(f.Action(cmd::kAutoMode)->isChecked());
    EXPECT_EQ(w.Engine().m_Session.m_bAutoMode.load(), 1);
    EXPECT_TRUE(w.readingDialogs.boxes.empty());
}

TEST(AutomaticMode, StopDuringAReadingHangsTheLineUpWithoutAMark)
{
    plat::ScaledClock clock{10};
    plat::ScopedClock scoped{clock};
    sim::KrnMeter dead{1};
    sim::FillKrn01i(dead);
    dead.StaySilent(1000000);
    sim::HayesModem modem;
    modem.Route("101", &dead);
    sim::PtyServer line(modem);
    ASSERT_TRUE(line.Ok());
    line.PointComPort(1);

    WorkstationSetup setup;
    setup.tisIni = ModemStation(1, "000001", "Котельная", "101") + "[TIS2]\r\nID=\r\n";
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.show();
    AutomaticModeWithoutGroup(w);

    f.Action(cmd::kReadDays)->trigger();
    // Connected and reading the silent meter: "Остановить".
    ASSERT_TRUE(WaitUntil([&] { return w.Engine().IsConnected() && w.Engine().IsBusy() && !modem.Dialled().empty(); },
                          60000));
    ASSERT_TRUE(WaitUntil([&] { return w.Engine().m_bReqDays.load() == 0; }, 60000));
    f.UpdateCommandUi();
    ASSERT_TRUE(f.Action(cmd::kStop)->isEnabled());
    f.Action(cmd::kStop)->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy() && !w.Engine().IsConnected(); }, 60000));
    ASSERT_TRUE(WaitUntil([&] { return !modem.Connected(); }, 60000));
    int hangUps = 0;
    for (const std::string& c : modem.Commands())
        hangUps += c.rfind("ATH", 0) == 0 ? 1 : 0;
    EXPECT_EQ(hangUps, 1);
    EXPECT_EQ(f.TisList().Model().CellText(0, kColResult), "");
    // "Остановить" also ends automatic mode.
    f.UpdateCommandUi();
    EXPECT_FALSE(f.Action(cmd::kAutoMode)->isChecked());
    EXPECT_EQ(w.Engine().m_Session.m_bAutoMode.load(), 0);

    // Later connections are marked again when they are hung up.
    ASSERT_TRUE(WaitUntil([&] { return f.CommandUiOf(cmd::kConnect).bEnabled; }, 60000));
    f.OnCommand(cmd::kConnect);
    ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy() && w.Engine().IsConnected(); }, 60000));
    f.OnCommand(cmd::kDisconnect);
    ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy() && !w.Engine().IsConnected(); }, 60000));
    EXPECT_EQ(f.TisList().Model().CellText(0, kColResult), "+");
}

TEST(GroupReading, TheEndReleasesTheAutomaticModeButtonWithoutAnotherClick)
{
    plat::ScaledClock clock{10};
    plat::ScopedClock scoped{clock};
    sim::KrnMeter meter{1};
    sim::FillKrn01i(meter);
    sim::HayesModem modem;
    modem.Route("101", &meter);
    sim::PtyServer line(modem);
    ASSERT_TRUE(line.Ok());
    line.PointComPort(1);

    WorkstationSetup setup;
    setup.tisIni = ModemStation(1, "000001", "Котельная", "101") + "[TIS2]\r\nID=\r\n";
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.show();
    StartGroupDaysReading(w, "1");
    QStringList shown;
    ASSERT_TRUE(WaitForTheGroupsEnd(w, shown)) << f.MessagePaneText().toStdString();
    EXPECT_EQ(f.TisList().Model().CellText(0, kColResult), "+");

    // Nothing more happens in the window: the button and the connect
    // command come back by themselves, released and enabled.
    QAction* autoButton = f.Action(cmd::kAutoMode);
    EXPECT_TRUE(WaitUntil([&] { return autoButton->isEnabled() && !autoButton->isChecked(); }, 3000))
        << "enabled " << autoButton->isEnabled() << ", checked " << autoButton->isChecked();
    EXPECT_TRUE(WaitUntil([&] { return f.Action(cmd::kConnect)->isEnabled(); }, 3000));
    EXPECT_FALSE(f.Action(cmd::kDisconnect)->isEnabled());
}

// Whatever the save question would be answered with: a group reading asks
// none of it.
class UnfiledReport : public ::testing::TestWithParam<IFrameDialogs::SaveAnswer> {};

TEST_P(UnfiledReport, IsKeptInTheProgramFolderAndItsStationCountsAsFailed)
{
    // A fixed calendar: the storage's day folder and the report's name
    // are known beforehand.
    const std::time_t wall = 1709640000;  // 5 March 2024, about noon
#if defined(__SANITIZE_ADDRESS__)
    plat::ScaledClock clock{4, wall};
#else
    plat::ScaledClock clock{10, wall};
#endif
    plat::ScopedClock scoped{clock};
    TwoMetersBehindAModem meters;
    ASSERT_TRUE(meters.line.Ok());
    Workstation w(TwoMetersBehindAModem::Setup());
    ASSERT_TRUE(w.started);
    // The first station's folder in the storage cannot be made: a file
    // stands where it would go.
    namespace fs = std::filesystem;
    const fs::path day = fs::path(w.StorageRoot()) / LocalDate(wall, "%Y-%m-%d");
    fs::create_directories(day);
    plat::WriteFileAtomically((day / "Абонент_Котельная").string(), "not a folder");
    w.frameDialogs.saveAnswer = GetParam();

    CMainFrame& f = w.Frame();
    f.show();
    StartGroupDaysReading(w, "2");
    QStringList shown;
    ASSERT_TRUE(WaitForTheGroupsEnd(w, shown))
        << "status: " << f.MessagePaneText().toStdString() << "; questions "
        << w.frameDialogs.saveQuestions.join(QStringLiteral("; ")).toStdString() << "; dialled "
        << meters.modem.Dialled().size();

    // No question held the walk up; it went on to the second station and
    // came back for the first in the second round.
    EXPECT_TRUE(w.frameDialogs.saveQuestions.isEmpty())
        << w.frameDialogs.saveQuestions.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(meters.modem.Dialled(), (std::vector<std::string>{"101", "102", "101"}));
    const CTisListModel& list = f.TisList().Model();
    EXPECT_EQ(list.CellText(0, kColResult), ":(");
    EXPECT_EQ(list.CellText(1, kColResult), "+");
    EXPECT_EQ(ReportFilesIn(w.StorageRoot()), 1);  // the second station's

    // Each reading of the first station is kept whole in the program's
    // folder under the name the storage would have given it, numbered when
    // the name is taken.
    const std::string name = "654321_" + LocalDate(wall, "%d%m%y") + "_Сут";
    for (const std::string& file : {name + ".tis", name + "_2.tis"}) {
        COstrelDoc kept;
        std::string error;
        ASSERT_TRUE(kept.OpenFile(w.Folder() + file, error)) << file << ": " << error;
        EXPECT_EQ(kept.m_arRecords.size(), 5u) << file;
        EXPECT_EQ(std::string(kept.m_Header.szSerial), "654321") << file;
    }
    // After the end the status says where they are.
    const QString where = U("Отчёты, не записанные в Личное хранилище, сохранены в папке ") +
                          QString::fromStdString(w.Folder() + ": " + name + ".tis, " + name + "_2.tis");
    EXPECT_TRUE(WaitUntil([&] { return f.MessagePaneText() == where; }, 3000)) << f.MessagePaneText().toStdString();
    EXPECT_EQ(w.frameDialogs.messages.count(U("Групповое считывание завершено.")), 1);
    EXPECT_TRUE(w.readingDialogs.boxes.empty());
    EXPECT_TRUE(w.modals.Closed().isEmpty()) << w.modals.Closed().join(QStringLiteral("; ")).toStdString();
    EXPECT_FALSE(w.Doc().IsModified());
}

INSTANTIATE_TEST_SUITE_P(WhateverTheAnswer, UnfiledReport,
                         ::testing::Values(IFrameDialogs::SaveAnswer::Cancel, IFrameDialogs::SaveAnswer::No),
                         [](const ::testing::TestParamInfo<IFrameDialogs::SaveAnswer>& info) {
                             return info.param == IFrameDialogs::SaveAnswer::Cancel ? std::string("Cancel")
                                                                                     : std::string("No");
                         });
