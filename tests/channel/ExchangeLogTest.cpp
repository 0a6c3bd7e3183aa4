// The exchange log's exact bytes.

#include <gtest/gtest.h>

#include "channel/RegisterPort.h"
#include "platform/Clock.h"
#include "tests/channel/ChannelTestSupport.h"
#include "tests/platform/TempDir.h"
#include "tests/sim/RegisterMeter.h"
#include "tests/sim/SimLink.h"

using chtest::ComSettings;
using chtest::TcpSettings;

namespace {

class ExchangeLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.Path().empty());
        path = dir / "dump_comport";
        ASSERT_TRUE(OpenExchangeLog(path));
    }
    void TearDown() override
    {
        // Switched off before the file is closed, so that nothing is logged to a closed stream;
        // the flag is global and would carry over to the next test.
        g_bExchangeLog = false;
        CloseExchangeLog();
    }
    std::string Log()
    {
        // The stream is buffered; without the flush the file could lack the newest bytes.
        g_dumpComPort.flush();
        return testutil::ReadFile(path);
    }

    plat::ScaledClock clock{100};
    plat::ScopedClock useClock{clock};
    testutil::TempDir dir;
    std::string path;
};

TEST_F(ExchangeLog, SerialRegisterReadAndChunkMarks)
{
    sim::RegisterMeter meter(sim::RegisterMeter::Bit7::Set);
    meter.SetRegisters(1, 129, {0x000A, 0x1234});
    sim::PtyServer pty(meter);
    pty.PointComPort(49);
    CRegisterPort port;
    ASSERT_EQ(port.Open(ComSettings(49)), 1);

    unsigned char out[4];
    ASSERT_EQ(port.ReadRegisters(1, 129, 2, out), 1);
    EXPECT_EQ(Log(), "");  // off: the file exists and stays empty

    g_bExchangeLog = true;
    ASSERT_EQ(port.ReadRegisters(1, 129, 2, out), 1);
    const std::string reply = sim::RegisterMeter::BuildAnswer(1, {0x000A, 0x1234});
    // Register 129 is 0081 and the count 0002; the bytes 01 03 00 81 00 02 add up to 87 hex, and
    // the two's complement 79 ends the request.
    EXPECT_EQ(Log(), "---> : :01030081000279\r\n<<--" + reply);

    // Asking for more than arrives: one mark per line read after the first
    // that delivered bytes.
    meter.SetAnswerBit7(true);
    // Request and answer both carry bit 7 now, yet the log shows the same plain characters as
    // before.
    const std::string request = chtest::WithBit7(CRegisterPort::FormatRequest(1, 129, 2));
    EXPECT_EQ(port.Write(request.data(), static_cast<int>(request.size())), 20);
    unsigned char buf[40];
    // The answer is a colon, 16 hex digits and CR LF, 19 characters, so a read of 25 comes back
    // short.
    EXPECT_EQ(port.Read(buf, 25), 19);
    EXPECT_EQ(Log(), "---> : :01030081000279\r\n<<--" + reply + "---> : :01030081000279\r\n$$$<<--" + reply);
}

TEST_F(ExchangeLog, TcpMarksEveryReceive)
{
    sim::ScriptedPeer peer;
    sim::TcpServer server(peer);
    CComPort port;
    ASSERT_EQ(port.Open(TcpSettings(server.Port())), 1);
    port.SetTimeouts(0);
    g_bExchangeLog = true;
    const unsigned char cmd[] = {'A', 'T', 0xC1, '\r'};
    EXPECT_EQ(port.Write(cmd, 4), 4);
    peer.Push("\r\nOK\r\n");
    unsigned char buf[256];
    EXPECT_EQ(port.Read(buf, 256), 6);
    // 0xC1 without bit 7 is 0x41, an A, which is how the log has it.
    EXPECT_EQ(Log(), "--->AT\x41\r$<<--\r\nOK\r\n");
    g_bExchangeLog = false;
    // Turning the log off stops the recording, not the sending.
    EXPECT_EQ(port.WriteByte('x'), 1);
    EXPECT_EQ(Log(), "--->AT\x41\r$<<--\r\nOK\r\n");
}

}  // namespace
