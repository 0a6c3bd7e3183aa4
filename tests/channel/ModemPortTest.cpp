// Modem control against the simulated Hayes modem and a meter behind it,
// the answer table, and the direct-line bypass.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "channel/ModemPort.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "tests/channel/ChannelTestSupport.h"
#include "tests/sim/HayesModem.h"
#include "tests/sim/RegisterMeter.h"
#include "tests/sim/SimLink.h"

using chtest::ComSettings;
using chtest::TcpSettings;

namespace {

// What a modem with extended result codes reports for a call that connects.
constexpr const char* kExtended =
    "\r\nCARRIER 9600\r\n\r\nPROTOCOL: LAPM\r\n\r\nCOMPRESSION: V42BIS\r\n\r\nCONNECT 9600\r\n";

// Builds on the plain COM settings, so baud and framing are the same as in the serial tests. Both
// strings must fit their fixed arrays in PortSettings, terminator included.
PortSettings ModemSettings(int com, const char* phone, const char* init)
{
    PortSettings s = ComSettings(com);
    std::strcpy(s.szPhone, phone);
    std::strcpy(s.szModemInit, init);
    return s;
}

TEST(ModemAnswers, ClassificationTable)
{
    plat::ScaledClock clock(100);
    plat::ScopedClock use(clock);
    sim::ScriptedPeer peer;
    sim::PtyServer pty(peer);
    pty.PointComPort(46);
    // The line error has two columns because asking for the result text can change it. After ERROR
    // it is 0 once the answer is read and 1 once the text is fetched; after RING it goes the other
    // way, from 1 to 0.
    struct Case {
        const char* answer;
        int code, lineErrorAfterRead, lineErrorAfterText;
        const char* text;  // UTF-8; empty: the unknown-answer text
    } cases[] = {
        {"\r\nOK\r\n", 1, 0, 0, "OK"},
        {"\r\nNO CARRIER\r\n", 2, 1, 1, "Нет несущей"},
        {"\r\nCONNECT 9600\r\n", 3, 0, 0, "Успешное соединение"},
        {"\r\nCARRIER 2400\r\n", 3, 0, 0, "Успешное соединение"},
        {"\r\nNO DIALTONE\r\n", 4, 1, 1, "Нет сигнала от АТС"},
        {"\r\nBUSY\r\n", 5, 1, 1, "Номер занят"},
        {"\r\nERROR\r\n", 6, 0, 1, "Ошибка модема"},
        {"\r\nNO ANSWER\r\n", 7, 1, 1, "Нет ответа"},
        {"\r\nRING\r\n", 0, 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        CModemPort modem;
        // The flag is a global that outlives any one port, and Init sets it to 1 for a direct
        // line. Each round uses Open alone, so it starts from a known 0 here.
        g_bModemBypass = 0;
        ASSERT_EQ(modem.Open(ModemSettings(46, "123", "")), 1);
        peer.Push(c.answer);
        // A result of 1 says only that something was received. Even BUSY or an unknown RING
        // returns 1; the meaning is in GetResult.
        ASSERT_EQ(modem.ReadAnswer(), 1);
        EXPECT_EQ(modem.GetResult(), c.code);
        EXPECT_EQ(modem.GetLineError(), c.lineErrorAfterRead);
        // An unknown answer is quoted raw after the prefix, with its CR LF pairs still in place.
        const std::string expect = *c.text ? plat::Cp(c.text) : plat::Cp("Неопознанный ответ модема: ") + c.answer;
        EXPECT_EQ(modem.GetResultText(), expect);
        // Must come after GetResultText, whose side effect it checks; the earlier check must come
        // before it.
        EXPECT_EQ(modem.GetLineError(), c.lineErrorAfterText);
        EXPECT_EQ(modem.IsConnected(), c.code == 3 ? 1 : 0);
    }
    // Once connected, whatever arrives keeps the connection flag.
    CModemPort modem;
    ASSERT_EQ(modem.Open(ModemSettings(46, "123", "")), 1);
    peer.Push("\r\nCONNECT\r\n");
    ASSERT_EQ(modem.ReadAnswer(), 1);
    // On a fresh port this text would give code 2 and line error 1. After CONNECT the same bytes
    // count as data from the far end, so neither the flag nor the error moves.
    peer.Push("\r\nNO CARRIER\r\n");
    ASSERT_EQ(modem.ReadAnswer(), 1);
    EXPECT_EQ(modem.IsConnected(), 1);
    EXPECT_EQ(modem.GetLineError(), 0);
    // No answer at all.
    EXPECT_EQ(modem.ReadAnswer(), 0);
    // Silence raises the line error even on a connected port, unlike unexpected text.
    EXPECT_EQ(modem.GetLineError(), 1);
}

// Which lines end an answer, and when an answer holds a call's progress
// but not yet its result.
TEST(ModemAnswers, FinalResultLines)
{
    struct Case {
        const char* bytes;
        bool final, inProgress;
    } cases[] = {
        {"\r\nOK\r\n", true, false},
        {"ATE0Q0\r\r\nOK\r\n", true, false},  // echoed command before the result
        {"\r\nCONNECT\r\n", true, false},
        {"\r\nCONNECT 9600\r\n", true, false},
        {"\r\nCONNECT 9600/ARQ\r\n", true, false},
        {"\r\nNO CARRIER\r\n", true, false},
        {"\r\nBUSY\r\n", true, false},
        {"\r\nNO DIALTONE\r\n", true, false},
        {"\r\nNO ANSWER\r\n", true, false},
        {"\r\nERROR\r\n", true, false},
        {"\r\nCARRIER 9600\r\n", false, true},
        {"\r\nPROTOCOL: LAPM\r\n", false, true},
        {"\r\nCOMPRESSION: V42BIS\r\n", false, true},
        {"\r\nCARRIER 9600\r\n\r\nCONNECT 96", false, true},  // CONNECT not complete yet
        {"\r\nCARRIER 9600\r\n\r\nNO CARRIER\r\n", true, false},
        {kExtended, true, false},
        {"\r\nRING\r\n", false, false},
        {"\r\nOK", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes);
        const int n = static_cast<int>(std::strlen(c.bytes));
        EXPECT_EQ(CModemPort::HasResultLine(bytes, n), c.final);
        EXPECT_EQ(CModemPort::IsCallInProgress(bytes, n), c.inProgress);
    }
}

// An answer read ends with the modem's final result line: a byte the modem
// sends later is not part of the answer but waits for the next read. A line
// that is no result (RING, a call's progress) or a result line not yet
// complete reads on.
TEST(ModemAnswers, AnAnswerReadEndsAtItsResultLine)
{
    plat::ScaledClock clock(5);
    plat::ScopedClock use(clock);
    sim::ScriptedPeer peer;
    sim::PtyServer pty(peer);
    pty.PointComPort(49);
    struct Chunk {
        const char* bytes;
        int delayMs;
    };
    struct Case {
        std::vector<Chunk> chunks;
        const char* answer;
        int code;
        const char* next;  // what the next read finds
    } cases[] = {
        {{{"\r\nOK\r\n", 0}, {"late", 2000}}, "\r\nOK\r\n", CModemPort::kOk, "late"},
        {{{"\r\nCONNECT", 0}, {" 9600\r\n", 150}, {"data", 2000}}, "\r\nCONNECT 9600\r\n", CModemPort::kConnect,
         "data"},
        {{{"\r\nRING\r\n", 0}, {"\r\nNO CARRIER\r\n", 150}, {"late", 2000}}, "\r\nRING\r\n\r\nNO CARRIER\r\n",
         CModemPort::kNoCarrier, "late"},
        {{{"\r\nERROR\r\n", 0}, {"\r\nOK\r\n", 2000}}, "\r\nERROR\r\n", CModemPort::kError, "\r\nOK\r\n"},
        // Extended result codes: the progress lines before CONNECT are no
        // result; the answer ends at CONNECT, its code from the whole text.
        {{{"\r\nCARRIER 9600\r\n", 0},
          {"\r\nPROTOCOL: LAPM\r\n", 120},
          {"\r\nCOMPRESSION: V42BIS\r\n", 200},
          {"\r\nCONNECT 9600\r\n", 280},
          {"data", 2000}},
         kExtended, CModemPort::kConnect, "data"},
        {{{kExtended, 0}, {"data", 2000}}, kExtended, CModemPort::kConnect, "data"},
        {{{"\r\nCARRIER 9600\r\n\r\nPROTOCOL: LAPM\r\n", 0}, {"\r\nCONNECT 9600/ARQ\r\n", 100}, {"data", 2000}},
         "\r\nCARRIER 9600\r\n\r\nPROTOCOL: LAPM\r\n\r\nCONNECT 9600/ARQ\r\n", CModemPort::kConnect, "data"},
        // NO CARRIER ends an answer although it holds CARRIER, also after the
        // carrier of a call that fails.
        {{{"\r\nNO CARRIER\r\n", 0}, {"late", 2000}}, "\r\nNO CARRIER\r\n", CModemPort::kNoCarrier, "late"},
        {{{"\r\nCARRIER 2400\r\n", 0}, {"\r\nNO CARRIER\r\n", 150}, {"late", 2000}},
         "\r\nCARRIER 2400\r\n\r\nNO CARRIER\r\n", CModemPort::kNoCarrier, "late"},
        // Lines further apart than the inter-byte time-out, the first after
        // the first line read's own time-out: the line reads run out before
        // CONNECT, and the answer is read on to it.
        {{{"\r\nCARRIER 9600\r\n", 3300},
          {"\r\nPROTOCOL: LAPM\r\n", 3700},
          {"\r\nCOMPRESSION: V42BIS\r\n", 4100},
          {"\r\nCONNECT 9600\r\n", 4500},
          {"data", 7000}},
         kExtended, CModemPort::kConnect, "data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        CModemPort modem;
        g_bModemBypass = 0;
        ASSERT_EQ(modem.Open(ModemSettings(49, "123", "")), 1);
        for (const Chunk& chunk : c.chunks)
            peer.Push(chunk.bytes, chunk.delayMs);
        ASSERT_EQ(modem.ReadAnswer(), 1);
        EXPECT_EQ(modem.m_strAnswer, c.answer);
        EXPECT_EQ(modem.GetResult(), c.code);
        while (!peer.Idle())
            plat::SleepMs(50);
        char rest[32] = {};
        const int n = modem.Read(rest, sizeof rest);
        EXPECT_EQ(std::string(rest, static_cast<std::size_t>(n > 0 ? n : 0)), c.next);
    }
    // Other reads are as they were: a COM read of a block holding a result
    // line ends by count or by its time-outs only.
    CModemPort line;
    ASSERT_EQ(line.Open(ModemSettings(49, "123", "")), 1);
    line.SetTimeouts(0);
    peer.Push("\r\nOK\r\n");
    peer.Push("tail", 400);
    char block[10] = {};
    EXPECT_EQ(line.Read(block, sizeof block), 10);
    EXPECT_EQ(std::string(block, 10), "\r\nOK\r\ntail");
}

// Puts a whole telephone path behind one COM number: port, pseudo-terminal, modem, meter. Members
// are built in the order written and destroyed in reverse, so the pseudo-terminal goes away before
// the modem it serves, and the modem before the meter.
class ModemLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ok());
        pty.PointComPort(kCom);
        meter.SetRegisters(1, 129, {0x000A, 0x1234});
        g_bModemBypass = 0;
    }

