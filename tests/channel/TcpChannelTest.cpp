// The channel over TCP loopback: connect rules, the CR LF end of text
// reads, masking, reconnect-and-resend through a converter, abort, idle.

#include <thread>

#include <gtest/gtest.h>

#include "channel/RegisterPort.h"
#include "platform/Clock.h"
#include "tests/channel/ChannelTestSupport.h"
#include "tests/sim/RegisterMeter.h"
#include "tests/sim/SimLink.h"

using chtest::Bytes;
using chtest::ComSettings;
using chtest::TcpSettings;

namespace {

TEST(SocketHelpers, PortAndAddressTexts)
{
    EXPECT_EQ(GetPortNumber("4001"), 4001);
    // A text that is not a number is looked up as a service name. Zero stands for failure, so the
    // text "0" cannot be told from an unknown name.
    EXPECT_EQ(GetPortNumber("telnet"), 23);
    EXPECT_EQ(GetPortNumber("no-such-service-here"), 0);
    EXPECT_EQ(GetPortNumber("0"), 0);
    EXPECT_EQ(GetPortNumber(nullptr), 0);
    // Addresses are in host order, first part in the highest byte. 0xFFFFFFFF also marks a
    // failure, so it means either that or the address 255.255.255.255.
    EXPECT_EQ(GetIPAddress("127.0.0.1"), 0x7F000001u);
    EXPECT_EQ(GetIPAddress("255.255.255.255"), 0xFFFFFFFFu);
    EXPECT_EQ(GetIPAddress(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(GetIPAddress("localhost"), 0x7F000001u);
    char small[2];
    EXPECT_FALSE(GetLocalHostName(nullptr, 10));
    // A buffer too small for the name is a failure, not a shortened name.
    EXPECT_FALSE(GetLocalHostName(small, sizeof(small)));
    char name[260];
    EXPECT_TRUE(GetLocalHostName(name, sizeof(name)));
}

// Runs a scripted peer behind a loopback server, 100 times faster than real time. The second clock
// value is the starting wall time, which the idle test moves by hand.
class TcpFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Ok()); }

    plat::ScaledClock clock{100, 1700000000};
    plat::ScopedClock useClock{clock};
    sim::ScriptedPeer peer;
    sim::TcpServer server{peer};
};

TEST_F(TcpFixture, ConnectFailuresLeaveNoSocket)
{
    CSocketChannel s;
    const std::string port = std::to_string(server.Port());
    EXPECT_FALSE(s.Connect("127.0.0.1", "0"));
    EXPECT_FALSE(s.IsOpen());
    EXPECT_FALSE(s.Connect("127.0.0.1", "no-such-service-here"));
    EXPECT_FALSE(s.IsOpen());
    EXPECT_FALSE(s.Connect("", port.c_str()));
    EXPECT_FALSE(s.IsOpen());
    ASSERT_TRUE(s.Connect("127.0.0.1", port.c_str()));
    EXPECT_TRUE(s.IsConnected());
    // A second Connect is refused while a socket is held, and the refusal must not harm the
    // existing connection.
    EXPECT_FALSE(s.Connect("127.0.0.1", port.c_str()));  // keeps the one it has
    EXPECT_TRUE(s.IsConnected());
    // Connect can return before the server has accepted the connection, so the count may still be
    // 0. The limit is 50 s of scaled time, half a second real.
    for (int i = 0; i < 500 && server.Connections() == 0; ++i)
        plat::SleepMs(100);
    plat::SleepMs(100);
    EXPECT_EQ(server.Connections(), 1);  // the refused second connect made none
}

TEST_F(TcpFixture, ReceiveTimesOutThenSeesThePeerClose)
{
    CSocketChannel s;
    ASSERT_TRUE(s.Connect("127.0.0.1", std::to_string(server.Port()).c_str()));
    char buf[8];
    // Receive tells silence from a closed link: 0 for a time-out, -1 once the peer has closed.
    EXPECT_EQ(s.Receive(buf, 8, 100), 0);
    // Waits for the server to accept, so that Drop has a connection to close.
    while (server.Connections() == 0)
        plat::SleepMs(10);
    server.Drop();
    EXPECT_EQ(s.Receive(buf, 8, 60000), -1);
    EXPECT_TRUE(s.IsOpen());  // the socket stays until closed
}

