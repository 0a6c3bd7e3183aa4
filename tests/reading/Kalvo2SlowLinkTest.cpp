// A Кальво-2 meter behind a TCP-to-serial converter on a slow link (mobile
// data: every chunk of bytes held for a second or more each way) reads as on
// a serial line, and a readiness handshake that runs out of time over such a
// link leaves no answer behind for the next exchange.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reading/Kalvo2Reader.h"
#include "tests/reading/MemoryMeter.h"
#include "tests/sim/Kalvo2Meter.h"
#include "tests/sim/SlowLink.h"

namespace {

using Answer = sim::Kalvo2Meter::Answer;

// Protocol time runs this much faster than real time: over the slow link a
// reading spends most of its time waiting for the link, and the simulators
// look at the link every few real milliseconds, which must stay well inside
// a receive time-out of the channel (7 s of protocol time).
constexpr int kSerialFactor = 50;
constexpr int kSlowLinkFactor = 400;
// The line is a serial one (a pseudo-terminal), not the slow link.
constexpr int kSerialLine = -1;

struct Outcome {
    std::vector<ReportRecord> days;
    std::vector<ReportRecord> totals;
    std::vector<std::string> boxes;  // UTF-8
    std::string lastStatus;          // UTF-8
    int error = 0;
    std::size_t blocks = 0;  // block requests the meter saw
    int handshakes = 0;      // readiness asks the meter saw
};

std::vector<std::string> Utf8(const std::vector<std::string>& texts)
{
    std::vector<std::string> out;
    for (const std::string& t : texts)
        out.push_back(plat::Cp1251ToUtf8(t));
    return out;
}

// The day reading and then the totals reading of a Кальво-2 meter through
// the session, as the workstation runs them: on a serial line, or over TCP
// to a converter whose link holds every chunk `holdMs` each way.
Outcome ReadDaysAndTotals(int holdMs)
{
    plat::ScaledClock clock(holdMs == kSerialLine ? kSerialFactor : kSlowLinkFactor);
    plat::ScopedClock scoped(clock);
    SessionFixture f;
    f.ui.TakeRowsFrom(f.exchange.get());
    sim::Kalvo2Meter meter;
    sim::Kalvo2Fill fill;
    fill.days = 3;
    sim::FillKalvo2(meter.Memory(), fill);
    sim::SlowLink link(meter, std::max(holdMs, 0));
    std::unique_ptr<sim::PtyServer> pty;
    std::unique_ptr<sim::TcpServer> converter;
    TisRequest& r = f.session.m_Request;
    r.nTisId = 17000;
    r.nDeviceType = 2032;
    std::strcpy(r.Port.szPhone, "0");
    if (holdMs == kSerialLine) {
        pty = std::make_unique<sim::PtyServer>(meter);
        EXPECT_TRUE(pty->Ok());
        pty->PointComPort(9);
        r.Port.nComPort = 9;
        r.Port.nBaudRate = 9600;
        r.Port.nByteSize = 8;
        r.Port.nStopBits = 1;
    } else {
        converter = std::make_unique<sim::TcpServer>(link);
        EXPECT_TRUE(converter->Ok());
        std::strcpy(r.Port.Net.szHost, "127.0.0.1");
        r.Port.Net.nTcpPort = converter->Port();
    }

    Outcome out;
    f.session.ReadDays();
    const auto archive = f.ui.Messages(WM_ARCHIVE_RECORDS);
    if (!archive.empty())
        out.days = archive.back().rows;
    f.session.ReadTotals();
    out.totals = f.ui.Rows();
    out.boxes = Utf8(f.ui.Boxes());
    const auto statuses = f.ui.Statuses();
    out.lastStatus = statuses.empty() ? "" : plat::Cp1251ToUtf8(statuses.back());
    out.error = f.session.m_bError.load();
    out.blocks = meter.Blocks().size();
    out.handshakes = meter.Handshakes();
    return out;
}

void ExpectSameRows(const std::vector<ReportRecord>& got, const std::vector<ReportRecord>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(ReportRecord)), 0) << "row " << i;
}

