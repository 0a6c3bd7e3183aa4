// The serial line and the channel over a pseudo-terminal: settings, the
// time-out rules, exclusive open, restore at close, wake and line control.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "channel/ComPort.h"
#include "platform/Clock.h"
#include "platform/SerialLine.h"
#include "platform/WakeEvent.h"
#include "tests/channel/ChannelTestSupport.h"
#include "tests/sim/SimLink.h"

using chtest::Bytes;
using chtest::ComSettings;

namespace {

// Connects COM42 to a pseudo-terminal whose far end sends what the test pushes. There is no scaled
// clock here: a test runs in real time unless it installs its own.
class SerialFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Ok());
        server.PointComPort(kCom);
    }
    // Reads the settings through the port's own handle, so the port must be open; a closed one has
    // handle -1 and tcgetattr would fail.
    termios LineOf(const CComPort& port)
    {
        termios t{};
        EXPECT_EQ(tcgetattr(port.GetHandle(), &t), 0);
        return t;
    }

    // Waits (in real time, bounded) until the simulated meter has seen `bytes`.
    bool ReceivedBecomes(const std::string& bytes)
    {
        // Waits for the length and then compares the content, so wrong bytes of the right number
        // fail without using up the limit of about 5 s. The sleep avoids the plat clock because
        // callers may have sped it up.
        for (int i = 0; i < 5000 && server.Received().size() < bytes.size(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return server.Received() == bytes;
    }

    static constexpr int kCom = 42;
    sim::ScriptedPeer peer;
    sim::PtyServer server{peer};
};

// Bad values fall back one by one instead of failing the whole set. Sizes 5, 6 and 9 become 8, a
// lower-case parity letter becomes N, and stop bits 0 and 3 become 1. Only the low byte of the
// parity counts: 0x100 | 'E' is still E.
TEST(LineParams, InvalidSettingsNeverFail)
{
    struct Case {
        int baud, byteSize, parity, stopBits;
        int expectBaud, expectBits;
        char expectParity;
        int expectStop;
    } cases[] = {
        {0, 8, 'N', 1, 9600, 8, 'N', 1},        {115200, 8, 'E', 1, 115200, 8, 'E', 1},
        {56000, 7, 'O', 2, 56000, 7, 'O', 2},   {300, 5, 'e', 3, 300, 8, 'N', 1},
        {12345, 9, 'X', 0, 9600, 8, 'N', 1},    {600, 6, 0x100 | 'E', 2, 600, 8, 'E', 2},
    };
    for (const Case& c : cases) {
        PortSettings s = ComSettings(1, c.baud);
        s.nByteSize = c.byteSize;
        s.nParity = c.parity;
        s.nStopBits = c.stopBits;
        const plat::SerialParams p = CComPort::LineParamsFor(s);
        EXPECT_EQ(p.baud, c.expectBaud) << c.baud;
        EXPECT_EQ(p.dataBits, c.expectBits) << c.byteSize;
        EXPECT_EQ(p.parity, c.expectParity) << c.parity;
        EXPECT_EQ(p.stopBits, c.expectStop) << c.stopBits;
    }
}

// What a pseudo-terminal can show of the settings (the kernel keeps it at
// eight data bits without parity; the mapping above covers those).
TEST_F(SerialFixture, OpenAppliesSettingsInRawMode)
{
    // The last row asks for 3 stop bits, which falls back to 1, so CSTOPB must be clear.
    struct Case {
        int baud, byteSize, parity, stopBits;
        tcflag_t expectCflag;  // among CSTOPB
    } cases[] = {
        {0, 8, 'N', 1, 0},
        {300, 7, 'E', 2, CSTOPB},
        {2400, 9, 'e', 3, 0},
    };
    for (const Case& c : cases) {
        CComPort port;
        PortSettings s = ComSettings(kCom, c.baud);
        s.nByteSize = c.byteSize;
        s.nParity = c.parity;
        s.nStopBits = c.stopBits;
        ASSERT_EQ(port.Open(s), 1) << port.GetLastErrorText();
        const termios t = LineOf(port);
        SCOPED_TRACE(c.baud);
        EXPECT_EQ(t.c_cflag & CSTOPB, c.expectCflag);
        // CLOCAL makes the line ignore carrier, so a cable without modem signals still works;
        // without CREAD nothing would be received.
        EXPECT_TRUE(t.c_cflag & CLOCAL);
        EXPECT_TRUE(t.c_cflag & CREAD);
        EXPECT_FALSE(t.c_cflag & CRTSCTS);
        // ICANON would hold input back until a line end, ECHO would send the meter's bytes back to
        // it, and ISIG would turn some byte values into signals.
        EXPECT_FALSE(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
        // Any of these would alter the data: CR and LF swapped or dropped, XON and XOFF bytes
        // swallowed, or bit 7 stripped.
        EXPECT_FALSE(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP));
        EXPECT_FALSE(t.c_oflag & OPOST);
        EXPECT_EQ(port.GetPortName(), "COM42");
    }
}

TEST_F(SerialFixture, SpeedIsWhatTheChannelAskedFor)
{
    for (int baud : {0, 300, 56000, 57600, 115200, 4711}) {
        CComPort port;
        ASSERT_EQ(port.Open(ComSettings(kCom, baud)), 1);
        termios t = LineOf(port);
        // Zero and the unlisted 4711 both fall back to 9600.
        const int expect = (baud == 0 || baud == 4711) ? 9600 : baud;
        if (expect == 56000) {
            // No termios constant: the line carries the rate itself.
            EXPECT_EQ(t.c_cflag & CBAUD, static_cast<tcflag_t>(0010000));  // BOTHER
        } else {
            // Pairs each plain rate with its termios code, since the two need not be the same
            // number. A standard rate added to the loop above needs a row here, or its speed goes
            // unchecked.
            const speed_t codes[][2] = {{300, B300}, {9600, B9600}, {57600, B57600}, {115200, B115200}};
            for (const auto& code : codes) {
                if (code[0] == static_cast<speed_t>(expect)) {
                    EXPECT_EQ(cfgetospeed(&t), code[1]) << baud;
                }
            }
        }
    }
}

TEST_F(SerialFixture, CustomRateIsCarriedByTheLine)
{
    plat::SerialLine line;
    ASSERT_TRUE(line.Open(server.SlavePath(), nullptr));
    ASSERT_TRUE(line.Configure({56000, 8, 'N', 1}));
    EXPECT_EQ(line.CurrentBaud(), 56000);
    // Going back to a standard rate must also clear the custom one; otherwise CurrentBaud would
    // still say 56000.
    ASSERT_TRUE(line.Configure({19200, 8, 'N', 1}));
    EXPECT_EQ(line.CurrentBaud(), 19200);
}

// The open is exclusive even between two ports of one process. The refused port keeps no handle,
// and its failure does not stick: the same object opens once the first has closed.
TEST_F(SerialFixture, BusyPortFailsWithAClearTextAndFreesAtClose)
{
    CComPort first, second;
    ASSERT_EQ(first.Open(ComSettings(kCom)), 1);
    EXPECT_EQ(second.Open(ComSettings(kCom)), 0);
    EXPECT_NE(second.GetLastErrorText().find("busy"), std::string::npos) << second.GetLastErrorText();
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.GetHandle(), -1);
    first.Close();
    EXPECT_EQ(second.Open(ComSettings(kCom)), 1);
}

