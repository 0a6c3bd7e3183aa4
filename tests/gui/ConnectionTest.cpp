// The main window with a connection held open: the watch of an idle TCP
// link and the close sequence, with the real engine and session against a
// simulated converter on loopback TCP and a meter on a pseudo-terminal.

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>

#include <atomic>
#include <ctime>

#include "app/TisListModel.h"
#include "app/ui/TisListCtrl.h"
#include "platform/Clock.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/sim/HayesModem.h"
#include "tests/sim/KrnMeters.h"
#include "tests/sim/SimLink.h"

using guitest::ModemStation;
using guitest::WaitUntil;
using guitest::Workstation;
using guitest::WorkstationSetup;

namespace {

// Real pauses and waits, and a calendar the test moves forward by hand (the
// idle-link rule counts calendar seconds since the last exchange).
class MovableWallClock : public plat::Clock {
public:
    std::int64_t MonotonicMs() override { return m_real.MonotonicMs(); }
    std::time_t WallSeconds() override { return m_real.WallSeconds() + m_offset.load(); }
    void Sleep(int ms) override { m_real.Sleep(ms); }
    int WaitMs(int ms) override { return m_real.WaitMs(ms); }
    void Forward(std::time_t seconds) { m_offset += seconds; }

private:
    plat::RealClock m_real;
    std::atomic<std::time_t> m_offset{0};
};

// The КРН-01 station of the fixtures, reached over TCP at 127.0.0.1:`port`.
std::string TcpStationIni(int port)
{
    std::string ini = guitest::KrnStationIni();
    const std::string at = "Phone=0\r\n";
    ini.replace(ini.find(at), at.size(),
                at + "IsEthernet=OK\r\nIsEthernetAddress=127.0.0.1\r\nIsEthernetPort=" + std::to_string(port) +
                    "\r\n");
    return ini;
}

// "Установить соединение" and the wait until the worker holds the line.
void Connect(Workstation& w)
{
    w.Frame().OnCommand(cmd::kConnect);
    ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy() && w.Engine().IsConnected(); }))
        << "status: " << w.Frame().MessagePaneText().toStdString();
}

}  // namespace

TEST(IdleLink, ATcpLinkIdleTooLongBeepsFourTimesThenStops)
{
    MovableWallClock clock;
    plat::ScopedClock useClock(clock);
    sim::KrnMeter meter;
    sim::FillKrn01(meter);
    sim::TcpServer converter(meter);
    ASSERT_TRUE(converter.Ok());

    WorkstationSetup setup;
    setup.tisIni = TcpStationIni(converter.Port());
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    Connect(w);
    CComPort& channel = w.Engine().m_Session.m_Channel;
    ASSERT_TRUE(channel.IsOpen() && channel.IsTcp());

    // Idle, but not yet for five minutes: the ticks count nothing.
    g_nWatchdogTicks = 3;
    f.OnTimer();
    EXPECT_EQ(g_nWatchdogTicks, 0);

    clock.Forward(301);
    for (int tick = 1; tick <= 4; ++tick) {
        f.OnTimer();
        EXPECT_EQ(g_nWatchdogTicks, tick);
        EXPECT_EQ(channel.IsOpen(), 1) << "tick " << tick;  // a beep only
    }
    f.OnTimer();  // the fifth tick stops the link
    EXPECT_EQ(g_nWatchdogTicks, 5);
    EXPECT_EQ(channel.IsOpen(), 0);
    f.OnTimer();  // no open link any more
    EXPECT_EQ(g_nWatchdogTicks, 0);
}

