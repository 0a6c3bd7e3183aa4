// The real engine, session, channel and readers against the simulated
// КРН-01 and КРН-01И meters over a pseudo-terminal and over TCP loopback.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reading/ExchangeBuffer.h"
#include "reading/ReadEngine.h"
#include "tests/platform/TempDir.h"
#include "tests/reading/FakeUi.h"
#include "tests/sim/KrnMeters.h"

namespace {

// Starts a fresh engine for each test and stops it afterwards. A test fills the meter, puts a
// server in front of it, points the request at that server and then follows the reading through
// the messages that reach ui. The engine works on its own thread, so results are checked only
// after a WaitFor has seen the message that completes them.
class EndToEnd : public ::testing::Test {
protected:
    plat::ScaledClock clock{10};  // time 10 times faster, with room for a loaded machine
    // Declared after clock, so it is destroyed first and the clock outlives its use.
    plat::ScopedClock scoped{clock};
    FakeUi ui;
    std::unique_ptr<CExchangeBuffer> exchange = std::make_unique<CExchangeBuffer>();
    sim::KrnMeter meter{1};
    std::unique_ptr<CReadEngine> engine;
    testutil::TempDir dir;
    std::string folder;
    TisRequest request{};

    void SetUp() override
    {
        // An empty path means the temporary folder could not be made; folder would then be "/",
        // the root.
        ASSERT_FALSE(dir.Path().empty());
        folder = dir.Path() + "/";
        // CycleTime 3: a pause of 10 steps of 100 ms between polls.
        std::ofstream(folder + "Ostrel.ini") << "[COMMON]\r\nCycleTime=3\r\n";
        // Has to be set before Start, because the worker reads Ostrel.ini from this folder.
        g_strAppFolder = folder;
        ui.TakeRowsFrom(exchange.get());
        engine = std::make_unique<CReadEngine>(ui, ui, *exchange);
        engine->Start();
        // The engine reports idle before its worker has read Ostrel.ini:
        // wait for the cycle time the polls depend on.
        ASSERT_TRUE(ui.WaitFor([&](const FakeUi&) {
            return engine->IsBusy() == 0 && engine->m_Session.m_nCycleTime.load() == 3;
        }));
        request.nTisId = 17;
        request.Port.nBaudRate = 9600;
        request.Port.nByteSize = 8;
        request.Port.nStopBits = 1;
        std::strcpy(request.Port.szPhone, "0");
        request.nNetAddress = 1;
    }
    void TearDown() override
    {
        // The worker is told to leave and waited for before the engine goes, while ui and
        // exchange, which it works with, still exist.
        engine->Exit();
        engine->Join();
        engine.reset();
    }
    // Runs a polling reading, which goes on until it is stopped: waits for three rows, aborts,
    // then waits for the closing message. The count of WM_READ_DONE must be exactly 1, so a test
    // that has already finished a reading has to call ui.Clear() first.
    void PollThreeRowsAndStop(void (CReadEngine::*read)(const TisRequest&))
    {
        (engine.get()->*read)(request);
        ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Rows().size() >= 3; }));
        engine->Abort();
        ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Count(WM_READ_DONE) == 1; }));
        EXPECT_TRUE(ui.Boxes().empty());
    }
    // The server and the request must name the same COM number, here 7, or the engine opens some
    // other port.
    void UsePty(sim::PtyServer& server)
    {
        ASSERT_TRUE(server.Ok());
        server.PointComPort(7);
        request.Port.nComPort = 7;
    }
    // The port number is taken from the running server, so it must be up before the request is
    // filled in. The host text is what makes the engine choose TCP over the COM port.
    void UseTcp(sim::TcpServer& server)
    {
        ASSERT_TRUE(server.Ok());
        std::strcpy(request.Port.Net.szHost, "127.0.0.1");
        request.Port.Net.nTcpPort = server.Port();
    }
    // Message codes in order, without status texts.
    std::vector<unsigned> Codes() const
    {
        std::vector<unsigned> v;
        // Runs of one code shrink to a single entry, since the number of rows polled before the
        // abort takes hold varies: serial, record, record, record, done becomes serial, record,
        // done. Status texts are passed over without ending a run.
        for (auto& m : ui.Messages())
            if (m.nMessage != WM_STATUS_TEXT && (v.empty() || v.back() != m.nMessage))
                v.push_back(m.nMessage);
        return v;
    }
};

