// The Кальво-2 block protocol against the simulated meter on a
// pseudo-terminal: request bytes, the readiness handshake, block reads and
// their retries, fast-mode bank transfers and their drains, the
// whole-memory read, the options, the object table and the identification.

#include <fstream>

#include "reading/Kalvo2Images.h"
#include "tests/reading/Kalvo2Fixture.h"

namespace {

using Answer = sim::Kalvo2Meter::Answer;

// Received() accumulates over the whole case, so each check skips what earlier requests sent: 6
// bytes for the first, 6 + 5 = 11 before "Z2", 13 before "G3".
TEST_F(Kalvo2Line, GoldenRequestBytes)
{
    std::uint8_t block[128];
    ASSERT_EQ(reader->ReadBlock(block, 0x2000, 5), 1);
    // The address goes out as four bytes of one hex digit each, high digit first, then the bank:
    // 0x2000 in bank 5 is 2, 0, 0, 0, 5. The explicit length 6 keeps the zero bytes in the string.
    EXPECT_EQ(pty->Received(), std::string("*\x02\x00\x00\x00\x05", 6));
    EXPECT_EQ(std::vector<std::uint8_t>(block, block + 128), MeterBytes(5, 0x2000, 128));

    // With this option off the leading '*' is dropped and the request is five bytes long.
    reader->m_bUseAsts128 = 0;
    ASSERT_EQ(reader->ReadBlock(block, 0xABCD, 7), 1);
    EXPECT_EQ(pty->Received().substr(6), std::string("\x0A\x0B\x0C\x0D\x07", 5));

    // Sized for the 32 kB read; the 16 kB read fills the first half, so the comparison after it
    // stops at 16384.
    std::vector<std::uint8_t> bank(32768);
    ASSERT_EQ(reader->ReadBank16k(2, bank.data(), 0, 16), 1);
    EXPECT_EQ(pty->Received().substr(11), "Z2");
    EXPECT_EQ(std::vector<std::uint8_t>(bank.begin(), bank.begin() + 16384), MeterBytes(2, 0x2000, 16384));
    ASSERT_EQ(reader->ReadBank32k(3, bank.data(), 0, 32), 1);
    EXPECT_EQ(pty->Received().substr(13), "G3");
    EXPECT_EQ(bank, MeterBytes(3, 0x8000, 32768));
    EXPECT_TRUE(f.ui.Boxes().empty());
}

// The meter gives k bad answers of the chosen kind and then a good one. WaitReady() must get past
// them without a box or the error flag, which takes at least k + 1 handshakes.
TEST_F(Kalvo2Line, HandshakeAnswersTable)
{
    struct Case {
        Answer how;
        int k;
    } cases[] = {{Answer::Silent, 0}, {Answer::Silent, 4}, {Answer::NotReady, 3}, {Answer::Garbage, 2}};
    for (const Case& c : cases) {
        meter.ClearLog();
        meter.NotReadyFor(c.k, c.how);
        EXPECT_EQ(reader->WaitReady(), 1) << static_cast<int>(c.how) << " x" << c.k;
        EXPECT_GE(meter.Handshakes(), c.k + 1);
    }
    EXPECT_TRUE(f.ui.Boxes().empty());
    EXPECT_EQ(f.session.m_bError.load(), 0);
}

TEST_F(Kalvo2SilentLine, NinetySilentHandshakesAndABlockReadThatGivesUpWithThem)
{
    // Ninety is the whole allowance of WaitReady(): the ninetieth silence ends it, with the same
    // text in a box and in the status line and with the session's error flag set.
    meter.NotReadyFor(90, Answer::Silent);
    EXPECT_EQ(reader->WaitReady(), 0);
    EXPECT_EQ(meter.Handshakes(), 90);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"ТИС не отвечает"}));
    // Status texts are held in code page 1251 and must be converted before they are compared with
    // these UTF-8 literals.
    EXPECT_EQ(plat::Cp1251ToUtf8(f.ui.Statuses().back()), "ТИС не отвечает");
    EXPECT_EQ(f.session.m_bError.load(), 1);

    // Inside a block read the failed handshake ends the read at once.
    meter.ClearLog();
    meter.NotReadyFor(90, Answer::Silent);
    std::uint8_t block[128];
    EXPECT_EQ(reader->ReadBlock(block, 0x2000, 5), 0);
    // A block read has retries of its own, but a failed handshake is not repeated by them: 90
    // handshakes in total, not a multiple, and no block request goes out.
    EXPECT_EQ(meter.Handshakes(), 90);
    EXPECT_TRUE(meter.Blocks().empty());
    EXPECT_EQ(Boxes().size(), 2u);
}

