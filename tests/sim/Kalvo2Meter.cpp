#include "tests/sim/Kalvo2Meter.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/Clock.h"
#include "platform/CodePage.h"

namespace sim {

namespace {

std::uint8_t Sum(const std::uint8_t* p, std::size_t n)
{
    std::uint8_t s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s = static_cast<std::uint8_t>(s + p[i]);
    return s;
}

// Packs two decimal digits into one byte, 56 becoming 0x56; v must lie in 0 to 99.
std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); }

constexpr std::uint8_t kFiller = 0xAA;

}  // namespace

// Every byte goes through At on its own, so nothing here assumes that neighbouring addresses are
// neighbours in storage.
void Kalvo2Memory::Put(int bank, int address, const void* data, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i)
        *At(bank, address + static_cast<int>(i)) = p[i];
}

void Kalvo2Memory::Fill(int bank, int address, std::uint8_t value, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        *At(bank, address + static_cast<int>(i)) = value;
}

// Low byte first: 0x1234 is stored as 34 12.
void Kalvo2Memory::PutWord(int bank, int address, std::uint16_t w)
{
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)};
    Put(bank, address, b, 2);
}

void Kalvo2Memory::PutFloat(int bank, int address, float f)
{
    std::uint8_t b[4];
    std::memcpy(b, &f, 4);  // little-endian host
    Put(bank, address, b, 4);
}

Kalvo2Meter::Kalvo2Meter() : m_records(1) {}

// Asking for a record that does not exist yet creates it along with those before it, so tests can
// fill records in any order; record must not be negative.
Kalvo2Memory& Kalvo2Meter::Memory(int record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (record >= static_cast<int>(m_records.size()))
        m_records.resize(static_cast<std::size_t>(record) + 1);
    return m_records[static_cast<std::size_t>(record)];
}

void Kalvo2Meter::SetPortable(int kind, std::uint32_t present)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_portable = true;
    m_portableKind = kind;
    m_present = present;
}

void Kalvo2Meter::SetBytesPerSecond(int rate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rate = rate;
}

void Kalvo2Meter::NotReadyFor(int k, Answer how)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notReady = k;
    m_notReadyHow = how;
}
void Kalvo2Meter::BadBlockSumFor(int k) { std::lock_guard<std::mutex> lock(m_mutex); m_badBlockSum = k; }
void Kalvo2Meter::ShortBlockFor(int k) { std::lock_guard<std::mutex> lock(m_mutex); m_shortBlock = k; }
// Counts 16 KiB halves, not requests: the first `skip` halves go out with good sums, then the next
// k with wrong ones. BadFastSumFor(1, 1) followed by one 'G' spoils only its second half.
void Kalvo2Meter::BadFastSumFor(int k, int skip)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_badFastSum = k;
    m_goodHalves = skip;
}
// Takes effect once, behind the next fast answer that is sent in full; Flood queues its bytes at
// once.
void Kalvo2Meter::FloodAfterFast(std::size_t bytes) { std::lock_guard<std::mutex> lock(m_mutex); m_floodAfterFast = bytes; }
void Kalvo2Meter::StopHalfWayFor(int k) { std::lock_guard<std::mutex> lock(m_mutex); m_stopHalfWay = k; }
void Kalvo2Meter::NoEchoFor(int k) { std::lock_guard<std::mutex> lock(m_mutex); m_noEcho = k; }

void Kalvo2Meter::Flood(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::vector<std::uint8_t> filler(bytes, kFiller);
    Queue(filler.data(), filler.size());
}

void Kalvo2Meter::KillBlock(int address, int bank)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The mask brings the address into the 16-bit form AnswerBlock assembles from four nibbles, or
    // the comparison there could never match. Unlike the counted faults, a dead block or bank
    // stays dead.
    m_dead.push_back({address & 0xFFFF, bank});
}

void Kalvo2Meter::KillBank(int bank)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deadBanks.push_back(bank);
}