    static constexpr int kCom = 47;
    // Time runs 5 times faster; the modem stamps bytes when its thread reads
    // them, so the silence it measures may come out a few real milliseconds
    // short under load (hence the 900 ms floor for a 1000 ms pause, which at
    // this pace leaves 20 real milliseconds for the modem's thread).
    plat::ScaledClock clock{5};
    plat::ScopedClock useClock{clock};
    sim::RegisterMeter meter{sim::RegisterMeter::Bit7::Set};
    sim::HayesModem modem{&meter};
    sim::PtyServer pty{modem};
    CModemPort port;
};

TEST_F(ModemLine, DialReadHangUp)
{
    // The dial takes 3 s of scaled time, so the answer is not there right after Dial returns and
    // has to be polled for.
    modem.SetDialDelayMs(3000);
    ASSERT_EQ(port.Init(ModemSettings(kCom, "8123456", "AT&FX3")), 1);
    EXPECT_EQ(port.GetLineError(), 0);
    EXPECT_EQ(g_bModemBypass.load(), 0);
    EXPECT_EQ(port.Dial(), 1);
    int answered = 0;
    // ReadAnswer gives 0 while nothing has come. Each pause is 200 ms of scaled time, 40 ms real,
    // and 20 rounds bound the wait if the modem never answers.
    for (int i = 0; i < 20 && !answered; ++i) {
        plat::SleepMs(200);
        answered = port.ReadAnswer();
    }
    ASSERT_EQ(answered, 1);
    ASSERT_EQ(port.GetResult(), CModemPort::kConnect);
    EXPECT_EQ(port.IsConnected(), 1);

    unsigned char out[4];
    ASSERT_EQ(port.ReadRegisters(1, 129, 2, out), 1);
    // Registers arrive high byte first: 0x000A and 0x1234 fill out as 00 0A 12 34, so the last
    // byte is 0x34.
    EXPECT_EQ(out[3], 0x34);

    // Escape has to precede HangUp. While connected, a Hayes modem passes bytes through to the far
    // end, and ATH0 would reach the meter as data instead of being obeyed.
    EXPECT_EQ(port.Escape(), 1);
    EXPECT_EQ(port.HangUp(), 1);
    EXPECT_EQ(port.GetResult(), CModemPort::kOk);
    port.Off();
    EXPECT_EQ(port.IsConnected(), 0);
    EXPECT_FALSE(port.IsOpen());

    // Init sends its own ATE0Q0 before the configured string. The register request is absent
    // because it passed in data mode, and the escape is recorded separately.
    const std::vector<std::string> expect = {"ATE0Q0", "AT&FX3", "ATDP8123456", "ATH0"};
    EXPECT_EQ(modem.Commands(), expect);
    const auto escapes = modem.Escapes();
    ASSERT_EQ(escapes.size(), 1u);
    EXPECT_GE(escapes[0].silenceBeforeMs, 900);
    EXPECT_GE(escapes[0].silenceAfterMs, 900);
}