TEST_F(TcpFixture, OpenClosesAComLineAndBack)
{
    sim::ScriptedPeer linePeer;
    sim::PtyServer pty(linePeer);
    pty.PointComPort(44);
    CComPort port;
    ASSERT_EQ(port.Open(ComSettings(44)), 1);
    EXPECT_FALSE(port.IsTcp());
    ASSERT_EQ(port.Open(TcpSettings(server.Port())), 1);
    EXPECT_TRUE(port.IsTcp());
    EXPECT_EQ(port.GetHandle(), -1);
    EXPECT_EQ(port.GetPortName(), "IP_COM");
    // Opens are exclusive, so a second port getting COM44 proves that the switch to TCP released
    // it. It must close before the first port can go back.
    CComPort other;
    EXPECT_EQ(other.Open(ComSettings(44)), 1);  // the line was let go
    other.Close();
    ASSERT_EQ(port.Open(ComSettings(44)), 1);
    EXPECT_FALSE(port.IsTcp());
    EXPECT_EQ(port.Reconnect(), 0);  // not TCP any more
}

// A failed Open also gives up the good link made before it, and Reconnect then has no target left
// to return to.
TEST_F(TcpFixture, FailedOpenForgetsHostAndPort)
{
    CComPort port;
    PortSettings s = TcpSettings(server.Port());
    ASSERT_EQ(port.Open(s), 1);
    s.Net.nTcpPort = 1;  // nothing listens there
    EXPECT_EQ(port.Open(s), 0);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.IsTcp());
    EXPECT_EQ(port.Reconnect(), 0);
}

TEST_F(TcpFixture, TextReadEndsAtCrLfOnlyAfterMoreThanFourBytes)
{
    CComPort port;
    ASSERT_EQ(port.Open(TcpSettings(server.Port())), 1);
    port.SetTimeouts(0);
    unsigned char buf[256];

    // The leading CR LF does not end the read, because only two bytes are in by then. The closing
    // one does, at six bytes.
    peer.Push("\r\nOK\r\n");
    auto start = plat::NowMs();
    EXPECT_EQ(port.Read(buf, 256), 6);
    EXPECT_LT(plat::NowMs() - start, 7000);  // before the first receive time-out

    // The same ending at exactly four bytes is not enough, so the read has to run out its empty
    // receives of 7000 ms each.
    peer.Push("OK\r\n");
    start = plat::NowMs();
    EXPECT_EQ(port.Read(buf, 256), 4);
    EXPECT_GE(plat::NowMs() - start, 4 * 7000);  // four empty receives in a row

    start = plat::NowMs();
    EXPECT_EQ(port.Read(buf, 256), 0);
    EXPECT_GE(plat::NowMs() - start, 2 * 7000);  // nothing at all: two
    // The upper limit lies below four receives and leaves 5000 ms, 50 ms real, for a loaded
    // machine.
    EXPECT_LT(plat::NowMs() - start, 3 * 7000 + 5000);
}

// A quiet connection and one the converter has reset: the quiet one waits
// out its time-outs and says nothing; the reset one says so on every read
// and write until a reconnect or the next open succeeds.
TEST_F(TcpFixture, AConnectionThatWasResetIsToldFromAQuietOne)
{
    CComPort port;
    ASSERT_EQ(port.Open(TcpSettings(server.Port())), 1);
    port.SetTimeouts(0);
    unsigned char b = 0;
    unsigned char buf[8];
    EXPECT_EQ(port.ReadByte(&b), 0);
    EXPECT_FALSE(port.IsLineGone());
    while (server.Connections() == 0)
        plat::SleepMs(10);

    server.Reset();
    EXPECT_EQ(port.ReadByte(&b), -1);
    EXPECT_TRUE(port.IsLineGone());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(port.Read(buf, 8), 0) << i;
        EXPECT_EQ(port.ReadExact(buf, 8), 0) << i;
        EXPECT_EQ(port.ReadByte(&b), -1) << i;
        EXPECT_TRUE(port.IsLineGone());
    }

    // A converter that is back takes a new connection.
    sim::ScriptedPeer again;
    sim::TcpServer back(again);
    ASSERT_TRUE(back.Ok());
    ASSERT_EQ(port.Open(TcpSettings(back.Port())), 1);
    EXPECT_FALSE(port.IsLineGone());
    port.SetTimeouts(0);
    again.Push("x");
    EXPECT_EQ(port.ReadByte(&b), 1);
    EXPECT_EQ(b, 'x');
    EXPECT_FALSE(port.IsLineGone());
}