// A converter whose link holds every chunk 1.5 s or 2.5 s each way answers
// 3 s or 5 s after each request, within the line's own receive time: each
// readiness ask waits for its answer, so every handshake takes one ask and
// every block is asked for once, as on the serial line, and the rows are
// those of the serial line.
class Kalvo2SlowLink : public ::testing::TestWithParam<int> {};

TEST_P(Kalvo2SlowLink, DaysAndTotalsReadAsOnASerialLine)
{
    const Outcome serial = ReadDaysAndTotals(kSerialLine);
    ASSERT_EQ(serial.days.size(), 3u);
    ASSERT_EQ(serial.totals.size(), 1u);
    ASSERT_TRUE(serial.boxes.empty()) << serial.boxes[0];

    const Outcome slow = ReadDaysAndTotals(GetParam());
    EXPECT_EQ(slow.boxes, std::vector<std::string>{});
    EXPECT_EQ(slow.error, 0);
    EXPECT_EQ(slow.lastStatus, "Готово");
    ExpectSameRows(slow.days, serial.days);
    ExpectSameRows(slow.totals, serial.totals);
    // One handshake before each block and one as each reading starts.
    EXPECT_EQ(slow.blocks, serial.blocks);
    EXPECT_EQ(slow.handshakes, static_cast<int>(slow.blocks) + 2);
}

INSTANTIATE_TEST_SUITE_P(HeldEachWay, Kalvo2SlowLink, ::testing::Values(1500, 2500),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "ms";
                         });

// A meter behind a link that holds every chunk 2 s each way stays silent to
// the first asks and then answers, 4 s after each ask. 14 or 15 silent asks,
// each waiting its two receives of 7 s, fill the handshake's time (90 x
// 2.4 s) up to its last 17 s or 3 s: the ask after them either gets its
// whole wait and its answer, or is not made. Either way the next exchange (a
// block read without a handshake) gets its own bytes, where an ask cut short
// at the end of the handshake would leave its answer to land in front of the
// block. The clock runs slower than in the readings above, so that the asks
// keep close to their protocol time and the last one comes near the end.
TEST(Kalvo2SlowHandshake, RunningOutOfTimeLeavesNoAnswerBehind)
{
    plat::ScaledClock clock(200);
    plat::ScopedClock scoped(clock);
    SessionFixture f;
    sim::Kalvo2Meter meter;
    sim::FillKalvo2(meter.Memory());
    sim::SlowLink link(meter, 2000);
    sim::TcpServer converter(link);
    ASSERT_TRUE(converter.Ok());
    PortSettings tcp{};
    tcp.Net.Clear();
    std::strcpy(tcp.Net.szHost, "127.0.0.1");
    tcp.Net.nTcpPort = converter.Port();
    ASSERT_EQ(f.session.m_Channel.Open(tcp), 1);
    auto* reader = static_cast<CKalvo2Reader*>(f.session.m_pKalvo2Reader.get());
    reader->m_bUseAsts128 = 0;
    reader->m_bUseDelay128 = 0;

    for (int silent : {14, 15}) {
        SCOPED_TRACE("silent for " + std::to_string(silent) + " asks");
        f.ui.Clear();
        meter.ClearLog();
        meter.NotReadyFor(silent, Answer::Silent);
        if (reader->WaitReady()) {
            EXPECT_EQ(meter.Handshakes(), silent + 1);
            EXPECT_TRUE(f.ui.Boxes().empty());
        } else {
            EXPECT_LE(meter.Handshakes(), silent);
            EXPECT_EQ(Utf8(f.ui.Boxes()), std::vector<std::string>{"ТИС не отвечает"});
        }
        std::uint8_t block[128];
        ASSERT_EQ(reader->ReadBlock(block, 0x2000, 5), 1);
        EXPECT_EQ(meter.Blocks().size(), 1u);
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(block[i], meter.Memory().Get(5, 0x2000 + i)) << i;
    }
    f.session.m_Channel.Close();
}

}  // namespace