TEST(IdleLink, ASerialLinkNeverCounts)
{
    MovableWallClock clock;
    plat::ScopedClock useClock(clock);
    sim::KrnMeter meter;
    sim::FillKrn01(meter);
    sim::PtyServer pty(meter);
    ASSERT_TRUE(pty.Ok());
    pty.PointComPort(1);

    Workstation w;
    ASSERT_TRUE(w.started);
    Connect(w);
    ASSERT_EQ(w.Engine().m_Session.m_Channel.IsOpen(), 1);
    clock.Forward(3600);
    for (int tick = 0; tick < 6; ++tick)
        w.Frame().OnTimer();
    EXPECT_EQ(g_nWatchdogTicks, 0);
    EXPECT_EQ(w.Engine().m_Session.m_Channel.IsOpen(), 1);
}

TEST(CloseSequence, CancelInTheSaveQuestionKeepsTheWindowAndTheWorker)
{
    Workstation w;
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.show();
    w.Doc().m_arRecords.resize(1);
    w.Doc().SetModifiedFlag(true);
    w.frameDialogs.saveAnswer = IFrameDialogs::SaveAnswer::Cancel;
    f.OnCommand(cmd::kAppExit);
    EXPECT_EQ(w.frameDialogs.saveQuestions.size(), 1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(g_bClosing, 0);
    EXPECT_EQ(w.Engine().IsThreadEnded(), 0);
    EXPECT_EQ(w.Doc().m_arRecords.size(), 1u);

    w.frameDialogs.saveAnswer = IFrameDialogs::SaveAnswer::No;
    f.OnCommand(cmd::kAppExit);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(g_bClosing, 0);
    EXPECT_EQ(w.Engine().IsThreadEnded(), 1);
}

TEST(CloseSequence, ALiveConnectionIsHungUpAndMarkedBeforeTheWindowGoes)
{
    sim::KrnMeter meter;
    sim::FillKrn01(meter);
    sim::TcpServer converter(meter);
    ASSERT_TRUE(converter.Ok());
    WorkstationSetup setup;
    setup.tisIni = TcpStationIni(converter.Port());
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.show();
    Connect(w);
    const CTisListModel& list = f.TisList().Model();
    ASSERT_EQ(list.m_nRequestRow, 0);
    EXPECT_EQ(list.CellText(0, kColResult), "");

    // The worker hangs up on its way out and writes the station's mark
    // through a call that waits for the user-interface thread, which is
    // itself waiting for the worker to end.
    f.close();
    EXPECT_EQ(w.Engine().IsThreadEnded(), 1);
    EXPECT_EQ(list.CellText(0, kColResult), "+");
    EXPECT_EQ(w.Engine().m_Session.m_Channel.IsOpen(), 0);
}

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// A modem on COM1 that connects every call to a line nobody answers on.
struct ModemLine {
    ModemLine()
    {
        modem.Route("101", nullptr);
        modem.Route("102", nullptr);
        pty.PointComPort(1);
    }
    sim::HayesModem modem;
    sim::PtyServer pty{modem};
};

// Two stations behind the modem; the first is selected.
WorkstationSetup TwoModemStations()
{
    WorkstationSetup setup;
    setup.tisIni = ModemStation(1, "000001", "Котельная", "101") + ModemStation(2, "000002", "Школа", "102") +
                   "[TIS3]\r\nID=\r\n";
    return setup;
}

// The station list's colours: background (0x782896) and text (0xC800C8)
// while connected, else white and 0x006E00.
const QColor kConnectedBackground(150, 40, 120);
const QColor kConnectedText(200, 0, 200);
const QColor kIdleText(0, 110, 0);

// What the window shows of the line: the two connection commands and the
// station list's colours agree with `connected`.
bool ShowsLine(CMainFrame& f, bool connected)
{
    const QPalette pal = f.TisList().palette();
    return f.Action(cmd::kConnect)->isEnabled() == !connected && f.Action(cmd::kDisconnect)->isEnabled() == connected &&
           pal.color(QPalette::Base) == (connected ? kConnectedBackground : QColor(Qt::white)) &&
           pal.color(QPalette::Text) == (connected ? kConnectedText : kIdleText);
}

std::string Shown(CMainFrame& f)
{
    const QPalette pal = f.TisList().palette();
    return "connect " + std::to_string(f.Action(cmd::kConnect)->isEnabled()) + ", disconnect " +
           std::to_string(f.Action(cmd::kDisconnect)->isEnabled()) + ", list " +
           pal.color(QPalette::Base).name().toStdString() + " / " + pal.color(QPalette::Text).name().toStdString() +
           ", status " + f.MessagePaneText().toStdString();
}

}  // namespace