// A meter behind a TCP-to-serial converter that never gets ready (silent,
// or answering "not ready" each time) is given up as on a serial line: the
// same box, within the time the serial line took in this run, with room for
// a loaded machine, and within 300 s of protocol time (not 90 asks of two
// receive time-outs of 7 s each, about six times as long). Over TCP each ask, or the drain after a "not ready",
// waits its two receives of at least 7 s, and the handshake makes only the
// asks whose whole wait fits in the time 90 asks take on a serial line: 15
// at most.
TEST_F(Kalvo2SilentLine, ANeverReadyMeterOverTcpIsGivenUpWithinTheSerialLinesTime)
{
    const Answer kinds[] = {Answer::Silent, Answer::NotReady};
    auto neverReady = [&](Answer how, int leastAsks, int mostAsks) {
        meter.ClearLog();
        meter.NotReadyFor(90, how);
        const std::int64_t start = plat::NowMs();
        EXPECT_EQ(reader->WaitReady(), 0);
        const std::int64_t took = plat::NowMs() - start;
        EXPECT_GE(meter.Handshakes(), leastAsks);
        EXPECT_LE(meter.Handshakes(), mostAsks);
        EXPECT_EQ(Boxes().back(), "ТИС не отвечает");
        EXPECT_EQ(plat::Cp1251ToUtf8(f.ui.Statuses().back()), "ТИС не отвечает");
        return took;
    };
    std::vector<std::int64_t> serial;
    for (Answer how : kinds)
        serial.push_back(neverReady(how, 90, 90));

    f.session.m_Channel.Close();
    pty.reset();
    sim::TcpServer converter(meter);
    ASSERT_TRUE(converter.Ok());
    PortSettings tcp = f.session.m_Request.Port;
    std::strcpy(tcp.Net.szHost, "127.0.0.1");
    tcp.Net.nTcpPort = converter.Port();
    ASSERT_EQ(f.session.m_Channel.Open(tcp), 1);
    // 90 x (200 ms + four line reads of 10 ms x 5 + 500 ms) hold at most
    // this many asks of 200 ms + two receives of 7 s; a loaded machine may
    // fit fewer.
    const int mostOverTcp = 90 * (200 + 4 * (10 * 5 + 500)) / (200 + 2 * 7000);
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(static_cast<int>(kinds[i]));
        const std::int64_t overTcp = neverReady(kinds[i], mostOverTcp - 5, mostOverTcp);
        EXPECT_LE(overTcp, serial[i] + serial[i] / 2) << "serial " << serial[i] << " ms, TCP " << overTcp << " ms";
        EXPECT_LE(overTcp, 300000);
    }
    EXPECT_EQ(Boxes().size(), 2 * std::size(kinds));
    f.session.m_Channel.Close();
}

TEST_F(Kalvo2Line, AMeterThatKeepsSendingIsDrainedOrGivenUp)
{
    // Less than the quiet wait drains: the reading goes on.
    meter.Flood(12000);
    // 12000 bytes are 400 reads of 30 bytes, well under the limit of 1200.
    EXPECT_EQ(reader->WaitQuiet(), 1);
    EXPECT_EQ(plat::Cp1251ToUtf8(f.ui.Statuses().back()), "Готово");
    EXPECT_TRUE(f.ui.Boxes().empty());
    // More than 1200 reads of 30 bytes: given up.
    meter.Flood(40000);
    // 1200 reads of 30 bytes take 36000 bytes, so a flood of 40000 outlasts them.
    EXPECT_EQ(reader->WaitQuiet(), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"ТИС не прекращает посылку данных"}));
    // What is left of the flood would otherwise be taken for an answer to the next handshake.
    // These calls add no box, as the count of two further down shows.
    while (!meter.Idle())
        reader->WaitQuiet();  // let the rest go by
    // A handshake answered by filler drains at most 60 reads.
    meter.Flood(30000);
    // At 30 bytes a read this flood is 1000 reads, which WaitQuiet() would sit out; the
    // handshake's own limit of 60 is what ends it here.
    EXPECT_EQ(reader->WaitReady(), 0);
    EXPECT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes().back(), "ТИС не прекращает посылку данных");
}

