/*
 * Serves register reads from memory that the setters fill beforehand. Bytes from the line gather
 * in m_pending up to a line feed, then HandleFrame checks the frame and builds the reply. Answer
 * finds the data both for HandleFrame and for Read, which skips the line but shares the request
 * log and the fault counters. m_mutex guards the blocks, rings and counters: Answer,
 * UpdateVersionBlock and SetPointerBlock expect it to be held, while the public setters take it
 * themselves. SetVersion rebuilds the rings empty, so it has to come before WriteDays and
 * WriteHours.
 */
#include "tests/sim/Kalvo3Meter.h"

#include <cstring>

#include "platform/HexText.h"

namespace sim {

namespace {

constexpr int kIdentityReg = 0x8274;
constexpr int kVersionReg = 0x7000;
constexpr int kConfigReg = 0x7D60;
constexpr int kBlockAReg = 0x0200;
constexpr int kBlockBReg = 0x0224;
constexpr int kBlockCReg = 0x02D2;
constexpr int kBlockDReg = 0x4000;
constexpr int kSchemeReg = 0x0260;
constexpr int kVersion1SchemeReg = 0x0270;
constexpr int kPointerReg = 0x026A;
constexpr int kDescriptorReg = 0x0C00;
constexpr int kDescriptorSize = 384;
constexpr int kFormulaTable = 0x0E00;
constexpr int kWinterSchemes = 0x0F00;
constexpr int kSummerSchemes = 0x1000;

// Packs two decimal digits into one byte, 23 becoming 0x23. It holds for 0 to 99 only, which is
// why years are split into century and remainder: 2024 is stored as 0x20, 0x24.
std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>((v / 10) * 16 + v % 10); }

// Overwrites bytes in place and grows the buffer with zeros when the data would run past its end;
// it never shrinks it. A wrong offset therefore lengthens a record instead of failing.
void Put(std::vector<std::uint8_t>& b, std::size_t at, const std::vector<std::uint8_t>& bytes)
{
    if (b.size() < at + bytes.size())
        b.resize(at + bytes.size(), 0);
    std::memcpy(b.data() + at, bytes.data(), bytes.size());
}

void PutFloat(std::vector<std::uint8_t>& b, std::size_t at, float v) { Put(b, at, Kalvo3Float(v)); }

// Stores the low byte first, so 0xC080 goes out as 0x80, 0xC0. Bits above 16 are dropped.
void PutWord(std::vector<std::uint8_t>& b, std::size_t at, unsigned v)
{
    Put(b, at, {std::uint8_t(v & 0xFF), std::uint8_t(v >> 8)});
}

// Days from 1970-01-01 of a civil date, and back.
long DaysFromCivil(int y, int m, int d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the end of its year.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 moves day 0 to 1970-01-01. For that date era
    // is 4, yoe 369 and doy 306, so doe is 135080 and 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

Kalvo3Date CivilFromDays(long z, int hour)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // Takes the leap days out of the day count before dividing by 365; without these corrections
    // the last days of some years would land in the next one.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    Kalvo3Date d;
    d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // mp counts months from March, so January and February (mp 10 and 11) need the year put
    // forward again.
    d.year = static_cast<int>(yoe + era * 400 + (d.month <= 2));
    d.hour = hour;
    return d;
}

// Goes through a count of hours since 1970, so month ends and leap years need no special care. The
// result must not lie before 1970, because the division and remainder round towards zero. Example:
// 2024-02-05 13:00 minus 1499 hours (62 days and 11 hours) is 2023-12-05 02:00.
Kalvo3Date AddHours(const Kalvo3Date& d, long hours)
{
    const long total = DaysFromCivil(d.year, d.month, d.day) * 24 + d.hour + hours;
    return CivilFromDays(total / 24, static_cast<int>(total % 24));
}

std::string Hex2(int v)
{
    static const char* digits = "0123456789ABCDEF";
    return {digits[(v >> 4) & 15], digits[v & 15]};
}

// Returns -1 both when the text ends too early and when a character is not a hex digit. The fields
// read here have at most four digits, so a real value can't be mistaken for -1.
int HexField(const std::string& s, std::size_t pos, int digits)
{
    int v = 0;
    for (int i = 0; i < digits; ++i) {
        if (pos + i >= s.size())
            return -1;
        const int d = plat::HexDigit(s[pos + i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

}  // namespace

std::vector<std::uint8_t> Kalvo3Float(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const std::uint32_t exponent = (bits >> 23) & 0xFF;
    // Zero and denormals (exponent 0) as well as infinities and NaN (0xFF) become four zero bytes.
    // This also keeps exponent + 1 within a byte.
    if (exponent == 0 || exponent == 0xFF)
        return {0, 0, 0, 0};
    const std::uint32_t mantissa = bits & 0x7FFFFF;
    // Sign and top seven mantissa bits come first, then the exponent, then the low and the middle
    // mantissa byte. 70.0f is 0x428C0000: exponent 0x85, mantissa 0x0C0000, giving 0x0C, 0x86,
    // 0x00, 0x00.
    return {std::uint8_t((bits >> 24 & 0x80) | (mantissa >> 16)), std::uint8_t(exponent + 1),
            std::uint8_t(mantissa & 0xFF), std::uint8_t(mantissa >> 8 & 0xFF)};
}

// SetVersion builds the rings, the version block and the pointer block, so these registers answer
// at once. The others stay unknown until their setters have run.
Kalvo3Meter::Kalvo3Meter(int address, int version) : m_address(address), m_version(version)
{
    SetVersion(version);
}

// Drops all stored records and rewinds both write positions, but keeps the other blocks, the
// faults and the request log.
void Kalvo3Meter::SetVersion(int version)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_version = version;
    const int days = version < 26 ? 365 : 184;
    const int hours = version < 26 ? 1080 : 1440;
    // Erased memory reads as 0xFF.
    m_days.assign(days, std::vector<std::uint8_t>(108, 0xFF));
    m_dayExtra.assign(days, std::vector<std::uint8_t>(8, 0));
    m_hours.assign(hours, std::vector<std::uint8_t>(100, 0xFF));
    m_hourExtra.assign(hours, std::vector<std::uint8_t>(4, 0));
    m_dayPosition = 40;
    m_hourPosition = 0;
    m_hourHighBit = false;
    UpdateVersionBlock();
    SetPointerBlock();
}

// Writes m_blocks directly because the caller already holds m_mutex; SetBlock would lock it a
// second time.
void Kalvo3Meter::UpdateVersionBlock()
{
    std::vector<std::uint8_t> v(10, 0);
    v[1] = static_cast<std::uint8_t>(m_version);
    if (m_version > 1) {
        v[6] = 0x46;
        v[7] = 0x49;
    }
    m_blocks[kVersionReg] = v;
}

// Must run after every change of the positions or the high bit, since readers see only this copy
// of them. The caller holds m_mutex.
void Kalvo3Meter::SetPointerBlock()
{
    std::vector<std::uint8_t> p(6, 0);
    PutWord(p, 0, static_cast<unsigned>(m_hourPosition) & 0xFFFF);
    PutWord(p, 2, static_cast<unsigned>(m_dayPosition) & 0xFFFF);
    p[4] = m_hourHighBit ? 0x02 : 0x00;
    m_blocks[kPointerReg] = p;
}

void Kalvo3Meter::SetBlock(int first, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocks[first] = bytes;
}

// Returns a copy, empty for an unknown block. Setters that change part of a block fetch it here,
// resize it and hand it back to SetBlock; the lock is free between the two calls.
std::vector<std::uint8_t> Kalvo3Meter::Block(int first) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_blocks.find(first);
    return it == m_blocks.end() ? std::vector<std::uint8_t>{} : it->second;
}

void Kalvo3Meter::SetIdentity(const std::string& serial, const std::string& object)
{
    std::vector<std::uint8_t> id(56, 0);
    std::memcpy(id.data(), serial.data(), std::min<std::size_t>(serial.size(), 56));
    const std::size_t at = serial.size() + 1;
    // The object text starts after the serial and its NUL, and at least the last byte stays zero.
    // With a serial of 6 characters it starts at byte 7 and is cut after 48 bytes.
    if (at < 56)
        std::memcpy(id.data() + at, object.data(), std::min(object.size(), 55 - at));
    SetBlock(kIdentityReg, id);
}

void Kalvo3Meter::SetClock(const Kalvo3Date& now, int minute, int second)
{
    // Block A also holds the current values from byte 8 on, so it is read back and only the clock
    // bytes change. SetClock and SetCurrentValues can thus run in either order.
    std::vector<std::uint8_t> a = Block(kBlockAReg);
    a.resize(36, 0);
    a[0] = Bcd(now.day);
    a[1] = Bcd(now.month);
    a[2] = Bcd(now.year / 100);
    a[3] = Bcd(now.year % 100);
    // The minute comes before the hour, and byte 6 between hour and second is left as it was.
    a[4] = Bcd(minute);
    a[5] = Bcd(now.hour);
    a[7] = Bcd(second);
    SetBlock(kBlockAReg, a);
}

void Kalvo3Meter::SetInstallDate(int year, int month, int day)
{
    // Shares block D with SetTotals, which leaves bytes 12 to 15 alone, so neither call undoes the
    // other.
    std::vector<std::uint8_t> d = Block(kBlockDReg);
    d.resize(64, 0);
    d[12] = Bcd(day);
    d[13] = Bcd(month);
    d[14] = Bcd(year / 100);
    d[15] = Bcd(year % 100);
    SetBlock(kBlockDReg, d);
}

void Kalvo3Meter::SetScheme(int scheme, bool summer)
{
    std::vector<std::uint8_t> s(10, 0);
    s[0] = static_cast<std::uint8_t>(scheme);
    s[8] = summer ? 1 : 0;
    SetBlock(kSchemeReg, s);
    // The scheme is stored in two places with different season marks: 1 in byte 8 of the first
    // block, 0x80 in byte 1 of the second. Both have to change together.
    SetBlock(kVersion1SchemeReg, {static_cast<std::uint8_t>(scheme), std::uint8_t(summer ? 0x80 : 0)});
    // The scheme entries name formulas 1 (Q1) and 2 (Q2) in both seasons.
    std::vector<std::uint8_t> entry(10, 0);
    PutWord(entry, 2, 1);
    PutWord(entry, 6, 2);
    // Each scheme has its own block of 10 bytes at a register 10 further on, so scheme 2 is read
    // from 0x0F14 and 0x1014. Entries of schemes set earlier remain.
    SetBlock(kWinterSchemes + 10 * scheme, entry);
    SetBlock(kSummerSchemes + 10 * scheme, entry);
}

// Builds the chain a reader follows: descriptor word 12 leads to the table at byte 128, whose
// entries 5, 6 and 7 name the registers of the formula blocks and of the two scheme tables. The
// formula numbers must match those that SetScheme writes.
void Kalvo3Meter::SetFormulas()
{
    std::vector<std::uint8_t> desc(kDescriptorSize, 0);
    // The table at byte 128 of the descriptor (address 0xC080), eight entries.
    PutWord(desc, 12, 0xC000 + 128);
    // 64 bytes are the eight table entries of 8 bytes each.
    PutWord(desc, 14, 64);
    PutWord(desc, 128 + 8 * 5 + 4, kFormulaTable);
    PutWord(desc, 128 + 8 * 6 + 4, kWinterSchemes);
    PutWord(desc, 128 + 8 * 7 + 4, kSummerSchemes);
    // The code list is the same memory from register 0x0C02 (descriptor
    // byte 32): position i holds the code 100 + i.
    for (int i = 0; i < 28; ++i)
        PutWord(desc, 32 + 2 * i, 100 + i);
    // Q1 = M1(h1-h2): pairs (M1, " 0"), (h1, h2); Q2 = M3(h2-hx): (M3, " 0"), (h2, hx).
    auto block = [](std::vector<int> words) {
        std::vector<std::uint8_t> b(18, 0);
        for (std::size_t i = 0; i < words.size(); ++i)
            PutWord(b, 2 * i, static_cast<unsigned>(words[i]));
        return b;
    };
    // Codes follow the list above, so 113 means position 13. A change to the list's base of 100
    // has to be repeated here.
    const int M1 = 113, M3 = 115, h1 = 119, h2 = 120, hx = 123, zero = 124;
    // Taken only now, and the blocks are written directly, because SetBlock would lock the same
    // mutex again.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_descriptor = desc;
    // A formula's block lies at its number times 18, so formula 1 is read from 0x0E12 and formula
    // 2 from 0x0E24.
    m_blocks[kFormulaTable + 18 * 1] = block({M1, zero, h1, h2, zero, zero, zero, zero, 0});
    m_blocks[kFormulaTable + 18 * 2] = block({M3, zero, h2, hx, zero, zero, zero, zero, 0});
}

void Kalvo3Meter::SetConfig(std::uint8_t thresholdKind, std::uint8_t byte49)
{
    std::vector<std::uint8_t> c(56, 0);
    c[48] = thresholdKind;
    c[49] = byte49;
    SetBlock(kConfigReg, c);
}

void Kalvo3Meter::SetCurrentValues(float seed)
{
    std::vector<std::uint8_t> a = Block(kBlockAReg);
    a.resize(36, 0);
    for (int i = 0; i < 7; ++i)
        PutFloat(a, 8 + 4 * i, seed + i);
    SetBlock(kBlockAReg, a);
    std::vector<std::uint8_t> b(56, 0);
    // The offsets skip bytes 28, 29 and 34 to 39, some of which get flags below. Each value is
    // seed + 10 + offset, so a value read from the wrong place shows where it came from.
    for (int at : {0, 4, 8, 12, 16, 20, 24, 30, 40, 44, 48, 52})
        PutFloat(b, at, seed + 10 + at);
    b[28] = 0x01;
    b[29] = 0x02;
    b[38] = 0x04;
    SetBlock(kBlockBReg, b);
    SetBlock(kBlockCReg, Kalvo3Float(seed + 100));
}

void Kalvo3Meter::SetTotals(float seed)
{
    // Keeps the installation date in bytes 12 to 15; the numbers written here lie around it.
    std::vector<std::uint8_t> d = Block(kBlockDReg);
    d.resize(64, 0);
    PutWord(d, 0, 1234);
    PutWord(d, 2, 56);
    d[4] = 7;
    d[9] = 3;
    PutWord(d, 10, 4321);
    for (int i = 0; i < 4; ++i)
        PutFloat(d, 16 + 4 * i, seed + i);
    for (int i = 0; i < 8; ++i)
        PutFloat(d, 32 + 4 * i, seed + 10 + i);
    SetBlock(kBlockDReg, d);
}

// The record is 108 bytes long for each version; fields that a version lacks stay zero. Two values
// depend on serial, so neighbouring records differ: serial 51 gives 11 in the seventh and 3.25 in
// the eleventh.
std::vector<std::uint8_t> Kalvo3Meter::DayRecord(int serial, const Kalvo3Date& date) const
{
    std::vector<std::uint8_t> r(108, 0);
    const float values[12] = {70.0f, 50.0f, 40.0f, 0.3f, 0.6f, 0.4f, 10.0f + serial % 50, 9.5f, 5.0f, 4.0f,
                              1.25f + serial % 7, 24.0f};
    for (int i = 0; i < 12; ++i)
        PutFloat(r, 4 * i, values[i]);
    r[48] = Bcd(date.day);
    r[49] = Bcd(date.month);
    r[50] = Bcd(date.year / 100);
    r[51] = Bcd(date.year % 100);
    r[52] = 0x10;
    r[53] = 0x20;
    if (m_version >= 21) {
        PutWord(r, 54, 60);  // an hour without operation
        PutFloat(r, 56, 3.5f);
        r[60] = 0x08;
        for (int i = 0; i < 4; ++i)
            PutFloat(r, 62 + 4 * i, 11.0f + i);
        PutFloat(r, 78, 0.75f);
        PutFloat(r, 82, 6.5f);
    }
    if (m_version >= 26) {
        PutFloat(r, 86, 4.5f);
        for (int i = 0; i < 9; ++i)
            PutWord(r, 90 + 2 * i, static_cast<unsigned>(i + 1));
    }
    return r;
}

// Unlike a day record, the date starts at byte 49 and the last nine counters are single bytes, not
// words.
std::vector<std::uint8_t> Kalvo3Meter::HourRecord(int serial, const Kalvo3Date& date) const
{
    std::vector<std::uint8_t> r(100, 0);
    const float values[12] = {70.0f, 50.0f, 40.0f, 0.3f, 0.6f, 0.4f, 0.5f + serial % 10, 0.4f, 0.2f, 0.1f,
                              0.05f, 1.0f};
    for (int i = 0; i < 12; ++i)
        PutFloat(r, 4 * i, values[i]);
    r[48] = 0x01;
    r[49] = Bcd(date.day);
    r[50] = Bcd(date.month);
    r[51] = Bcd(date.year / 100);
    r[52] = Bcd(date.year % 100);
    r[53] = static_cast<std::uint8_t>(serial % 5);  // minutes without operation
    r[54] = Bcd(date.hour);
    r[55] = 0x02;
    r[56] = 0x04;
    if (m_version >= 21) {
        PutFloat(r, 58, 2.5f);
        for (int i = 0; i < 4; ++i)
            PutFloat(r, 62 + 4 * i, 0.5f + i);
        PutFloat(r, 78, 0.25f);
        PutFloat(r, 82, 0.125f);
    }
    if (m_version >= 26) {
        PutFloat(r, 86, 1.5f);
        for (int i = 0; i < 9; ++i)
            r[90 + i] = static_cast<std::uint8_t>(i + 1);
    }
    return r;
}

// Slots that are not reached keep what they held, and each call starts again at slot 0. A count of
// 0 only rewinds the position.
void Kalvo3Meter::WriteDays(int count, Kalvo3Date first)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int depth = static_cast<int>(m_days.size());
    int slot = -1;
    for (int i = 0; i < count; ++i) {
        // The newest record overwrites the oldest once the ring is full: with 184 slots, record
        // 399 lands in slot 31.
        slot = i % depth;
        const Kalvo3Date date = AddHours(first, 24L * i);
        m_days[slot] = DayRecord(i, date);
        std::vector<std::uint8_t>& e = m_dayExtra[slot];
        e.assign(8, 0);
        PutWord(e, 0, 120);  // two hours without operation
        Put(e, 2, Kalvo3Float(2.5f));
        e[6] = 0x08;
    }
    const int size = m_version > 15 ? 54 : 52;
    // The position of the next record; after the last slot it is back at the start.
    m_dayPosition = slot < 0 || slot == depth - 1 ? 40 : 40 + (slot + 1) * size;
    SetPointerBlock();
}

void Kalvo3Meter::WriteHours(int count, Kalvo3Date first)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int depth = static_cast<int>(m_hours.size());
    int slot = -1;
    for (int i = 0; i < count; ++i) {
        slot = i % depth;
        m_hours[slot] = HourRecord(i, AddHours(first, i));
        m_hourExtra[slot] = Kalvo3Float(0.5f + i % 3);
    }
    const int size = m_version > 15 ? 56 : 55;
    int position = slot < 0 || slot == depth - 1 ? 0 : (slot + 1) * size;
    // Positions above 15 bits (16 bits from version 26) carry their top bit in the flags.
    const int high = m_version < 26 ? 0x8000 : 0x10000;
    // On version 26, 1200 records give 1200 * 56 = 67200, stored as 1664 with the high bit set. On
    // version 20, 600 records give 33600, stored as 832 with the bit set.
    m_hourHighBit = position >= high;
    m_hourPosition = m_hourHighBit ? position - high : position;
    SetPointerBlock();
}