TEST_F(TcpFixture, BinaryReadIgnoresCrLf)
{
    CComPort port;
    ASSERT_EQ(port.Open(TcpSettings(server.Port())), 1);
    port.SetTimeouts(0);
    unsigned char buf[10];
    peer.Push("\x10\x11\r\n\x12");
    // The rest comes 2 s later, well inside one 7 s receive, so ReadExact has to keep waiting past
    // the CR LF.
    peer.Push("\x13\x14\x15", 2000);
    EXPECT_EQ(port.ReadExact(buf, 8), 8);
    EXPECT_EQ(Bytes(buf, 8), "\x10\x11\r\n\x12\x13\x14\x15");
    peer.Push("\x10\x11\r\n\x12\r\n");
    peer.Push("\x13", 2000);
    // The first CR LF completes only four bytes and is passed over; the second completes seven and
    // ends the read before 0x13 arrives.
    EXPECT_EQ(port.Read(buf, 8), 7);  // the text read stops at CR LF
}

// A wait that the caller bounds as a whole (the Кальво-2 readiness
// handshake): each receive of a read still waits as the line's rule gives,
// so an answer 3 s late comes in; the deadline cuts a read only where it
// comes first, and a read begun past it takes nothing, leaving what comes
// for the next read. A read has time for its whole wait when two receives
// fit before the deadline (7 s each, or 1500 ms + 20 ms per byte when more).
// A serial line keeps its own time-outs: the deadline does not count there.
TEST_F(TcpFixture, ADeadlineBoundsAWholeWaitNotEachReceive)
{
    CComPort port;
    ASSERT_EQ(port.Open(TcpSettings(server.Port())), 1);
    port.SetTimeouts(0);
    unsigned char buf[8];
    peer.Push("0123\x17", 3000);
    EXPECT_EQ(port.ReadExactBefore(buf, 5, plat::NowMs() + 216000), 5);
    EXPECT_EQ(Bytes(buf, 5), "0123\x17");

    peer.Push("abcde", 3000);
    EXPECT_EQ(port.ReadExactBefore(buf, 5, plat::NowMs() + 1000), 0);
    while (!peer.Idle())
        plat::SleepMs(100);
    EXPECT_EQ(port.ReadExactBefore(buf, 5, plat::NowMs() - 1), 0);
    EXPECT_EQ(port.ReadExact(buf, 5), 5);
    EXPECT_EQ(Bytes(buf, 5), "abcde");
    EXPECT_FALSE(port.IsLineGone());

    EXPECT_TRUE(port.HasTimeToRead(5, plat::NowMs() + 2 * 7000 + 2000));
    EXPECT_FALSE(port.HasTimeToRead(5, plat::NowMs() + 2 * 7000 - 2000));
    EXPECT_FALSE(port.HasTimeToRead(500, plat::NowMs() + 2 * 7000 + 2000));  // 2 x 11500 ms
    EXPECT_TRUE(port.HasTimeToRead(500, plat::NowMs() + 2 * 11500 + 2000));

    sim::ScriptedPeer linePeer;
    sim::PtyServer pty(linePeer);
    ASSERT_TRUE(pty.Ok());
    pty.PointComPort(45);
    ASSERT_EQ(port.Open(ComSettings(45)), 1);
    port.SetTimeouts(0);
    EXPECT_TRUE(port.HasTimeToRead(5, plat::NowMs() - 1));
    linePeer.Push("0123\x17", 300);
    EXPECT_EQ(port.ReadExactBefore(buf, 5, plat::NowMs() - 1), 5);
    EXPECT_EQ(Bytes(buf, 5), "0123\x17");
    port.Close();
}

// A block write over TCP clears bit 7, turning 0xBA into 0x3A, unless Set8Bit is on. The setting
// can be changed on an open port and does not touch WriteByte.
TEST_F(TcpFixture, WriteMasksToSevenBitsUnlessEightBitMode)
{
    CComPort port;
    ASSERT_EQ(port.Open(TcpSettings(server.Port())), 1);
    port.SetTimeouts(0);
    const unsigned char b = 0xBA;
    EXPECT_EQ(port.Write(&b, 1), 1);
    port.Set8Bit(1);
    EXPECT_EQ(port.Write(&b, 1), 1);
    EXPECT_EQ(port.WriteByte(0xBA), 1);  // single bytes are never masked
    port.Set8Bit(0);
    EXPECT_EQ(port.WriteByte(0xBA), 1);
    for (int i = 0; i < 100 && server.Received().size() < 4; ++i)
        plat::SleepMs(20);
    EXPECT_EQ(server.Received(), "\x3A\xBA\xBA\xBA");
}