// Shows what the line was told of DTR and RTS (a pseudo-terminal has no
// modem lines to look at).
class LineWatch : public CModemPort {
public:
    bool Dtr() const { return m_hPort.DtrAsked(); }
    bool Rts() const { return m_hPort.RtsAsked(); }
};

// Walks one object through three states: a bare Open keeps both lines low, Init for a dialled
// number raises them, and Off lowers them again. The asked state can still be read after Off.
TEST_F(ModemLine, DtrAndRtsLowAtOpenRaisedForTheModemDroppedByOff)
{
    LineWatch line;
    ASSERT_EQ(line.Open(ComSettings(kCom)), 1);
    EXPECT_FALSE(line.Dtr());
    EXPECT_FALSE(line.Rts());
    line.Close();

    ASSERT_EQ(line.Init(ModemSettings(kCom, "8123", "ATZ")), 1);
    EXPECT_TRUE(line.Dtr());
    EXPECT_TRUE(line.Rts());
    line.Off();
    EXPECT_FALSE(line.Dtr());
    EXPECT_FALSE(line.Rts());

    ASSERT_EQ(line.Init(ModemSettings(kCom, "0", "ATZ")), 1);  // direct line: left low
    EXPECT_FALSE(line.Dtr());
    EXPECT_FALSE(line.Rts());
    line.Off();
}

