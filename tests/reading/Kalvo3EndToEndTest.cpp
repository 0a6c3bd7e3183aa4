// The real engine, session, channel and Кальво-3 reader against the
// simulated meter over a pseudo-terminal and over TCP loopback.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reading/ExchangeBuffer.h"
#include "reading/ReadEngine.h"
#include "tests/platform/TempDir.h"
#include "tests/reading/FakeUi.h"
#include "tests/sim/Kalvo3Meter.h"

namespace {

// Runs a real read engine against a simulated meter, over a pseudo-terminal in one test and over
// TCP loopback in the other. SetUp writes the ini file, starts the engine and waits until the
// session holds the cycle time from it; each test then points the request at its own server. Run
// starts a reading and waits for WM_READ_DONE, after which the messages collected by FakeUi are
// checked. The server is local to the test body, so it is gone before TearDown stops the engine.
class Kalvo3EndToEnd : public ::testing::Test {
protected:
    plat::ScaledClock clock{10};
    // Refers to the clock above it. Members are destroyed in reverse order, so it must stay
    // declared after the clock.
    plat::ScopedClock scoped{clock};
    FakeUi ui;
    std::unique_ptr<CExchangeBuffer> exchange = std::make_unique<CExchangeBuffer>();
    sim::Kalvo3Meter meter{1, 26};
    std::unique_ptr<CReadEngine> engine;
    testutil::TempDir dir;
    TisRequest request{};

    void SetUp() override
    {
        ASSERT_FALSE(dir.Path().empty());
        sim::FillKalvo3(meter);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the engine starts.
        std::ofstream(dir.Path() + "/Ostrel.ini") << "[COMMON]\r\nCycleTime=1\r\n";
        g_strAppFolder = dir.Path() + "/";
        ui.TakeRowsFrom(exchange.get());
        engine = std::make_unique<CReadEngine>(ui, ui, *exchange);
        engine->Start();
        ASSERT_TRUE(ui.WaitFor([&](const FakeUi&) { return engine->m_Session.m_nCycleTime.load() == 1; }));
        request.nTisId = 3;
        request.nDeviceType = 3000;
        request.Port.nBaudRate = 9600;
        request.Port.nByteSize = 8;
        request.Port.nStopBits = 1;
        std::strcpy(request.Port.szPhone, "0");
        request.nNetAddress = 1;
    }
    void TearDown() override
    {
        engine->Exit();
        engine->Join();
        engine.reset();
    }
    void Run(void (CReadEngine::*read)(const TisRequest&))
    {
        // A WM_READ_DONE left from an earlier reading would satisfy the wait below at once.
        ui.Clear();
        (engine.get()->*read)(request);
        ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Count(WM_READ_DONE) == 1; }, 60000));
    }
};

}  // namespace

TEST_F(Kalvo3EndToEnd, DaysHoursAndASilentMeterOverPty)
{
    sim::PtyServer server(meter);
    ASSERT_TRUE(server.Ok());
    server.PointComPort(6);
    request.Port.nComPort = 6;

    ui.m_depthAnswer = 20;
    Run(&CReadEngine::RequestDays);
    auto days = ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(days.size(), 1u);
    ASSERT_EQ(days[0].wParam, 20);
    EXPECT_EQ(days[0].rows[0].byDay, 4);
    EXPECT_EQ(days[0].rows[0].byMonth, 2);
    // Row 19 is 19 days before 4 February, which is 16 January.
    EXPECT_EQ(days[0].rows[19].byDay, 16);
    EXPECT_EQ(days[0].rows[0].fValue[0], 70.0f);
    EXPECT_EQ(ui.Messages(WM_DEVICE_SERIAL).at(0).text, "123456");
    EXPECT_EQ(ui.Messages(WM_DEVICE_OBJECT).at(0).text, plat::Cp("Котельная №1"));
    ASSERT_EQ(ui.Count(WM_FORMULA_TEXT), 2);
    EXPECT_EQ(ui.Messages(WM_FORMULA_TEXT)[1].lParam, 1);
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(ui.Statuses().back(), plat::Cp("Готово"));
    EXPECT_EQ(engine->m_Session.m_bDone.load(), 1);
    // The bytes went out as register reads with bit 7 set.
    EXPECT_EQ(static_cast<unsigned char>(server.Received().at(0)), 0xA0);

    ui.m_depthAnswer = 30;
    Run(&CReadEngine::RequestHours);
    auto hours = ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(hours.size(), 1u);
    ASSERT_EQ(hours[0].wParam, 30);
    EXPECT_EQ(hours[0].rows[0].byHour, 13);
    // Hour 13 less 29 hours falls at hour 8 of the day before.
    EXPECT_EQ(hours[0].rows[29].byHour, 8);
    EXPECT_EQ(hours[0].rows[29].byDay, 4);
    EXPECT_TRUE(ui.Boxes().empty());

    // The meter stops answering in the middle of the day ring.
    for (int slot = 29; slot <= 31; ++slot)
        meter.KillRegister(0x8000 + slot);
    ui.m_depthAnswer = 30;
    Run(&CReadEngine::RequestDays);
    EXPECT_EQ(ui.Boxes(), std::vector<std::string>{plat::Cp("Нет ответа от ТИС")});
    // Slot 31 holds the newest day, so the first three records fail. The archive message is still
    // sent, with no rows.
    EXPECT_EQ(ui.Messages(WM_ARCHIVE_RECORDS).at(0).wParam, 0);
    EXPECT_EQ(engine->m_Session.m_bError.load(), 1);
}

TEST_F(Kalvo3EndToEnd, CurrentTotalsAndHoursOverTcp)
{
    sim::TcpServer server(meter);
    ASSERT_TRUE(server.Ok());
    std::strcpy(request.Port.Net.szHost, "127.0.0.1");
    request.Port.Net.nTcpPort = server.Port();

    ui.Clear();
    // Current values are polled until stopped, so Run would wait in vain for the end. The test
    // takes the first row, aborts, and only then waits for WM_READ_DONE.
    engine->RequestCurrent(request);
    ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Rows().size() >= 1; }));
    engine->Abort();
    ASSERT_TRUE(ui.WaitFor([](const FakeUi& u) { return u.Count(WM_READ_DONE) == 1; }));
    EXPECT_EQ(ui.Rows().at(0).fValue[0], 1.0f);
    EXPECT_TRUE(ui.Boxes().empty());

    Run(&CReadEngine::RequestTotals);
    Run(&CReadEngine::RequestTotals);
    auto totals = ui.Messages(WM_ARCHIVE_RECORDS);
    // Run clears the messages first, so this one archive comes from the second reading and holds
    // the rows of both.
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0].wParam, 2);
    EXPECT_EQ(totals[0].rows[0].fValue[0], 1000.0f);

    ui.m_depthAnswer = 5;
    Run(&CReadEngine::RequestHours);
    auto hours = ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(hours.size(), 1u);
    EXPECT_EQ(hours[0].wParam, 5);
    EXPECT_EQ(hours[0].rows[0].byHour, 13);
    EXPECT_TRUE(ui.Boxes().empty());

}