std::vector<Kalvo2Meter::Block> Kalvo2Meter::Blocks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks;
}

int Kalvo2Meter::Handshakes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handshakes;
}

// The log mixes command letters with the bank digits that followed them, so '3' counts the fast
// reads of bank 3. A 'Z' or 'G' whose echo was suppressed is counted too.
int Kalvo2Meter::FastRequests(char command) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count(m_commands.begin(), m_commands.end(), command));
}

std::string Kalvo2Meter::Commands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

void Kalvo2Meter::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocks.clear();
    m_handshakes = 0;
    m_commands.clear();
}

bool Kalvo2Meter::Idle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outPos >= m_out.size();
}

// Falls back to record 0 if the selected one does not exist.
Kalvo2Memory& Kalvo2Meter::Current()
{
    const std::size_t i = static_cast<std::size_t>(m_selected);
    return i < m_records.size() ? m_records[i] : m_records[0];
}

void Kalvo2Meter::Queue(const std::uint8_t* p, std::size_t n)
{
    // Space is reclaimed only once everything queued has been sent; until then a new answer lines
    // up behind the unsent rest.
    if (m_outPos >= m_out.size()) {
        m_out.clear();
        m_outPos = 0;
    }
    m_out.insert(m_out.end(), p, p + n);
}

// The line goes unused because replies leave only through OnIdle, which can then pace them.
void Kalvo2Meter::OnReceive(const unsigned char* data, std::size_t n, Line&)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::size_t i = 0; i < n; ++i)
        OnByte(data[i]);
}

void Kalvo2Meter::OnByte(std::uint8_t b)
{
    if (m_awaitRecord) {
        m_awaitRecord = false;
        if (b >= '1' && b <= '8') {
            const int n = b - '0';
            m_selected = n;
            if (m_selected >= static_cast<int>(m_records.size()))
                m_records.resize(static_cast<std::size_t>(m_selected) + 1);
            const std::uint8_t echo[2] = {'N', b};
            Queue(echo, 2);
            return;
        }
    }
    if (m_awaitBank) {
        const std::uint8_t command = m_awaitBank;
        m_awaitBank = 0;
        if (b >= '0' && b <= '7') {
            m_commands.push_back(static_cast<char>(b));
            AnswerFast(command, b - '0');
            return;
        }
    }
    if (b <= 0x0F) {
        m_nibbles[m_nNibbles++] = b;
        if (m_nNibbles == 5) {
            m_nNibbles = 0;
            AnswerBlock();
        }
        return;
    }
    m_nNibbles = 0;
    switch (b) {
    case '*':
        AnswerHandshake();
        break;
    case 'Z':
    case 'G':
        m_commands.push_back(static_cast<char>(b));
        if (m_noEcho > 0) {
            --m_noEcho;
            break;
        }
        Queue(&b, 1);
        m_awaitBank = b;
        break;
    case 'U':
        if (m_portable)
            AnswerPortable();
        break;
    case 'N':
        if (m_portable)
            m_awaitRecord = true;
        break;
    default:
        break;
    }
}

// Ready and busy differ only in the last byte, 0x17 against 0x15. The garbage contains a 0x17 as
// well, but not behind "0123". With any other mode a not-ready meter stays silent.
void Kalvo2Meter::AnswerHandshake()
{
    ++m_handshakes;
    if (m_notReady > 0) {
        --m_notReady;
        if (m_notReadyHow == Answer::NotReady) {
            const std::uint8_t busy[5] = {'0', '1', '2', '3', 0x15};
            Queue(busy, 5);
        } else if (m_notReadyHow == Answer::Garbage) {
            const std::uint8_t junk[12] = {'x', 'y', 'z', 0x17, '1', '2', '3', '4', 'q', 'r', 's', 't'};
            Queue(junk, sizeof junk);
        }
        return;
    }
    const std::uint8_t ready[5] = {'0', '1', '2', '3', 0x17};
    Queue(ready, 5);
}