TEST_F(SerialFixture, MissingDeviceFailsAndStaysStopped)
{
    sim::SetComPath(43, "/nonexistent/tty");
    CComPort port;
    EXPECT_EQ(port.Open(ComSettings(43)), 0);
    EXPECT_FALSE(port.GetLastErrorText().empty());
    EXPECT_FALSE(port.IsOpen());
    // A port that failed to open counts as stopped, so a caller that ignores the result writes
    // nothing and gets 0.
    EXPECT_TRUE(port.IsStopped());
    unsigned char b = 'x';
    EXPECT_EQ(port.Write(&b, 1), 0);
}

TEST_F(SerialFixture, CloseRestoresTheSettingsFoundAtOpen)
{
    // Opened before the port and kept until the end, so the settings can be set beforehand and
    // read back after the channel has let go.
    const int fd = open(server.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(fd, &before), 0);
    // These values differ from what the channel sets (raw mode, 115200), so a missing restore
    // would show in the comparisons below.
    before.c_lflag |= ICANON | ECHO;
    before.c_iflag |= ICRNL;
    cfsetospeed(&before, B1200);
    cfsetispeed(&before, B1200);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &before), 0);
    {
        // The inner block ends the port's life without a Close call, so the destructor has to do
        // the restoring.
        CComPort port;
        ASSERT_EQ(port.Open(ComSettings(kCom, 115200)), 1);
        EXPECT_FALSE(LineOf(port).c_lflag & ICANON);
    }
    termios after{};
    ASSERT_EQ(tcgetattr(fd, &after), 0);
    close(fd);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetospeed(&after), B1200);
}