TEST_F(ModemLine, BusyAndSilentModem)
{
    // Replaces the modem's reply to dial commands, so the number itself does not matter here.
    modem.SetAnswer("ATDP", "\r\nBUSY\r\n");
    ASSERT_EQ(port.Init(ModemSettings(kCom, "123", "ATZ")), 1);
    port.Dial();
    ASSERT_EQ(port.ReadAnswer(), 1);
    EXPECT_EQ(port.GetResult(), CModemPort::kBusy);
    EXPECT_EQ(port.GetResultText(), plat::Cp("Номер занят"));
    EXPECT_EQ(port.GetLineError(), 1);
    EXPECT_EQ(port.IsConnected(), 0);
    port.Off();

    // The port still opens, but Init needs the modem to answer its commands. Without a reply it
    // returns 0 and leaves the line error set.
    modem.SetSilent(true);
    EXPECT_EQ(port.Init(ModemSettings(kCom, "123", "ATZ")), 0);
    EXPECT_EQ(port.GetLineError(), 1);
}

// With these three phone strings every modem step reports success without touching the line.
// ReadAnswer makes up a CONNECT, so callers can run the same sequence for direct and dialled
// stations.
TEST_F(ModemLine, DirectLinesSendNothing)
{
    for (const char* phone : {"0", "", "+7"}) {
        SCOPED_TRACE(phone);
        CModemPort direct;
        ASSERT_EQ(direct.Init(ModemSettings(kCom, phone, "ATZ")), 1);
        EXPECT_EQ(g_bModemBypass.load(), 1);
        EXPECT_EQ(direct.Dial(), 1);
        ASSERT_EQ(direct.ReadAnswer(), 1);
        EXPECT_EQ(direct.GetResult(), CModemPort::kConnect);
        EXPECT_EQ(direct.IsConnected(), 1);
        EXPECT_EQ(direct.GetResultText(), ">>>>BYPASS<<<<");
        EXPECT_EQ(direct.Escape(), 1);
        EXPECT_EQ(direct.HangUp(), 1);
        direct.Off();
    }
    // Gives stray bytes time to cross the pseudo-terminal; checked at once, the empty result would
    // prove little.
    plat::SleepMs(300);
    EXPECT_EQ(pty.Received(), "");
    EXPECT_TRUE(modem.Commands().empty());
}