void Kalvo2Meter::AnswerBlock()
{
    const int address = m_nibbles[0] << 12 | m_nibbles[1] << 8 | m_nibbles[2] << 4 | m_nibbles[3];
    const int bank = m_nibbles[4];
    // Logged before the dead-bank check, so requests that get no reply still show up in Blocks.
    m_blocks.push_back({address, bank});
    if (std::find(m_deadBanks.begin(), m_deadBanks.end(), bank) != m_deadBanks.end())
        return;
    std::uint8_t answer[129];
    Kalvo2Memory& mem = Current();
    for (int i = 0; i < 128; ++i)
        answer[i] = mem.Get(bank, address + i);
    answer[128] = Sum(answer, 128);
    bool dead = false;
    for (const Block& d : m_dead)
        dead = dead || (d.address == address && d.bank == bank);
    // A dead block is still answered, but with a wrong sum every time, and it does not use up the
    // m_badBlockSum count. Only a request starting exactly at the killed address is affected.
    if (dead) {
        answer[128] ^= 0x80;
    } else if (m_badBlockSum > 0) {
        --m_badBlockSum;
        answer[128] ^= 0x01;
    }
    // Sends 100 of the 129 bytes, so the sum is missing as well.
    if (m_shortBlock > 0) {
        --m_shortBlock;
        Queue(answer, 100);
        return;
    }
    Queue(answer, sizeof answer);
}

void Kalvo2Meter::AnswerFast(std::uint8_t command, int bank)
{
    if (std::find(m_deadBanks.begin(), m_deadBanks.end(), bank) != m_deadBanks.end())
        return;
    Kalvo2Memory& mem = Current();
    // 'Z' covers 0x2000 to 0x5FFF as one half; 'G' covers 0x8000 to 0xFFFF as two, each followed
    // by its own sum, 32770 bytes in all.
    const int start = command == 'Z' ? 0x2000 : 0x8000;
    const int halves = command == 'Z' ? 1 : 2;
    const bool stop = m_stopHalfWay > 0;
    if (stop)
        --m_stopHalfWay;
    std::vector<std::uint8_t> half(16385);
    for (int h = 0; h < halves; ++h) {
        for (int i = 0; i < 16384; ++i)
            half[static_cast<std::size_t>(i)] = mem.Get(bank, start + 16384 * h + i);
        half[16384] = Sum(half.data(), 16384);
        if (m_goodHalves > 0) {
            --m_goodHalves;
        } else if (m_badFastSum > 0) {
            --m_badFastSum;
            half[16384] ^= 0x01;
        }
        // Ends the whole answer after 8192 bytes of the first half, without a sum, a second half
        // or the flood.
        if (stop) {
            Queue(half.data(), 8192);
            return;
        }
        Queue(half.data(), half.size());
    }
    if (m_floodAfterFast > 0) {
        const std::vector<std::uint8_t> filler(m_floodAfterFast, kFiller);
        Queue(filler.data(), filler.size());
        m_floodAfterFast = 0;
    }
}

void Kalvo2Meter::AnswerPortable()
{
    // 'U', two bytes, the kind, filler to byte 8, three 32-bit values, sum.
    std::uint8_t reply[22] = {'U', 0, static_cast<std::uint8_t>(m_portableKind)};
    // The values take bytes 9 to 20, low byte first, which puts m_present at 13 to 16; the sum in
    // byte 21 covers the 21 bytes before it.
    const std::uint32_t values[3] = {0, m_present, 0};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 4; ++j)
            reply[9 + 4 * k + j] = static_cast<std::uint8_t>(values[k] >> (8 * j));
    reply[21] = Sum(reply, 21);
    Queue(reply, sizeof reply);
}