TEST_F(SerialFixture, SetTimeoutsProgramsVminVtimeForPlainBlockingReads)
{
    CComPort port;
    ASSERT_EQ(port.Open(ComSettings(kCom)), 1);
    EXPECT_EQ(port.SetTimeouts(5), 1);
    const termios t = LineOf(port);
    // With VMIN 0 a read returns on the first byte or after VTIME, here half a second, with 0.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 5);  // (500 + 10) / 100 tenths
    // With O_NONBLOCK set, read would return at once with an error and VTIME would have no effect.
    EXPECT_FALSE(fcntl(port.GetHandle(), F_GETFL) & O_NONBLOCK);
    // A plain blocking read() on the handle ends by itself and gets a byte.
    peer.Push("Q");
    char c = 0;
    ssize_t r = 0;
    // The byte comes from another thread and may be late, so up to five half-second reads are
    // allowed.
    for (int i = 0; i < 5 && r == 0; ++i)
        r = read(port.GetHandle(), &c, 1);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 'Q');
    EXPECT_EQ(read(port.GetHandle(), &c, 1), 0);  // silence: VTIME ends it
}

// Real time, once: the inter-byte gap ends a read that has bytes, the total
// time-out ends one that has none; neither is an error.
TEST_F(SerialFixture, ReadEndsByIntervalOrTotalInRealTime)
{
    plat::SerialLine line;
    ASSERT_TRUE(line.Open(server.SlavePath(), nullptr));
    // The first three values are the gap between bytes, the time per byte asked for and the fixed
    // part. Here the total is 10 x 0 + 5000 ms, far above the 100 ms gap, so the elapsed time
    // tells which one ended the read.
    ASSERT_TRUE(line.SetTimeouts({100, 0, 5000, 0, 500}));
    peer.Push("abc");
    unsigned char buf[10];
    auto start = plat::NowMs();
    EXPECT_EQ(line.Read(buf, 10), 3);
    auto took = plat::NowMs() - start;
    EXPECT_GE(took, 100);
    EXPECT_LT(took, 5000);  // the gap, not the total, ended it
    EXPECT_EQ(Bytes(buf, 3), "abc");

    ASSERT_TRUE(line.SetTimeouts({100, 10, 200, 0, 500}));
    start = plat::NowMs();
    // The gap is measured only after a first byte, so with silence the total alone counts.
    EXPECT_EQ(line.Read(buf, 10), 0);
    EXPECT_GE(plat::NowMs() - start, 300);  // 10 x 10 + 200
}

TEST_F(SerialFixture, ChannelReadOfTenWithSixArrivingMakesFourCalls)
{
    plat::ScaledClock clock(50);
    plat::ScopedClock use(clock);
    CComPort port;
    ASSERT_EQ(port.Open(ComSettings(kCom)), 1);
    port.SetTimeouts(0);
    peer.Push("\x01\x02\r\n\x05\x86");
    // All six bytes must be waiting before the timing starts, or their arrival would blur the
    // count of calls. The further 100 ms covers the trip through the pseudo-terminal.
    while (!peer.Idle())
        plat::SleepMs(10);
    plat::SleepMs(100);
    unsigned char buf[10];
    const auto start = plat::NowMs();
    EXPECT_EQ(port.Read(buf, 10), 6);
    // First call: 6 bytes, then the 250 ms gap; three more calls of
    // 10 x 4 + 500 ms each. CR LF does not end a serial read.
    EXPECT_GE(plat::NowMs() - start, 250 + 3 * 540);
    EXPECT_EQ(Bytes(buf, 6), "\x01\x02\r\n\x05\x86");  // as received, bit 7 kept
}

TEST_F(SerialFixture, WritesGoOutUnmaskedAndAbortStopsEverything)
{
    plat::ScaledClock clock(50);
    plat::ScopedClock use(clock);
    CComPort port;
    ASSERT_EQ(port.Open(ComSettings(kCom)), 1);
    port.SetTimeouts(0);
    // 0xBA has bit 7 set, so masking would show as 0x3A. A serial line sends the bytes as given.
    const unsigned char data[] = {0xBA, 0x31};
    EXPECT_EQ(port.Write(data, 2), 2);
    EXPECT_EQ(port.WriteByte(0xC1), 1);
    EXPECT_TRUE(ReceivedBecomes("\xBA\x31\xC1")) << server.Received();

    // After Abort every transfer and line call returns 0 without reaching the line. The stop lasts
    // until the next Open, which is checked at the end.
    port.Abort();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Write(data, 2), 0);
    EXPECT_EQ(port.WriteByte(0x31), 0);
    unsigned char b;
    EXPECT_EQ(port.ReadByte(&b), 0);
    EXPECT_EQ(port.SetDTR(1), 0);
    EXPECT_EQ(server.Received(), "\xBA\x31\xC1");  // nothing more went out
    ASSERT_EQ(port.Open(ComSettings(kCom)), 1);
    EXPECT_EQ(port.Write(data, 1), 1);
}

