/*
 * Checks how a block of meter registers is requested and how the reply is judged. The first tests
 * call the static frame functions directly, with no port, and fix the exact text, the checksum and
 * the reasons for refusing a reply. The later ones send the same frames through a pseudo-terminal
 * to a simulated meter, which counts requests and can be told to misbehave. Those run on a clock
 * 50 times faster than real time, so time-outs cost little.
 */
#include "channel/RegisterPort.h"

#include <cctype>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "tests/channel/ChannelTestSupport.h"
#include "tests/sim/RegisterMeter.h"
#include "tests/sim/SimLink.h"

using chtest::ComSettings;
using chtest::WithBit7;

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a plain char above 0x7F may be.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(RegisterFrame, RequestGoldenTextAndLrc)
{
    // The LRC is the two's complement of the byte sum. Register 129 is 0x0081, so
    // 01+03+00+81+00+02 = 0x87, and 0x100 - 0x87 = 0x79.
    EXPECT_EQ(CRegisterPort::RequestLrc(1, 129, 2), 0x79);
    EXPECT_EQ(CRegisterPort::FormatRequest(1, 129, 2), " : :010300810002" "79\r\n");
    // These are the largest values accepted for address, register and count. Their sum is 0x33D;
    // only the low byte 0x3D counts, which makes the LRC 0xC3.
    EXPECT_EQ(CRegisterPort::FormatRequest(255, 65535, 61), " : :FF03FFFF003D" + sim::Hex2(CRegisterPort::RequestLrc(255, 65535, 61)) + "\r\n");
    // The length is the same for every request: 4 lead-in characters, 12 hex digits, 2 for the LRC
    // and CR LF.
    EXPECT_EQ(CRegisterPort::FormatRequest(255, 65535, 61).size(), 20u);
}

// Both characters must be hex digits. A strtol-style parser would take " 1", "+1" and "-1", so
// these guard against swapping one in. The failure value -1 lies outside 0..255 and cannot be
// mistaken for a byte.
TEST(RegisterFrame, HexByteIsStrict)
{
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"00", 0}, {"7f", 0x7F}, {"A0", 0xA0}, {"FF", 255}, {"0G", -1}, {"G0", -1},
                 {" 1", -1}, {"1", -1}, {"", -1}, {"-1", -1}, {"+1", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CRegisterPort::HexByte(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(CRegisterPort::HexByte(nullptr), -1);
}

TEST(RegisterFrame, ReplyChecks)
{
    // The sum 01+03+04+00+0A+12+34 is 0x58, so the LRC is 0xA8.
    const std::string good = ":01030400" "0A1234" + sim::Hex2((0 - (1 + 3 + 4 + 0x00 + 0x0A + 0x12 + 0x34)) & 0xFF) + "\r\n";
    ASSERT_EQ(good, sim::RegisterMeter::BuildAnswer(1, {0x000A, 0x1234}));
    // A reply is 11 characters plus 4 for each register: the colon, address, function, byte count,
    // LRC and CR LF, then the data. Two registers give 19.
    ASSERT_EQ(good.size(), 19u);
    // Overwrites in place and keeps the length at 19, so a changed reply cannot fail merely for
    // its size.
    auto replace = [&](size_t at, const std::string& with) {
        std::string s = good;
        s.replace(at, with.size(), with);
        return s;
    };
    // The offsets are 0 for the colon, 1 address, 3 function, 5 byte count, 7 data and 15 LRC. The
    // wrong-address reply is built for meter 2 with its own LRC, so only the address can refuse
    // it.
    struct Case {
        const char* what;
        std::string reply;
        int result;
    } cases[] = {
        {"valid", good, 1},
        {"18 characters", good.substr(0, 18), 0},
        {"20 characters", good + "\n", 0},
        {"wrong start", replace(0, ";"), 0},
        {"wrong address", sim::RegisterMeter::BuildAnswer(2, {0x000A, 0x1234}), 0},
        {"wrong function", replace(3, "04"), 0},
        {"wrong byte count", replace(5, "05"), 0},
        {"wrong LRC", replace(15, good[15] == '0' ? "1" : "0"), 0},
        {"non-hex data digit", replace(8, "G"), 0},
        {"lower-case digits", Lower(good), 1},
        {"space inside a pair", replace(7, " 0"), 0},
        {"exception reply", sim::RegisterMeter::BuildException(1, 3, 2), 0},
    };
    for (const Case& c : cases) {
        unsigned char out[4] = {};
        EXPECT_EQ(CRegisterPort::DecodeReply(reinterpret_cast<const unsigned char*>(c.reply.data()),
                                             static_cast<int>(c.reply.size()), 1, 2, out),
                  c.result)
            << c.what;
    }
    unsigned char out[4] = {};
    ASSERT_EQ(CRegisterPort::DecodeReply(reinterpret_cast<const unsigned char*>(good.data()), 19, 1, 2, out), 1);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0x0A);
    EXPECT_EQ(out[2], 0x12);
    EXPECT_EQ(out[3], 0x34);
    // A bad LRC still leaves the decoded data behind.
    const std::string badLrc = replace(15, good[15] == '0' ? "1" : "0");
    unsigned char kept[4] = {};
    EXPECT_EQ(CRegisterPort::DecodeReply(reinterpret_cast<const unsigned char*>(badLrc.data()), 19, 1, 2, kept), 0);
    // The data is stored before the LRC is judged, so a caller must go by the return value and not
    // by what the buffer holds.
    EXPECT_EQ(kept[3], 0x34);
}