void Kalvo2Meter::OnIdle(Line& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_outPos >= m_out.size())
        return;
    std::size_t allowed = m_out.size() - m_outPos;
    if (m_rate > 0) {
        const std::int64_t now = plat::NowMs();
        if (m_rateSent == 0)
            m_rateStart = now;
        // Bytes due since the pace began, counting the current millisecond as elapsed. At a rate
        // of 2000, 2 bytes are due at 0 ms and 22 at 10 ms; what has already gone out is
        // subtracted below.
        const std::size_t due = static_cast<std::size_t>((now - m_rateStart + 1) * m_rate / 1000);
        if (due <= m_rateSent)
            return;
        allowed = std::min(allowed, due - m_rateSent);
    }
    allowed = std::min<std::size_t>(allowed, 4096);
    // The line may take fewer bytes than offered, so the position moves by what it accepted and
    // the rest waits for the next call.
    const std::size_t sent = out.TrySend(m_out.data() + m_outPos, allowed);
    m_outPos += sent;
    m_rateSent += sent;
    if (m_outPos >= m_out.size()) {
        m_out.clear();
        m_outPos = 0;
        m_rateSent = 0;  // the next answer starts a new pace
    }
}

// Forgets half-received commands and unsent replies. Memory contents, the selected record, pending
// faults and the log are kept.
void Kalvo2Meter::OnLineReset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nNibbles = 0;
    m_awaitBank = 0;
    m_awaitRecord = false;
    m_out.clear();
    m_outPos = 0;
    m_rateSent = 0;
}

