// A line that goes while a reading runs: the far end of the pseudo-terminal
// hangs up, or the TCP converter resets the connection (and every one after
// it). Every reader ends its reading with an error box, so the station
// counts as failed and the reading does not end on "Готово"; and none spins
// on the reads that now come back at once: a reading posts a bounded number
// of status texts (a spinning one is stopped once it has posted too many).

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reading/ExchangeBuffer.h"
#include "reading/Ork714Reader.h"
#include "reading/ReadEngine.h"
#include "reading/ReadSession.h"
#include "tests/platform/TempDir.h"
#include "tests/reading/MemoryMeter.h"
#include "tests/sim/Kalvo1Meter.h"
#include "tests/sim/Kalvo2Meter.h"
#include "tests/sim/Kalvo3Meter.h"
#include "tests/sim/KrnMeters.h"
#include "tests/sim/Ork714Sim.h"
#include "tests/sim/SimLink.h"

namespace {

enum class Op { Current, Days };

struct Case {
    const char* name;
    int deviceType;
    Op op;
    std::function<std::unique_ptr<sim::Device>()> device;
    // Data chunks from the channel that the meter gets, the line going with
    // the last of them; 0: the line goes once the first row has arrived.
    int chunks;
    bool overTcp;       // also read over TCP (the ОРК714 is not)
    const char* error;  // the box, which is also the last status
};

// More status texts than any reading on a gone line needs: a reader that
// spins posts as many as it can until it is stopped here.
constexpr int kStatusLimit = 500;

template <class Meter>
std::function<std::unique_ptr<sim::Device>()> Make(std::function<void(Meter&)> fill)
{
    return [fill] {
        auto m = std::make_unique<Meter>();
        fill(*m);
        return std::unique_ptr<sim::Device>(std::move(m));
    };
}

const Case kCases[] = {
    {"Кальво-1 current values, after a printout", 1000, Op::Current,
     Make<sim::Kalvo1Meter>([](sim::Kalvo1Meter& m) { m.SetPeriodMs(15000); }), 0, true, "Нет ответа от ТИС"},
    {"Кальво-1 days, when 'G' has been sent", 1000, Op::Days,
     Make<sim::Kalvo1Meter>([](sim::Kalvo1Meter& m) { m.SetPeriodMs(15000); }), 1, true, "Нет ответа от ТИС"},
    {"КРН-01 current values", 8000, Op::Current, Make<sim::KrnMeter>([](sim::KrnMeter& m) { sim::FillKrn01(m); }), 0,
     true, "Нет ответа от ТИС"},
    {"КРН-01И days, at the third request", 5000, Op::Days,
     Make<sim::KrnMeter>([](sim::KrnMeter& m) { sim::FillKrn01i(m); }), 3, true, "Нет ответа от ТИС"},
    {"Кальво-2 days, in the object table", 2000, Op::Days,
     Make<sim::Kalvo2Meter>([](sim::Kalvo2Meter& m) { sim::FillKalvo2(m.Memory()); }), 12, true,
     "ТИС не отвечает"},
    {"Кальво-3 days, at the fourth request", 3000, Op::Days,
     Make<sim::Kalvo3Meter>([](sim::Kalvo3Meter& m) { sim::FillKalvo3(m); }), 4, true, "Нет ответа от ТИС"},
    {"ОРК714 days", 4000, Op::Days, Make<sim::Ork714Sim>([](sim::Ork714Sim& m) { sim::FillOrk714Demo(m); }), 2,
     false, "Нет данных"},
};

class DeadLine : public ::testing::TestWithParam<bool> {
protected:
    bool OverTcp() const { return GetParam(); }

    void Run(const Case& c)
    {
        SCOPED_TRACE(c.name);
        testutil::TempDir dir;
        ASSERT_FALSE(dir.Path().empty());
        g_strAppFolder = dir.Path() + "/";
        ASSERT_TRUE(LinkOrk714Driver(g_strAppFolder));
        SessionFixture f;
        f.ui.m_depthAnswer = 10;
        f.ui.TakeRowsFrom(f.exchange.get());
        std::atomic<int> statuses{0};
        f.ui.onPost = [&](const UiMessage& m) {
            if (m.nMessage == WM_STATUS_TEXT && ++statuses > kStatusLimit)
                f.stop.store(1);
        };
        std::unique_ptr<sim::Device> meter = c.device();
        std::unique_ptr<sim::PtyServer> pty;
        std::unique_ptr<sim::TcpServer> tcp;
        TisRequest& r = f.session.m_Request;
        if (OverTcp()) {
            tcp = std::make_unique<sim::TcpServer>(*meter);
            ASSERT_TRUE(tcp->Ok());
            std::strcpy(r.Port.Net.szHost, "127.0.0.1");
            r.Port.Net.nTcpPort = tcp->Port();
            if (c.chunks > 0)
                tcp->ResetOnNextData(c.chunks);
        } else {
            pty = std::make_unique<sim::PtyServer>(*meter);
            ASSERT_TRUE(pty->Ok());
            pty->PointComPort(14);
            r.Port.nComPort = 14;
            if (c.chunks > 0)
                pty->HangUpOnNextData(c.chunks);
        }
        r.nTisId = 17000;
        r.Port.nBaudRate = 9600;
        r.Port.nByteSize = 8;
        r.Port.nStopBits = 1;
        std::strcpy(r.Port.szPhone, "0");
        r.nNetAddress = 1;
        r.nDeviceType = c.deviceType;
        g_nCurDeviceType = c.deviceType;

        std::atomic<bool> ended{false};
        std::thread worker([&] {
            if (c.op == Op::Current)
                f.session.ReadCurrent();
            else
                f.session.ReadDays();
            ended = true;
        });
        if (c.chunks == 0) {
            // The line goes once the meter has been heard.
            EXPECT_TRUE(f.ui.WaitFor([](const FakeUi& u) { return !u.Rows().empty(); }));
            if (tcp)
                tcp->Reset();
            else
                pty->HangUp();
        }
        // A bound on waiting, not a measurement: the readings end within
        // seconds of protocol time once the line has gone.
        const bool endedInTime = f.ui.WaitFor([&](const FakeUi&) { return ended.load(); }, 60000);
        f.stop.store(1);
        worker.join();
        EXPECT_TRUE(endedInTime);
        // The far end did go (it says so just after it has closed the line,
        // so a reading may have ended on it a moment before).
        EXPECT_TRUE(f.ui.WaitFor([&](const FakeUi&) { return pty ? pty->HungUp() : tcp->HasReset(); }));

        EXPECT_LE(statuses.load(), kStatusLimit);
        EXPECT_EQ(f.session.m_bError.load(), 1);
        ASSERT_FALSE(f.ui.Boxes().empty());
        EXPECT_EQ(plat::Cp1251ToUtf8(f.ui.Boxes().back()), c.error);
        ASSERT_FALSE(f.ui.Statuses().empty());
        EXPECT_EQ(plat::Cp1251ToUtf8(f.ui.Statuses().back()), c.error);
        f.session.m_Channel.Close();
        g_strAppFolder.clear();
    }

    plat::ScaledClock clock{50};
    plat::ScopedClock scoped{clock};
};

TEST_P(DeadLine, EveryReaderEndsWithAnErrorBoxAndNoneSpins)
{
    for (const Case& c : kCases)
        if (c.overTcp || !OverTcp())
            Run(c);
}

INSTANTIATE_TEST_SUITE_P(Lines, DeadLine, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "TcpConnectionReset" : "PseudoTerminalHangUp";
                         });

}  // namespace