TEST(ModemOverTcp, ATcpStationIsNeverDialled)
{
    plat::ScaledClock clock(100);
    plat::ScopedClock use(clock);
    sim::ScriptedPeer peer;
    sim::TcpServer converter(peer);
    PortSettings s = TcpSettings(converter.Port());
    std::strcpy(s.szPhone, "8123");
    std::strcpy(s.szModemInit, "ATZ");
    CModemPort port;
    g_bModemBypass = 0;
    ASSERT_EQ(port.Init(s), 1);
    EXPECT_EQ(g_bModemBypass.load(), 1);
    port.Dial();
    // No modem answer is read from a TCP line: what comes from the meter's
    // side, text like a modem's included, is left for the meter exchange.
    peer.Push("\r\nCARRIER 9600\r\n");
    while (!peer.Idle())
        plat::SleepMs(10);
    ASSERT_EQ(port.ReadAnswer(), 1);
    EXPECT_EQ(port.IsConnected(), 1);
    char rest[64] = {};
    const int n = port.Read(rest, sizeof rest);
    EXPECT_EQ(std::string(rest, static_cast<std::size_t>(n > 0 ? n : 0)), "\r\nCARRIER 9600\r\n");
    port.Escape();
    port.HangUp();
    port.Off();
    plat::SleepMs(300);
    EXPECT_EQ(converter.Received(), "");
}

// A failed open is reported twice, by the return value and by the line error, and the error stays
// until ClearLineError is called.
TEST(ModemInit, PortThatCannotOpenLeavesTheLineError)
{
    sim::SetComPath(48, "/nonexistent/tty");
    CModemPort port;
    EXPECT_EQ(port.Init(ModemSettings(48, "123", "ATZ")), 0);
    EXPECT_EQ(port.GetLineError(), 1);
    port.ClearLineError();
    EXPECT_EQ(port.GetLineError(), 0);
}

}  // namespace