TEST_F(TcpFixture, AbortEndsAWaitingReadAndStopsTransfers)
{
    CComPort port;
    ASSERT_EQ(port.Open(TcpSettings(server.Port())), 1);
    port.SetTimeouts(0);
    std::thread ui([&] {
        // One second is well inside the first 7 s receive, so Abort meets a read that is still
        // waiting.
        plat::SleepMs(1000);
        port.Abort();
    });
    unsigned char buf[16];
    EXPECT_EQ(port.Read(buf, 16), 0);
    ui.join();
    EXPECT_EQ(port.Write(buf, 4), 0);
    // Reconnect must refuse after Abort, or a retry could bring back a link the user has stopped.
    // Only Open lifts the stop.
    EXPECT_EQ(port.Reconnect(), 0);
    EXPECT_FALSE(port.IsOpen());
    plat::SleepMs(200);
    EXPECT_EQ(server.Received(), "");
    ASSERT_EQ(port.Open(TcpSettings(server.Port())), 1);
    EXPECT_EQ(port.Write(buf, 4), 4);
}

TEST_F(TcpFixture, IdleTooLongOnlyForAnOpenTcpLink)
{
    CComPort port;
    ASSERT_EQ(port.Open(TcpSettings(server.Port())), 1);
    EXPECT_EQ(port.IsIdleTooLong(), 0);
    // The limit is more than 300 s since the last activity: exactly 300 is still fine, 301 is too
    // long.
    clock.SetWall(1700000000 + 300);
    EXPECT_EQ(port.IsIdleTooLong(), 0);
    clock.SetWall(1700000000 + 301);
    EXPECT_EQ(port.IsIdleTooLong(), 1);
    port.Touch();
    EXPECT_EQ(port.IsIdleTooLong(), 0);
    // This is 699 s after Touch, far past the limit, so the 0 below comes from the link being
    // closed.
    clock.SetWall(1700000000 + 1000);
    port.Abort();
    EXPECT_EQ(port.IsIdleTooLong(), 0);

    sim::ScriptedPeer linePeer;
    sim::PtyServer pty(linePeer);
    pty.PointComPort(45);
    CComPort com;
    ASSERT_EQ(com.Open(ComSettings(45)), 1);
    // A COM line is never reported as idle, however long it stays quiet.
    clock.SetWall(1700000000 + 100000);
    EXPECT_EQ(com.IsIdleTooLong(), 0);
}

// Puts a register port in front of a TCP converter with a meter behind it, already open when each
// test starts.
class ConverterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(converter.Ok());
        meter.SetRegisters(1, 129, {0x000A, 0x1234});
        ASSERT_EQ(port.Open(TcpSettings(converter.Port())), 1);
    }

    plat::ScaledClock clock{100};
    plat::ScopedClock useClock{clock};
    sim::RegisterMeter meter{sim::RegisterMeter::Bit7::Clear};  // the link carries 7 bits
    sim::TcpServer converter{meter};
    CRegisterPort port;
};

TEST_F(ConverterFixture, ReadsRegistersThroughTheConverter)
{
    unsigned char out[4];
    ASSERT_EQ(port.ReadRegisters(1, 129, 2, out), 1);
    // The same golden request as on the serial line, but with bit 7 clear, because block writes
    // over TCP are masked.
    EXPECT_EQ(converter.Received(), " : :01030081000279\r\n");
    EXPECT_EQ(out[3], 0x34);
    EXPECT_EQ(converter.Connections(), 1);
}

// The link is cut as the first request arrives, before the meter sees it. The port reconnects and
// sends again, so there are two connections but only one request at the meter.
TEST_F(ConverterFixture, DroppedLinkIsReconnectedAndTheRequestSentOnce)
{
    converter.DropOnNextData(1);
    unsigned char out[4] = {};
    ASSERT_EQ(port.ReadRegisters(1, 129, 2, out), 1);
    EXPECT_EQ(out[1], 0x0A);
    EXPECT_EQ(converter.Connections(), 2);
    EXPECT_EQ(meter.RequestCount(), 1u);
    EXPECT_TRUE(port.IsOpen());
}

TEST_F(ConverterFixture, WrongLengthTriesOneReconnectOnly)
{
    // Five short answers are more than the port should use up, so a count of exactly 2 shows that
    // it gives up after one reconnect and one resend. A serial line does not resend at all.
    meter.AnswerShort(5);
    unsigned char out[4];
    EXPECT_EQ(port.ReadRegisters(1, 129, 2, out), 0);
    EXPECT_EQ(meter.RequestCount(), 2u);
    EXPECT_EQ(converter.Connections(), 2);
    // Cancels the short answers left over, so the next read meets a healthy meter.
    meter.AnswerShort(0);
    EXPECT_EQ(port.ReadRegisters(1, 129, 2, out), 1);
}

}  // namespace