namespace {

// Objects of the table: number, bank, address, length.
struct ObjectPlace {
    int number, bank, address, length;
};
constexpr ObjectPlace kObjects[] = {
    {0, 6, 0x2000, 192}, {12, 6, 0x2100, 18}, {17, 6, 0x2120, 2}, {18, 6, 0x2200, 128},
    {20, 6, 0x2300, 2},  {21, 6, 0x2310, 2},  {30, 7, 0x9000, 8}, {48, 6, 0x2320, 3},
    {49, 6, 0x2330, 2},  {54, 6, 0x2340, 7},
};

// Where an object's bytes lie (bank 7 above 0x8000 is mirrored 0x4000 lower).
int DataAddress(const ObjectPlace& o) { return o.bank == 7 && o.address > 0x8000 ? o.address - 0x4000 : o.address; }

// An unlisted number yields object 0, so callers must use numbers from the table.
const ObjectPlace& Place(int number)
{
    for (const ObjectPlace& o : kObjects)
        if (o.number == number)
            return o;
    return kObjects[0];
}

std::tm Utc(std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

// Month and day count from 1. Working in UTC keeps each day at 86400 seconds, so stepping back by
// days or hours never meets a clock change.
std::time_t At(int year, int month, int day, int hour)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    return timegm(&tm);
}

// Record words of the k-th newest archive record.
void PutRecordValues(Kalvo2Memory& m, int bank, int address, int S, int k, float seed)
{
    const float T[5] = {70, 50, 20, 15, 10};
    const float P[5] = {0.6f, 0.5f, 0.3f, 0.3f, 0.3f};
    // The first value grows with k, so records can be told apart: 10 in the newest, 13 in the
    // fourth newest, before the seed is added.
    const float M[5] = {10.0f + k, 8, 1, 2, 3};
    // Words 0 to 3 belong to the caller. Words outside the three groups get 100 plus their index,
    // so word 9 holds 109 plus the seed.
    for (int w = 4; w < S; ++w) {
        float v = 100.0f + w;
        if (w >= 4 && w <= 8)
            v = T[w - 4];
        else if (w >= 10 && w <= 14)
            v = P[w - 10];
        else if (w >= 16 && w <= 20)
            v = M[w - 16];
        m.PutFloat(bank, address + 4 * w, v + seed);
    }
}

void FillObjects(Kalvo2Memory& m, const Kalvo2Fill& f)
{
    std::uint8_t header[128];
    std::memset(header, 0, sizeof header);
    const std::uint32_t signature = 0x55AAFF00u;
    std::memcpy(header + 32, &signature, 4);
    header[36] = static_cast<std::uint8_t>(f.tableAddress);
    header[37] = static_cast<std::uint8_t>(f.tableAddress >> 8);
    m.Put(5, 0x2000, header, sizeof header);
    m.Fill(5, f.tableAddress, 0, 512);
    // All 85 six-byte entries, 510 of the 512 bytes, first get their number with zero address and
    // length. The next loop overwrites those of existing objects, so it has to come second.
    for (int k = 0; k < 85; ++k)
        m.PutWord(5, f.tableAddress + 6 * k, static_cast<std::uint16_t>(k));
    for (const ObjectPlace& o : kObjects) {
        const int e = f.tableAddress + 6 * o.number;
        // The bank sits in the top three bits above the number: object 12 in bank 6 becomes
        // 0xC00C.
        m.PutWord(5, e, static_cast<std::uint16_t>(o.number | o.bank << 13));
        m.PutWord(5, e + 2, static_cast<std::uint16_t>(o.address));
        m.PutWord(5, e + 4, static_cast<std::uint16_t>(o.length));
        m.Fill(o.bank, DataAddress(o), 0, static_cast<std::size_t>(o.length));
    }
    auto at = [&](int number) { return DataAddress(Place(number)); };
    auto bank = [&](int number) { return Place(number).bank; };
    for (int i = 0; i < 48; ++i)
        m.PutFloat(bank(0), at(0) + 4 * i, i + 0.5f + f.seed);
    // Converted before cutting, so the limit counts single-byte characters and cannot split one.
    // 17 bytes leave a zero at the end of the 18-byte object.
    const std::string object = plat::Utf8ToCp1251(f.objectText).substr(0, 17);
    m.Put(bank(12), at(12), object.data(), object.size());
    m.PutWord(bank(17), at(17), f.serialWord);
    for (int i = 0; i < 32; ++i)
        m.PutFloat(bank(18), at(18) + 4 * i, 100.0f * i + f.seed);
    m.PutWord(bank(20), at(20), static_cast<std::uint16_t>(f.S));
    m.PutWord(bank(21), at(21), static_cast<std::uint16_t>(f.totalsCount));
    // Second, minute, hour, then day, month, year: 12:34:56 on 15.03.24, the same day as the
    // newest day record.
    const std::uint8_t clock[8] = {Bcd(56), Bcd(34), Bcd(12), 0, Bcd(15), Bcd(3), Bcd(24), 0};
    m.Put(bank(30), at(30), clock, 8);
    const std::uint8_t install[3] = {Bcd(f.installDay), Bcd(f.installMonth), Bcd(f.installYear)};
    m.Put(bank(48), at(48), install, 3);
    const std::uint8_t format[2] = {static_cast<std::uint8_t>(f.serialText.empty() ? 0 : 0x10), 0};
    m.Put(bank(49), at(49), format, 2);
    m.Put(bank(54), at(54), f.serialText.data(), std::min<std::size_t>(f.serialText.size(), 7));
}

void FillDays(Kalvo2Memory& m, const Kalvo2Fill& f)
{
    // Records of S four-byte words fill 0x2C00 to 0x5FFF, which is 3328 words, and one slot is
    // left out: S = 32 gives 104 - 1 = 103 per bank.
    const int perBank = 3328 / f.S - 1;
    for (int bank = 0; bank < 4; ++bank) {
        // The date entries end exactly where the records begin, 0x2080 + 2944 = 0x2C00; unused
        // entries stay 0xFF.
        m.Fill(bank, 0x2080, 0xFF, 2944);
        m.Fill(bank, 0x2C00, 0, 0x6000 - 0x2C00);
    }
    // Oldest first from bank 0 on; the bank written last is marked 'U'.
    const std::time_t newest = At(2024, 3, 15, 0);
    int lastBank = 0;
    for (int n = 0; n < f.days && n < 4 * perBank; ++n) {
        // With 103 per bank and 150 days, n = 149 lands in bank 1, slot 46, with k = 0, and bank 1
        // gets the mark.
        const int bank = n / perBank;
        const int i = n % perBank;
        const int k = f.days - 1 - n;  // k-th newest
        const std::tm d = Utc(newest - 86400LL * k);
        const std::uint8_t entry[4] = {Bcd(d.tm_mday), Bcd(d.tm_mon + 1), Bcd(d.tm_year % 100), 0};
        m.Put(bank, 0x2080 + 4 * i, entry, 4);
        const int address = 0x2C00 + 4 * f.S * i;
        std::uint8_t word0[4] = {0, 0, 0, static_cast<std::uint8_t>(f.flag ? 0x80 : 0)};
        m.Put(bank, address, word0, 4);
        m.PutFloat(bank, address + 4, k == 0 ? 1439.6f : 90.4f);
        PutRecordValues(m, bank, address, f.S, k, f.seed);
        lastBank = bank;
    }
    // The mark is the fourth byte of a bank's first entry. Other used banks have 0 there and
    // untouched ones 0xFF; with no days at all, bank 0 is still marked.
    for (int bank = 0; bank < 4; ++bank)
        *m.At(bank, 0x2083) = bank == lastBank ? 'U' : (*m.At(bank, 0x2083) == 0xFF ? 0xFF : 0);
}

// Steps a pointer, bank in the top two bits and slot in the low 14, back by one slot. Banks run in
// the ring 1, 2, 3, and slot 0 leads to the last slot of the bank before: with S = 32, 0x4000
// becomes 0xC0FE, bank 3 slot 254.
std::uint16_t Prev(std::uint16_t p, int S)
{
    int index = p & 0x3FFF, bank = p >> 14;
    if (index > 0)
        return static_cast<std::uint16_t>(bank * 16384 + index - 1);
    bank = bank == 1 ? 3 : bank - 1;
    return static_cast<std::uint16_t>(bank * 16384 + 8192 / S - 2);
}

void FillHours(Kalvo2Memory& m, const Kalvo2Fill& f)
{
    for (int bank = 1; bank <= 3; ++bank)
        m.Fill(bank, 0x8000, 0, 0x8000);
    const std::uint16_t P = static_cast<std::uint16_t>(f.hourBank << 14 | f.hourIndex);
    // The pointer names the slot after the newest record. It lies in the last slot of bank 3,
    // which the ring leaves out, so no record can overwrite it.
    m.PutWord(3, 0xFFFE, P);
    // Bank 0 stands for an empty hour archive: the pointer is written but no records follow.
    if (f.hourBank == 0)
        return;
    // The newest record closes 12:00 (hour byte 11), older ones an hour
    // apart each, laid backwards from the pointer as the meter steps.
    const std::time_t newest = At(2024, 3, 15, 11);
    // Going further than one full ring would overwrite the newest records with older ones.
    const int ring = 3 * (8192 / f.S - 1);
    std::uint16_t p = P;
    for (int k = 0; k < f.hours && k < ring; ++k) {
        // Stepping before writing puts the newest record just behind the pointer: P = 0x8000 with
        // S = 32 gives bank 1, slot 254, address 0xFF00.
        p = Prev(p, f.S);
        const int bank = p >> 14;
        const int address = 0x8000 + 4 * f.S * (p & 0x3FFF);
        const std::tm t = Utc(newest - 3600LL * k);
        const std::uint8_t head[4] = {Bcd(t.tm_hour), Bcd(t.tm_mday), Bcd(t.tm_mon + 1), Bcd(t.tm_year % 100)};
        m.Put(bank, address, head, 4);
        *m.At(bank, address + 15) = f.flag ? 0x80 : 0;
        PutRecordValues(m, bank, address, f.S, k, f.seed);
    }
}

}  // namespace

// The three parts clear the areas they use before writing, so filling again with fewer days or
// hours leaves no old records behind.
void FillKalvo2(Kalvo2Memory& memory, const Kalvo2Fill& fill)
{
    FillObjects(memory, fill);
    FillDays(memory, fill);
    FillHours(memory, fill);
}

}  // namespace sim