TEST_F(EndToEnd, Krn01CurrentOverPty)
{
    sim::FillKrn01(meter);
    sim::PtyServer server(meter);
    UsePty(server);
    request.nDeviceType = 8000;
    PollThreeRowsAndStop(&CReadEngine::RequestCurrent);

    auto rows = ui.Rows();
    EXPECT_EQ(rows[0].fValue[0], 1.5f);
    EXPECT_EQ(rows[0].bySecond, 59);
    EXPECT_EQ(rows[0].byMinute, 7);
    EXPECT_EQ(rows[0].byHour, 23);
    EXPECT_EQ(Codes(), (std::vector<unsigned>{WM_DEVICE_SERIAL, WM_CURRENT_RECORD, WM_READ_DONE}));
    // The expected text is nTisId 17 from SetUp, padded to six digits.
    EXPECT_EQ(ui.Messages(WM_DEVICE_SERIAL)[0].text, "000017");
    EXPECT_EQ(ui.Statuses().back(), plat::Cp("Готово"));
    // An aborted reading leaves no done mark.
    EXPECT_EQ(engine->m_Session.m_bDone.load(), 0);
    auto reqs = meter.Requests();
    // Three rows at two requests each make six. The check also keeps begin() + 4 below inside the
    // list.
    ASSERT_GE(reqs.size(), 6u);
    EXPECT_EQ(std::vector<int>(reqs.begin(), reqs.begin() + 4), (std::vector<int>{129, 112, 129, 112}));
}

TEST_F(EndToEnd, Krn01TotalsOverTcp)
{
    sim::FillKrn01(meter);
    sim::TcpServer server(meter);
    UseTcp(server);
    request.nDeviceType = 8001;
    PollThreeRowsAndStop(&CReadEngine::RequestTotals);

    auto rows = ui.Rows();
    // The third row is checked, so the values must still be right after repeated polls.
    EXPECT_EQ(rows[2].fValue[0], 1234.5f);
    EXPECT_EQ(rows[2].byHour, 12);   // 300 mod 24
    EXPECT_EQ(rows[2].bySecond, 12); // 300 div 24
    EXPECT_EQ(rows[2].byMinute, 12);
    // All the polls share one connection; a reconnect for each row would raise this count.
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(EndToEnd, Krn01iArchivesAndCurrentOverPty)
{
    sim::FillKrn01i(meter);
    sim::PtyServer server(meter);
    UsePty(server);
    request.nDeviceType = 5000;

    // Unlike the polled readings, an archive reading ends by itself, so no Abort is needed before
    // WM_READ_DONE.
    engine->RequestDays(request);
    ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Count(WM_READ_DONE) == 1; }));
    auto days = ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(days.size(), 1u);
    // Fatal on a mismatch, because rows[4] is read below.
    ASSERT_EQ(days[0].wParam, 5);
    EXPECT_EQ(days[0].lParam, 1);
    EXPECT_EQ(days[0].rows[0].fValue[0], 14.0f);  // newest first
    EXPECT_EQ(days[0].rows[0].byDay, 5);
    EXPECT_EQ(days[0].rows[4].fValue[46], 600.0f);
    EXPECT_EQ(Codes(), (std::vector<unsigned>{WM_DEVICE_SERIAL, WM_INSTALL_DATE, WM_ARCHIVE_RECORDS, WM_READ_DONE}));
    EXPECT_EQ(ui.Messages(WM_DEVICE_SERIAL)[0].text, "123456");
    EXPECT_EQ(ui.Messages(WM_INSTALL_DATE)[0].wParam, 0x160325);
    auto statuses = ui.Statuses();
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[statuses.size() - 2], plat::Cp("Копирование записей: 5"));
    EXPECT_EQ(statuses.back(), plat::Cp("Готово"));
    // A reading that runs to its end sets the done mark, in contrast to an aborted one.
    EXPECT_EQ(engine->m_Session.m_bDone.load(), 1);

    // Without this the old WM_READ_DONE would satisfy the next wait at once, and the days would be
    // counted among the hour archives.
    ui.Clear();
    engine->RequestHours(request);
    ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Count(WM_READ_DONE) == 1; }, 60000));
    auto hours = ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(hours.size(), 1u);
    ASSERT_EQ(hours[0].wParam, 720);
    // The ring holds records 0 to 719 and is handed over newest first, so 719 leads and 0 comes
    // last.
    EXPECT_EQ(hours[0].rows[0].fValue[0], 719.0f);
    EXPECT_EQ(hours[0].rows[0].byHour, 24);  // closing hour of 23:00
    EXPECT_EQ(hours[0].rows[719].fValue[0], 0.0f);

    ui.Clear();
    PollThreeRowsAndStop(&CReadEngine::RequestCurrent);
    EXPECT_EQ(ui.Rows()[0].fValue[0], 1.5f);
}