TEST_F(Kalvo2Line, BlockSumAndLengthErrorsAreRetriedNinetyTimes)
{
    Quick();
    std::uint8_t block[128];
    // The first attempt and 90 retries make 91 requests. With 90 bad sums the last request
    // succeeds; each failure leaves a status line but no box.
    meter.BadBlockSumFor(90);
    EXPECT_EQ(reader->ReadBlock(block, 0x2000, 5), 1);
    EXPECT_EQ(CountStatus("Ошибка контрольной суммы"), 90);
    EXPECT_TRUE(f.ui.Boxes().empty());
    EXPECT_EQ(meter.Blocks().size(), 91u);

    meter.ShortBlockFor(1);
    EXPECT_EQ(reader->ReadBlock(block, 0x2000, 5), 1);
    EXPECT_EQ(CountStatus("Принято 100 байт вместо 128"), 1);

    // One bad sum more uses up the last retry as well, and only then does the error reach a box
    // and the session's error flag.
    meter.BadBlockSumFor(91);
    EXPECT_EQ(reader->ReadBlock(block, 0x2000, 5), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Ошибка контрольной суммы"}));
    EXPECT_EQ(f.session.m_bError.load(), 1);
}

TEST_F(Kalvo2Line, BlockModeByOptionOrByTelephoneOne)
{
    Quick();
    // With skipping on, empty blocks would not be requested, and the count of 16384 / 128 = 128
    // blocks would depend on the contents of the bank.
    reader->m_bSkipEmpty = 0;
    std::strcpy(f.session.m_Request.Port.szPhone, "1");
    std::vector<std::uint8_t> bank(16384);
    ASSERT_EQ(reader->ReadBank16k(1, bank.data(), 0, 16), 1);
    EXPECT_EQ(meter.FastRequests('Z'), 0);
    EXPECT_EQ(meter.Blocks().size(), 128u);
    EXPECT_EQ(bank, MeterBytes(1, 0x2000, 16384));

    meter.ClearLog();
    // The telephone goes back to "0" so that the option alone is what selects block mode in the
    // second half.
    std::strcpy(f.session.m_Request.Port.szPhone, "0");
    f.session.m_bRead128 = 1;
    std::vector<std::uint8_t> upper(32768);
    ASSERT_EQ(reader->ReadBank32k(2, upper.data(), 0, 32), 1);
    EXPECT_EQ(meter.FastRequests('G'), 0);
    EXPECT_EQ(meter.Blocks().size(), 256u);
    // The last of 256 blocks starts at 0x8000 + 255 * 128 = 0xFF80.
    EXPECT_EQ(meter.Blocks().back().address, 0xFF80);
    EXPECT_EQ(upper, MeterBytes(2, 0x8000, 32768));
    EXPECT_EQ(CountStatus("Чтение данных 32 kB из 32 kB (100%)"), 1);
}

TEST_F(Kalvo2Line, EmptyBlocksOfADayBankAreSkipped)
{
    Quick();
    // Bank 4 holds nothing but blocks 0, 1 and 24.
    sim::Kalvo2Memory& m = meter.Memory();
    m.Fill(4, 0x2000, 0x11, 256);
    m.Fill(4, 0x2000 + 128 * 24, 0x22, 128);
    // Filled with zeros, so that the 0xFF expected in the skipped blocks can only have been put
    // there by the reader.
    std::vector<std::uint8_t> bank(16384, 0);
    ASSERT_EQ(reader->ReadBank16kBy128(4, bank.data(), 0, 16), 1);
    std::vector<int> read;
    for (auto& b : meter.Blocks())
        read.push_back(b.address);
    // An empty block ends a section of the bank. 0x2100 is read, found empty, and the walk jumps
    // to block 24 at 0x2000 + 24 * 128 = 0x2C00; the empty block at 0x2C80 then ends the bank.
    EXPECT_EQ(read, (std::vector<int>{0x2000, 0x2080, 0x2100, 0x2C00, 0x2C80}));
    EXPECT_EQ(bank, MeterBytes(4, 0x2000, 16384));  // the rest stays 0xFF, as in the meter
}

TEST_F(Kalvo2Line, FastTransfersStartAgainAfterAFailedHalfOrPiece)
{
    std::vector<std::uint8_t> bank(32768);
    // The second half's sum is wrong: a new request, both halves again.
    meter.BadFastSumFor(1, 1);
    ASSERT_EQ(reader->ReadBank32k(3, bank.data(), 0, 32), 1);
    EXPECT_EQ(meter.Commands(), "G3G3");
    EXPECT_EQ(bank, MeterBytes(3, 0x8000, 32768));
    EXPECT_EQ(CountStatus("Ошибка контрольной суммы"), 1);

    // A transfer that stops half-way.
    meter.ClearLog();
    meter.StopHalfWayFor(1);
    // The last argument is the total for the progress text, not the size of the transfer: 5 kB of
    // 64 kB is 7.8%, shown as 7%. Data is counted in pieces of 1024 bytes, and the piece that
    // never comes is reported as 0 of 1024.
    ASSERT_EQ(reader->ReadBank16k(0, bank.data(), 0, 64), 1);
    EXPECT_EQ(meter.Commands(), "Z0Z0");
    EXPECT_EQ(CountStatus("Принято 0 байт вместо 1024"), 1);
    EXPECT_GE(CountStatus("Чтение данных 5 kB из 64 kB (7%)"), 1);  // truncated percentage

    // Filler after a bad transfer is drained before the next request.
    meter.ClearLog();
    meter.BadFastSumFor(1);
    // If these bytes were not drained first, they would be read as the start of the second
    // transfer.
    meter.FloodAfterFast(5000);
    ASSERT_EQ(reader->ReadBank16k(1, bank.data(), 0, 16), 1);
    EXPECT_EQ(meter.Commands(), "Z1Z1");
    EXPECT_EQ(std::vector<std::uint8_t>(bank.begin(), bank.begin() + 16384), MeterBytes(1, 0x2000, 16384));
    EXPECT_TRUE(f.ui.Boxes().empty());
}

// Each case sets a fault that outlasts the retries of a fast transfer. The return value must be 0
// and exactly one box must appear, so the boxes are cleared before each fault.
TEST_F(Kalvo2Line, FastTransferFailuresEndAsErrors)
{
    std::vector<std::uint8_t> bank(32768);
    struct Case {
        const char* name;
        std::function<void()> fault;
        const char* box;
    } cases[] = {
        {"five bad sums", [&] { meter.BadFastSumFor(5); }, "Нет ответа от ТИС"},
        {"no echo", [&] { meter.NoEchoFor(20); }, "Нет ответа на запрос"},
        {"endless filler", [&] { meter.BadFastSumFor(1); meter.FloodAfterFast(30000); },
         "ТИС не прекращает посылку данных"},
    };
    for (const Case& c : cases) {
        f.ui.Clear();
        c.fault();
        EXPECT_EQ(reader->ReadBank16k(2, bank.data(), 0, 16), 0) << c.name;
        EXPECT_EQ(Boxes(), (std::vector<std::string>{c.box})) << c.name;
        // Both steps undo what a case leaves behind, filler still on the line and unanswered
        // requests still to come, so that the next case meets its own fault alone.
        while (!meter.Idle())
            reader->WaitQuiet();
        meter.NoEchoFor(0);
    }
}

TEST_F(Kalvo2Line, SettingsFromOstrelIni)
{
    const std::string ini = dir.Path() + "/Ostrel.ini";
    // The path is copied without a length check, so the temporary folder's name has to fit the
    // session's buffer.
    std::strcpy(f.session.m_szIniPath, ini.c_str());
    reader->LoadSettings();  // no file: the defaults
    EXPECT_EQ(f.session.m_bRead128.load(), 0);
    EXPECT_EQ(reader->m_bUseDelay128, 1);
    EXPECT_EQ(reader->m_bUseAsts128, 1);
    EXPECT_EQ(reader->m_bTotalReadAll, 0);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the settings are loaded again.
    std::ofstream(ini) << "[KALVO_2]\r\nUseRequest128=1\r\nUseDelay128=0\r\nUseAsts128=0\r\nTotalReadAll=12345\r\n";
    reader->LoadSettings();
    EXPECT_EQ(f.session.m_bRead128.load(), 1);
    EXPECT_EQ(reader->m_bUseDelay128, 0);
    EXPECT_EQ(reader->m_bUseAsts128, 0);
    EXPECT_EQ(reader->m_bTotalReadAll, 1234);  // four characters at most
}

TEST_F(Kalvo2Line, TotalsReadAllReadsTheWholeMemoryIntoTheImages)
{
    reader->m_bTotalReadAll = 1;
    // With the option set, the totals command reads the memory instead: no record is posted, and
    // the closing box is a message that leaves the error flag at 0.
    reader->ReadTotals();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Память теплосчетчика прочитана"}));
    EXPECT_EQ(f.session.m_bError.load(), 0);  // a message, not an error
    EXPECT_EQ(f.ui.Count(WM_CURRENT_RECORD), 0);
    // Four upper banks of 32 kB and eight lower banks of 16 kB make the 256 kB of the final
    // status. The upper banks arrive in the order 0, 3, 2, 1, so each must be stored by its number
    // and not by its turn.
    EXPECT_EQ(meter.Commands(), "G0G3G2G1Z0Z1Z2Z3Z4Z5Z6Z7");
    const std::vector<std::uint8_t> s = Kalvo2ImagesSnapshot();
    for (int bank = 0; bank < 4; ++bank)
        EXPECT_TRUE(std::equal(s.begin() + 32768 * bank, s.begin() + 32768 * (bank + 1),
                               MeterBytes(bank, 0x8000, 32768).begin()))
            << bank;
    for (int bank = 0; bank < 8; ++bank)
        EXPECT_TRUE(std::equal(s.begin() + 131072 + 16384 * bank, s.begin() + 131072 + 16384 * (bank + 1),
                               MeterBytes(bank, 0x2000, 16384).begin()))
            << bank;
    EXPECT_EQ(CountStatus("Чтение данных 256 kB из 256 kB (100%)"), 1);
}

TEST_F(Kalvo2Line, WholeMemoryByBlocksForATelephoneOne)
{
    Quick();
    std::strcpy(f.session.m_Request.Port.szPhone, "1");
    reader->m_bTotalReadAll = 1;
    reader->ReadTotals();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Память теплосчетчика прочитана"}));
    EXPECT_EQ(meter.Commands(), "");
    // 262144 / 128 = 2048. A whole-memory read has to ask for empty blocks too, unlike the day
    // bank read, and sends no fast request at all.
    EXPECT_EQ(meter.Blocks().size(), 2048u);  // nothing skipped
    const std::vector<std::uint8_t> s = Kalvo2ImagesSnapshot();
    EXPECT_TRUE(std::equal(s.begin() + 32768 * 3, s.begin() + 32768 * 4, MeterBytes(3, 0x8000, 32768).begin()));
    EXPECT_TRUE(std::equal(s.begin() + 131072 + 16384 * 7, s.end(), MeterBytes(7, 0x2000, 16384).begin()));
}

// The table's address is valid from 0x1E00 to 0x5DFF inclusive, and the first four cases stand on
// both sides of both ends. The signature is compared after the address has been accepted.
TEST_F(Kalvo2Line, ObjectTableAddressAndSignature)
{
    Quick();
    struct Case {
        int address;
        std::uint32_t signature;
        int ok;
        const char* box;
    } cases[] = {{0x1E00, 0x55AAFF00u, 1, nullptr},
                 {0x5DFF, 0x55AAFF00u, 1, nullptr},
                 {0x1DFF, 0x55AAFF00u, 0, "Неверный адрес таблицы объектов"},
                 {0x5E00, 0x55AAFF00u, 0, "Неверный адрес таблицы объектов"},
                 {0x3000, 0x55AAFF01u, 0, "Не совпадает идентификатор таблицы объектов"}};
    for (const Case& c : cases) {
        f.ui.Clear();
        fill.tableAddress = c.address;
        Refill();
        // Written after Refill(), which builds the memory anew from fill and would replace it.
        meter.Memory().Put(5, 0x2020, &c.signature, 4);
        EXPECT_EQ(reader->ReadObjectTable(1), c.ok) << std::hex << c.address;
        EXPECT_EQ(Boxes(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        f.ui.Clear();
        EXPECT_EQ(reader->ReadObjectTable(0), c.ok);
        EXPECT_TRUE(f.ui.Boxes().empty());  // silent without messages
    }
    EXPECT_EQ(reader->ObjectEntry(30).nBank, 7);
    EXPECT_EQ(reader->ObjectEntry(30).nAddress, 0x9000);
}

TEST_F(Kalvo2Line, ObjectAccessRulesAndTheBank7Mirror)
{
    Quick();
    ASSERT_EQ(reader->ReadObjectTable(1), 1);
    meter.ClearLog();
    std::uint8_t clock[8];
    ASSERT_EQ(reader->ReadObjectData(30, clock, 8), 1);
    ASSERT_EQ(meter.Blocks().size(), 1u);
    // The entry says 0x9000 in bank 7, but the request goes to 0x5000: the address is lowered by
    // 0x4000. Eight bytes fit in one block, so a single request is enough.
    EXPECT_EQ(meter.Blocks()[0].address, 0x5000);
    EXPECT_EQ(meter.Blocks()[0].bank, 7);
    EXPECT_EQ(clock[6], 0x24);

    // Object 0 may be longer than what is read; a text must be exactly as long.
    reader->m_ObjTable[6 * 0 + 4] = 0;
    reader->m_ObjTable[6 * 0 + 5] = 1;  // 256 bytes
    std::uint8_t values[192];
    EXPECT_EQ(reader->ReadObjectData(0, values, 192), 1);
    EXPECT_TRUE(f.ui.Boxes().empty());
    // One byte short of the 18 asked for. A wrong length of a text gives the same box as a wrong
    // object number, so the two failures below produce two equal texts.
    reader->m_ObjTable[6 * 12 + 4] = 17;
    char text[18];
    EXPECT_EQ(reader->ReadObjectText(12, text, 18), 0);
    reader->m_ObjTable[6 * 17] = 18;  // entry 17 names object 18
    std::uint16_t word = 0;
    EXPECT_EQ(reader->ReadObjectWord(17, &word), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Не совпадает номер объекта", "Не совпадает номер объекта"}));
    EXPECT_EQ(reader->ReadObjectData(0, values, 0), 1);  // nothing to read
}

TEST_F(Kalvo2Line, IdentifyPostsSerialInstallDateAndObject)
{
    Quick();
    // Identify() finds its objects through the table, so the table must be read first, and again
    // after the memory has been refilled.
    ASSERT_EQ(reader->ReadObjectTable(1), 1);
    ASSERT_EQ(reader->Identify(), 1);
    ASSERT_EQ(f.ui.Count(WM_DEVICE_SERIAL), 1);
    // A numeric serial is padded with zeros to six digits.
    EXPECT_EQ(f.ui.Messages(WM_DEVICE_SERIAL)[0].text, "017981");
    EXPECT_EQ(f.ui.Messages(WM_INSTALL_DATE)[0].wParam, 0x160325);
    EXPECT_EQ(plat::Cp1251ToUtf8(f.ui.Messages(WM_DEVICE_OBJECT)[0].text), "Котельная 1");

    // Format byte 0x10: the serial is the text of object 54 (six characters).
    f.ui.Clear();
    fill.serialText = "AB12345";
    fill.objectText = "Очень длинное имя объекта";
    Refill();
    ASSERT_EQ(reader->ReadObjectTable(1), 1);
    ASSERT_EQ(reader->Identify(), 1);
    EXPECT_EQ(f.ui.Messages(WM_DEVICE_SERIAL)[0].text, "AB1234");
    // The object name is cut to 16 characters, one byte each in code page 1251; the cut comes
    // before the conversion to UTF-8.
    EXPECT_EQ(plat::Cp1251ToUtf8(f.ui.Messages(WM_DEVICE_OBJECT)[0].text), "Очень длинное им");
}

}  // namespace