TEST_F(SerialFixture, AbortFromAnotherThreadEndsAWaitAtOnce)
{
    plat::SerialLine line;
    plat::WakeEvent wake;
    line.SetWakeFd(wake.Fd());
    ASSERT_TRUE(line.Open(server.SlavePath(), nullptr));
    // With no gap set and a total of two minutes, only the wake signal can end the read early. It
    // then returns 0, the same as a time-out, not an error.
    ASSERT_TRUE(line.SetTimeouts({0, 0, 120000, 0, 500}));
    std::thread ui([&] {
        plat::SleepMs(100);
        wake.Signal();
    });
    unsigned char buf[4];
    const auto start = plat::NowMs();
    EXPECT_EQ(line.Read(buf, 4), 0);
    ui.join();
    EXPECT_LT(plat::NowMs() - start, 120000);
}

TEST_F(SerialFixture, ChannelAbortEndsARunningRead)
{
    CComPort port;
    ASSERT_EQ(port.Open(ComSettings(kCom)), 1);
    port.SetTimeouts(0);
    std::thread ui([&] {
        plat::SleepMs(50);
        // Abort is called while Read is running in the main thread. It has to end the current wait
        // and also keep the remaining calls from starting.
        port.Abort();
    });
    // One call waits 200 x 10 + 500 = 2500 ms, so finishing below that shows that not even the
    // first ran to its end.
    std::vector<unsigned char> buf(200);  // four calls would take 4 x 2.5 s
    const auto start = plat::NowMs();
    EXPECT_EQ(port.Read(buf.data(), 200), 0);
    ui.join();
    EXPECT_LT(plat::NowMs() - start, 2500);
}

// A quiet line and one whose far end has hung up: the quiet one waits out
// its time-outs and says nothing; the gone one says so on every read until
// the channel is opened again.
TEST_F(SerialFixture, ALineThatHungUpIsToldFromAQuietOne)
{
    plat::ScaledClock clock(50);
    plat::ScopedClock use(clock);
    CComPort port;
    ASSERT_EQ(port.Open(ComSettings(kCom)), 1);
    port.SetTimeouts(0);
    unsigned char b = 0;
    unsigned char buf[8];
    EXPECT_EQ(port.ReadByte(&b), 0);
    EXPECT_EQ(port.Read(buf, 8), 0);
    EXPECT_FALSE(port.IsLineGone());

    server.HangUp();
    while (!server.HungUp())
        plat::SleepMs(10);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(port.ReadByte(&b), -1) << i;
        EXPECT_TRUE(port.IsLineGone());
        EXPECT_EQ(port.Read(buf, 8), 0) << i;
        EXPECT_EQ(port.ReadExact(buf, 8), 0) << i;
    }
    EXPECT_TRUE(port.IsOpen());  // still held until closed

    // Another line: the channel runs afresh.
    sim::ScriptedPeer other;
    sim::PtyServer second(other);
    second.PointComPort(kCom);
    ASSERT_EQ(port.Open(ComSettings(kCom)), 1);
    EXPECT_FALSE(port.IsLineGone());
    port.SetTimeouts(0);
    EXPECT_EQ(port.ReadByte(&b), 0);
    EXPECT_FALSE(port.IsLineGone());
}

TEST_F(SerialFixture, LineControlAndPurgeFollowTheLine)
{
    CComPort port;
    EXPECT_EQ(port.SetDTR(1), 0);  // nothing open
    ASSERT_EQ(port.Open(ComSettings(kCom)), 1);
    // A pseudo-terminal has no modem lines: the refusal must come back as 0,
    // never as success.
    EXPECT_EQ(port.SetDTR(1), 0);
    port.SetRTS(1);
    // Purge drops what has arrived and not been read.
    peer.Push("stale");
    // PurgeRx can drop only what has already arrived. Without this wait, late bytes would be read
    // afterwards and the check would fail.
    while (!peer.Idle())
        plat::SleepMs(5);
    plat::SleepMs(50);
    port.PurgeRx();
    port.SetTimeouts(0);
    unsigned char b;
    EXPECT_EQ(port.ReadByte(&b), 0);
}

}  // namespace