TEST_F(EndToEnd, Krn01iOverTcpAndDeadMeter)
{
    sim::FillKrn01i(meter);
    sim::TcpServer server(meter);
    UseTcp(server);
    request.nDeviceType = 7000;
    engine->RequestDays(request);
    ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Count(WM_READ_DONE) == 1; }));
    ASSERT_EQ(ui.Messages(WM_ARCHIVE_RECORDS).size(), 1u);
    EXPECT_EQ(ui.Messages(WM_ARCHIVE_RECORDS)[0].wParam, 5);

    // A meter that no longer answers its serial: one error box, no serial.
    ui.Clear();
    meter.KillRegister(196);
    engine->RequestTotals(request);
    // WM_READ_DONE follows a failed reading too, so the wait still ends; the longer limit leaves
    // room for the unanswered requests to time out.
    ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Count(WM_READ_DONE) == 1; }, 60000));
    EXPECT_EQ(ui.Count(WM_DEVICE_SERIAL), 0);
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{plat::Cp("Нет ответа от ТИС")}));
    EXPECT_EQ(engine->m_Session.m_bError.load(), 1);
}

TEST_F(EndToEnd, OpenFailuresNameTheChannel)
{
    // No server runs here, as each reading has to fail while its channel is being opened. The
    // messages are not cleared in between, so the done count climbs from 1 to 3 and the boxes
    // collect in order.
    request.nDeviceType = 8000;
    setenv("OSTREL_COM7", "/nonexistent/tty", 1);
    request.Port.nComPort = 7;
    engine->RequestCurrent(request);
    ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Count(WM_READ_DONE) == 1; }));
    // A host of five characters is no TCP address: the COM port is opened.
    std::strcpy(request.Port.Net.szHost, "a.b.c");
    // A TCP port is given as well, so only the short host can be what sends this request to the
    // COM port.
    request.Port.Net.nTcpPort = 1;
    engine->RequestCurrent(request);
    ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Count(WM_READ_DONE) == 2; }));
    std::strcpy(request.Port.Net.szHost, "127.0.0.1");
    engine->RequestCurrent(request);  // port 1 on loopback refuses
    ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Count(WM_READ_DONE) == 3; }, 60000));
    // One entry for each attempt: the missing device, the short host that falls back to the same
    // device, and the refused TCP connection.
    const std::vector<std::string> errors{plat::Cp("Ошибка открытия COM порта"),
                                          plat::Cp("Ошибка открытия COM порта"),
                                          plat::Cp("Ошибка подключения по TCP протоколу")};
    EXPECT_EQ(ui.Boxes(), errors);
    // The status bar ends on the error, not on an earlier reading's "Готово".
    EXPECT_EQ(ui.Statuses(), errors);
}

}  // namespace