// Takes the values unchecked and leaves the records alone. A later WriteDays or WriteHours
// replaces its own position again.
void Kalvo3Meter::SetPositions(int dayPosition, int hourPosition, bool hourHighBit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dayPosition = dayPosition;
    m_hourPosition = hourPosition;
    m_hourHighBit = hourHighBit;
    SetPointerBlock();
}

void Kalvo3Meter::KillRegister(int first)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dead.insert(first);
}

void Kalvo3Meter::ReviveRegister(int first)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dead.erase(first);
}

// Sets the counter rather than adding to it, so 0 ends the fault early. StaySilent works the same
// way.
void Kalvo3Meter::CorruptLrc(int k)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_badLrc = k;
}

void Kalvo3Meter::StaySilent(int k)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = k;
}

std::vector<int> Kalvo3Meter::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::size_t Kalvo3Meter::RequestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

// Drops a half-received frame so that it can't join the next one. Faults and the log survive.
void Kalvo3Meter::OnLineReset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.clear();
}

void Kalvo3Meter::OnReceive(const unsigned char* data, std::size_t n, Line& out)
{
    for (std::size_t i = 0; i < n; ++i) {
        // Only the low seven bits count, so a parity bit in the top position does no harm.
        const char c = static_cast<char>(data[i] & 0x7F);
        std::string frame;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending += c;
            if (c != '\n')
                continue;
            // Empties m_pending while the lock is held. HandleFrame then runs without the lock,
            // which it takes itself; one call may carry several frames.
            frame.swap(m_pending);
        }
        HandleFrame(frame, out);
    }
}

