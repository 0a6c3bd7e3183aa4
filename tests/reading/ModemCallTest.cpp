// A meter read through a modem call whose modem reports the call's progress
// before its result (extended result codes: CARRIER, PROTOCOL, COMPRESSION,
// then CONNECT), through the real engine, session, channel and reader, as
// the workstation reads with "Автодозвон" on. The modem drops a call that
// gets a byte from the line before CONNECT has gone out, as a real one does.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reading/ExchangeBuffer.h"
#include "reading/ReadEngine.h"
#include "tests/platform/TempDir.h"
#include "tests/reading/FakeUi.h"
#include "tests/sim/HayesModem.h"
#include "tests/sim/KrnMeters.h"
#include "tests/sim/SimLink.h"

namespace {

class ModemCall : public ::testing::Test {
protected:
    // Time 5 times faster: the modem's lines keep their spacing to a few
    // real milliseconds.
    plat::ScaledClock clock{5};
    plat::ScopedClock scoped{clock};
    FakeUi ui;
    std::unique_ptr<CExchangeBuffer> exchange = std::make_unique<CExchangeBuffer>();
    std::unique_ptr<CReadEngine> engine;
    testutil::TempDir dir;
    TisRequest request{};

    void SetUp() override
    {
        ASSERT_FALSE(dir.Path().empty());
        std::ofstream(dir.Path() + "/Ostrel.ini") << "[COMMON]\r\nCycleTime=3\r\n";
        g_strAppFolder = dir.Path() + "/";
        ui.TakeRowsFrom(exchange.get());
        engine = std::make_unique<CReadEngine>(ui, ui, *exchange);
        engine->Start();
        ASSERT_TRUE(ui.WaitFor([&](const FakeUi&) {
            return engine->IsBusy() == 0 && engine->m_Session.m_nCycleTime.load() == 3;
        }));
        request.nTisId = 17;
        request.nDeviceType = 5000;  // КРН-01И
        request.nNetAddress = 1;
        request.Port.nBaudRate = 9600;
        request.Port.nByteSize = 8;
        request.Port.nStopBits = 1;
    }
    void TearDown() override
    {
        engine->Exit();
        engine->Join();
        engine.reset();
    }
    // "Считать суточные" on the line of COM `com`; the rows it delivered.
    std::vector<ReportRecord> ReadDays(int com)
    {
        ui.Clear();
        request.Port.nComPort = com;
        const int done = ui.Count(WM_READ_DONE);
        engine->RequestDays(request);
        EXPECT_TRUE(ui.WaitFor([&](const FakeUi& u) { return u.Count(WM_READ_DONE) > done; }, 60000));
        const auto batches = ui.Messages(WM_ARCHIVE_RECORDS);
        EXPECT_EQ(batches.size(), 1u);
        return batches.empty() ? std::vector<ReportRecord>{} : batches[0].rows;
    }
};

bool SameRows(const std::vector<ReportRecord>& a, const std::vector<ReportRecord>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(ReportRecord)) != 0)
            return false;
    return true;
}

TEST_F(ModemCall, AMeterReadsThroughACallWhoseModemReportsItsProgress)
{
    // The same meter on a direct line: the rows and requests a reading must give.
    sim::KrnMeter direct{1};
    sim::FillKrn01i(direct);
    std::vector<ReportRecord> expectRows;
    std::vector<int> expectRequests;
    {
        sim::PtyServer server(direct);
        ASSERT_TRUE(server.Ok());
        server.PointComPort(31);
        std::strcpy(request.Port.szPhone, "0");
        expectRows = ReadDays(31);
        ASSERT_TRUE(ui.Boxes().empty());
        expectRequests = direct.Requests();
    }
    ASSERT_EQ(expectRows.size(), 5u);
    EXPECT_EQ(expectRows[0].fValue[0], 14.0f);  // newest first
    EXPECT_EQ(expectRows[0].byDay, 5);
    EXPECT_EQ(expectRows[4].fValue[46], 600.0f);
    ASSERT_FALSE(expectRequests.empty());
    ASSERT_EQ(std::set<int>(expectRequests.begin(), expectRequests.end()).size(), expectRequests.size());

    struct Pace {
        const char* name;
        int dialMs;      // from the dial command to CARRIER
        int protocolMs;  // from CARRIER to PROTOCOL
        int gapMs;       // between PROTOCOL, COMPRESSION and CONNECT
    };
    const Pace paces[] = {
        // Lines further apart than the line's inter-byte time-out (250 ms).
        {"a few hundred ms apart", 1500, 300, 300},
        // Lines 80 ms apart, CONNECT about 270 ms after CARRIER, when a meter
        // request would be on its way.
        {"80 ms apart", 1500, 110, 80},
        // CARRIER after the first line read of an answer has run out, the
        // lines 700 ms apart: the answer's line reads end before CONNECT.
        {"late carrier, 700 ms apart", 4000, 700, 700},
    };
    std::strcpy(request.Port.szPhone, "8123456");
    std::strcpy(request.Port.szModemInit, "AT&FX3");
    engine->SetAutoDial(1);
    for (const Pace& pace : paces) {
        SCOPED_TRACE(pace.name);
        sim::KrnMeter meter{1};
        sim::FillKrn01i(meter);
        sim::HayesModem modem(&meter);
        modem.SetDialDelayMs(pace.dialMs);
        modem.SetProgressLines(true, pace.protocolMs, pace.gapMs);
        modem.SetDropCallOnByte(true);
        sim::PtyServer line(modem);
        ASSERT_TRUE(line.Ok());
        line.PointComPort(32);

        const std::vector<ReportRecord> rows = ReadDays(32);
        EXPECT_TRUE(ui.Boxes().empty()) << (ui.Boxes().empty() ? "" : ui.Boxes()[0]);
        EXPECT_TRUE(SameRows(rows, expectRows)) << rows.size() << " rows";
        EXPECT_EQ(ui.Statuses().back(), plat::Cp("Готово"));
        // Each register was asked for once, in the order a direct line has.
        EXPECT_EQ(meter.Requests(), expectRequests);
        EXPECT_EQ(modem.DroppedCalls(), 0);
        EXPECT_EQ(modem.Dialled(), std::vector<std::string>{"8123456"});
        EXPECT_EQ(engine->m_Session.m_Channel.GetResult(), CModemPort::kConnect);

        const int done = ui.Count(WM_READ_DONE);
        engine->RequestHangUp();
        ASSERT_TRUE(ui.WaitFor([&](const FakeUi& u) { return u.Count(WM_READ_DONE) > done; }, 60000));
        EXPECT_EQ(engine->m_Session.IsConnected(), 0);
        EXPECT_TRUE(ui.Boxes().empty());
    }
}

}  // namespace