TEST(Connection, TheCommandsAndTheListFollowTheLineTheWorkerHolds)
{
    plat::ScaledClock clock{10};
    plat::ScopedClock scoped{clock};
    ModemLine line;
    ASSERT_TRUE(line.pty.Ok());
    Workstation w(TwoModemStations());
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.show();
    // The worker has started: the window shows the line down.
    ASSERT_TRUE(WaitUntil([&] { return ShowsLine(f, false); }, 3000)) << Shown(f);

    f.Action(cmd::kConnect)->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy() && w.Engine().IsConnected(); }, 30000)) << Shown(f);
    EXPECT_TRUE(WaitUntil([&] { return f.MessagePaneText() == U("Успешное соединение"); }, 3000)) << Shown(f);
    // Nothing else happens in the window: what it shows follows the
    // worker by itself. No second dial, no deleting the station on the line.
    EXPECT_TRUE(WaitUntil([&] { return ShowsLine(f, true); }, 3000)) << Shown(f);

    f.Action(cmd::kDisconnect)->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy() && !w.Engine().IsConnected(); }, 30000)) << Shown(f);
    EXPECT_TRUE(WaitUntil([&] { return ShowsLine(f, false); }, 3000)) << Shown(f);
    EXPECT_EQ(line.modem.Dialled(), std::vector<std::string>{"101"});
}

TEST(Connection, WhileConnectedTheStationRowsKeepTheirWhiteTextBackground)
{
    plat::ScaledClock clock{10};
    plat::ScopedClock scoped{clock};
    ModemLine line;
    ASSERT_TRUE(line.pty.Ok());
    Workstation w(TwoModemStations());
    ASSERT_TRUE(w.started);
    CMainFrame& f = w.Frame();
    f.show();
    f.UpdateCommandUi();
    f.Action(cmd::kConnect)->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy() && w.Engine().IsConnected(); }, 30000)) << Shown(f);
    f.UpdateCommandUi();
    ASSERT_EQ(f.TisList().palette().color(QPalette::Base), kConnectedBackground);

    // The second row is not selected: its cells show the text background,
    // the list's own background shows below the rows.
    CTisListCtrl& list = f.TisList();
    const QImage shot = list.viewport()->grab().toImage();
    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"))
        list.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/station-list-connected.png"));
    const QRect name = list.visualRect(list.model()->index(1, kColName));
    ASSERT_TRUE(shot.rect().contains(name)) << name.bottom() << " of " << shot.height();
    const QPoint besideText(name.right() - 6, name.center().y());
    EXPECT_EQ(shot.pixelColor(besideText), QColor(Qt::white)) << shot.pixelColor(besideText).name().toStdString();
    const QPoint belowRows(name.center().x(), name.bottom() + 10);
    ASSERT_LT(belowRows.y(), shot.height());
    EXPECT_EQ(shot.pixelColor(belowRows), kConnectedBackground) << shot.pixelColor(belowRows).name().toStdString();
    // The station's name is drawn in the connected text colour.
    bool textSeen = false;
    for (int x = name.left(); x < name.right() && !textSeen; ++x)
        for (int y = name.top(); y < name.bottom() && !textSeen; ++y) {
            const QColor c = shot.pixelColor(x, y);
            textSeen = c.red() > 150 && c.green() < 90 && c.blue() > 150;
        }
    EXPECT_TRUE(textSeen);
    f.Action(cmd::kDisconnect)->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy() && !w.Engine().IsConnected(); }, 30000));
}