// Finds the memory behind a first register; the caller holds m_mutex. Named blocks win over the
// descriptor and the rings, so SetBlock can override a single record. False means that nothing
// lives at this register.
bool Kalvo3Meter::Answer(int first, int count, std::vector<std::uint8_t>& bytes) const
{
    const std::size_t n = 2 * static_cast<std::size_t>(count);
    auto block = m_blocks.find(first);
    const std::vector<std::uint8_t>* src = nullptr;
    std::vector<std::uint8_t> window;
    const int days = static_cast<int>(m_days.size()), hours = static_cast<int>(m_hours.size());
    if (block != m_blocks.end()) {
        src = &block->second;
    } else if (first >= kDescriptorReg && first < kDescriptorReg + kDescriptorSize / 16 && !m_descriptor.empty()) {
        // Each register number stands for 16 bytes here: 0x0C02 starts at byte 32 and 0x0C08 at
        // byte 128.
        window.assign(m_descriptor.begin() + (first - kDescriptorReg) * 16, m_descriptor.end());
        src = &window;
    } else if (first >= 0x8000 && first < 0x8000 + days) {
        src = &m_days[first - 0x8000];
    } else if (first >= 0x9000 && first < 0x9000 + days) {
        src = &m_dayExtra[first - 0x9000];
    } else if (first >= 0xC000 && first < 0xC000 + hours) {
        src = &m_hours[first - 0xC000];
    } else if (first >= 0xD000 && first < 0xD000 + hours) {
        src = &m_hourExtra[first - 0xD000];
    }
    if (!src)
        return false;
    // A request longer than the source is padded with zeros, a shorter one gets its beginning.
    bytes.assign(n, 0);
    std::memcpy(bytes.data(), src->data(), std::min(n, src->size()));
    return true;
}