class RegisterOverSerial : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Ok());
        server.PointComPort(kCom);
        meter.SetRegisters(1, 129, {0x000A, 0x1234});
        // 61 registers is the most one request may ask for, and 0xBEEF has two different bytes, so
        // a swapped pair would show.
        meter.SetRegisters(7, 0, std::vector<std::uint16_t>(61, 0xBEEF));
        ASSERT_EQ(port.Open(ComSettings(kCom)), 1) << port.GetLastErrorText();
    }

    static constexpr int kCom = 41;
    plat::ScaledClock clock{50};
    plat::ScopedClock useClock{clock};
    sim::RegisterMeter meter{sim::RegisterMeter::Bit7::Set};
    sim::PtyServer server{meter};
    CRegisterPort port;
};

TEST_F(RegisterOverSerial, SendsTheGoldenBytesAndDecodesTheAnswer)
{
    unsigned char out[4] = {};
    ASSERT_EQ(port.ReadRegisters(1, 129, 2, out), 1);
    // On a serial line each byte goes out with bit 7 set: the leading space 0x20 becomes 0xA0.
    EXPECT_EQ(server.Received(), WithBit7(" : :01030081000279\r\n"));
    EXPECT_EQ(static_cast<unsigned char>(server.Received()[0]), 0xA0);
    const unsigned char expect[4] = {0x00, 0x0A, 0x12, 0x34};
    EXPECT_EQ(0, std::memcmp(out, expect, 4));
    ASSERT_EQ(meter.RequestCount(), 1u);
    EXPECT_TRUE(meter.Requests()[0].bit7Ok);
    EXPECT_TRUE(meter.Requests()[0].lrcOk);

    // 61 registers of two bytes make 122, so the last register lands at 120 and 121.
    std::vector<unsigned char> big(122);
    EXPECT_EQ(port.ReadRegisters(7, 0, 61, big.data()), 1);
    EXPECT_EQ(big[120], 0xBE);
    EXPECT_EQ(big[121], 0xEF);
}

// Each fault is armed for one request, so a hidden retry would meet a healthy meter and return 1.
// The zeros and the count of 4 together show there is none.
TEST_F(RegisterOverSerial, FaultsFailWithoutRetry)
{
    unsigned char out[4];
    meter.StaySilent(1);
    EXPECT_EQ(port.ReadRegisters(1, 129, 2, out), 0);
    meter.AnswerShort(1);
    EXPECT_EQ(port.ReadRegisters(1, 129, 2, out), 0);
    meter.CorruptLrc(1);
    EXPECT_EQ(port.ReadRegisters(1, 129, 2, out), 0);
    meter.AnswerException(1);
    EXPECT_EQ(port.ReadRegisters(1, 129, 2, out), 0);
    EXPECT_EQ(meter.RequestCount(), 4u);  // one request each: a serial line is not retried here
    // Reply digits that arrive with bit 7 set must decode like plain ones.
    meter.SetAnswerBit7(true);
    EXPECT_EQ(port.ReadRegisters(1, 129, 2, out), 1);
    EXPECT_EQ(out[3], 0x34);
    EXPECT_EQ(port.ReadRegisters(9, 129, 2, out), 0);  // no meter at address 9
    EXPECT_TRUE(port.IsOpen());
}

TEST_F(RegisterOverSerial, OutOfRangeArgumentsNeverReachTheLine)
{
    // Only the first byte is 0x55; it serves as a marker that refused calls leave the buffer
    // alone.
    unsigned char out[200] = {0x55};
    // Accepted ranges are 1 to 61 for the count, 0 to 255 for the address and 0 to 65535 for the
    // register. Each call here breaks one rule.
    EXPECT_EQ(port.ReadRegisters(1, 0, 0, out), 0);
    EXPECT_EQ(port.ReadRegisters(1, 0, 62, out), 0);
    EXPECT_EQ(port.ReadRegisters(256, 0, 1, out), 0);
    EXPECT_EQ(port.ReadRegisters(-1, 0, 1, out), 0);
    EXPECT_EQ(port.ReadRegisters(1, 65536, 1, out), 0);
    EXPECT_EQ(port.ReadRegisters(1, 0, 1, nullptr), 0);
    EXPECT_EQ(out[0], 0x55);
    plat::SleepMs(200);
    EXPECT_EQ(server.Received(), "");
}

}  // namespace