// The caller provides room for 2 * count bytes in out. The request is logged before any check, so
// refused reads count too.
int Kalvo3Meter::Read(int address, int first, int count, std::uint8_t* out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(first);
    if (address != m_address || m_dead.count(first))
        return 0;
    if (m_silent > 0) {
        --m_silent;
        return 0;
    }
    std::vector<std::uint8_t> bytes;
    if (!Answer(first, count, bytes))
        return 0;
    std::memcpy(out, bytes.data(), bytes.size());
    // A bad LRC still leaves the data in out; only the result 0 tells that it is not valid.
    if (m_badLrc > 0) {
        --m_badLrc;
        return 0;
    }
    return 1;
}

void Kalvo3Meter::HandleFrame(const std::string& text, Line& out)
{
    // Starts at the last colon, so noise or a broken-off frame before it is ignored. The 17
    // characters are the colon, 14 hex digits, CR and LF.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || text.size() < colon + 17)
        return;
    const int address = HexField(text, colon + 1, 2);
    const int function = HexField(text, colon + 3, 2);
    const int first = HexField(text, colon + 5, 4);
    const int count = HexField(text, colon + 9, 4);
    const int lrc = HexField(text, colon + 13, 2);
    if (address < 0 || function < 0 || first < 0 || count < 1 || count > 61 || lrc < 0)
        return;
    // All bytes including the LRC must add up to 0 modulo 256. Reading 5 registers from 0x7000 at
    // address 1 sums to 0x79, so the LRC is 0x87. Frames that fail are not logged.
    if (((address + function + (first >> 8) + (first & 0xFF) + (count >> 8) + (count & 0xFF) + lrc) & 0xFF) != 0)
        return;

    std::string answer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(first);
        // Tested before m_silent, so requests to a dead register or another address don't use up
        // the silent count.
        if (address != m_address || m_dead.count(first))
            return;
        if (m_silent > 0) {
            --m_silent;
            return;
        }
        std::vector<std::uint8_t> bytes;
        if (function != 3 || !Answer(first, count, bytes)) {
            // Exception 2: no such register.
            const int f = 0x80 | function;
            answer = ":" + Hex2(address) + Hex2(f) + "02" + Hex2((0 - (address + f + 2)) & 0xFF) + "\r\n";
        } else {
            std::string body = Hex2(address) + "03" + Hex2(2 * count);
            int sum = address + 3 + 2 * count;
            for (std::uint8_t b : bytes) {
                body += Hex2(b);
                sum += b;
            }
            answer = ":" + body + Hex2((0 - sum) & 0xFF) + "\r\n";
        }
        if (m_badLrc > 0) {
            --m_badLrc;
            // Changes the last LRC digit, which stands just before CR and LF, to a different one.
            // Exception answers are spoilt as well.
            const std::size_t at = answer.size() - 3;
            answer[at] = answer[at] == '0' ? '1' : '0';
        }
    }
    // Sent after the lock is released, so other calls can reach the meter while the line takes the
    // answer.
    out.Send(answer);
}

// Uses the version the meter already has, which decides the ring depths and so how often the
// records wrap.
void FillKalvo3(Kalvo3Meter& meter)
{
    meter.SetIdentity("123456", "\xCA\xEE\xF2\xE5\xEB\xFC\xED\xE0\xFF \xB9" "1");  // "Котельная №1"
    meter.SetClock({2024, 2, 5, 14});
    meter.SetInstallDate(2023, 1, 15);
    meter.SetScheme(2, false);
    meter.SetFormulas();
    meter.SetConfig(0x01, 0x02);
    meter.SetCurrentValues(1.0f);
    meter.SetTotals(1000.0f);
    // The last of the 400 days is dated 2024-02-04, the day before the clock.
    meter.WriteDays(400, {2023, 1, 1, 0});
    // 1500 hours ending at 2024-02-05 13:00.
    meter.WriteHours(1500, AddHours({2024, 2, 5, 13}, -1499));
}

}  // namespace sim
