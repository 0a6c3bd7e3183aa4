/*
 * Simulates meters that answer ASCII register reads from two stores: m_regs with single registers,
 * and m_records with whole archive records, each under one register number. Setters turn values
 * into bytes and pack them high byte first into registers. OnReceive gathers characters up to a
 * line feed and HandleFrame checks the frame, applies the faults and replies. m_mutex guards the
 * stores, counters and log, and both OnReceive and HandleFrame take it for themselves. FillKrn01
 * and FillKrn01i load two ready-made sets of contents.
 */
#include "tests/sim/KrnMeters.h"

#include <cstring>

#include "platform/HexText.h"

namespace sim {

namespace {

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

std::string Hex2Upper(int v)
{
    static const char* digits = "0123456789ABCDEF";
    return {digits[(v >> 4) & 15], digits[v & 15]};
}

// Gives the IEEE bytes lowest first: 1.5f is 0x3FC00000 and becomes 00 00 C0 3F, which SetBytes
// stores as registers 0x0000 and 0xC03F.
std::vector<std::uint8_t> FloatBytes(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return {std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16), std::uint8_t(bits >> 24)};
}

// Always yields six registers: missing bytes read as zero and bytes after the twelfth are ignored.
std::vector<std::uint16_t> RecordRegisters(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint16_t> regs(6, 0);
    for (std::size_t i = 0; i < 12 && i < bytes.size(); ++i)
        regs[i / 2] = static_cast<std::uint16_t>(regs[i / 2] | (i % 2 ? bytes[i] : bytes[i] << 8));
    return regs;
}

int Bcd(int v) { return (v / 10) * 16 + v % 10; }

}  // namespace

// The first byte of a pair is the high half of its register, and an odd last byte gets a zero low
// half. Registers outside the range keep their values.
void KrnMeter::SetBytes(int first, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const std::uint8_t lo = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        m_regs[first + int(i / 2)] = static_cast<std::uint16_t>(bytes[i] << 8 | lo);
    }
}

void KrnMeter::SetFloat(int first, float value) { SetBytes(first, FloatBytes(value)); }

void KrnMeter::SetClock(int second, int minute, int hour)
{
    // 23:07:59 is stored as 0x5907 and 0x2300 in registers 129 and 130.
    SetBytes(129, {std::uint8_t(Bcd(second)), std::uint8_t(Bcd(minute)), std::uint8_t(Bcd(hour)), 0});
}

void KrnMeter::SetRunTime(int reg, int minutes, int hours)
{
    // Minutes are a plain byte and hours a word with its low byte first: 12 minutes and 300 hours
    // give 0x000C and 0x2C01.
    SetBytes(reg, {0, std::uint8_t(minutes), std::uint8_t(hours & 0xFF), std::uint8_t(hours >> 8)});
}

void KrnMeter::SetSerial(std::int32_t serial)
{
    const std::uint32_t s = static_cast<std::uint32_t>(serial);
    SetBytes(196, {std::uint8_t(s), std::uint8_t(s >> 8), std::uint8_t(s >> 16), std::uint8_t(s >> 24)});
}

void KrnMeter::SetInstallDate(int year, int month, int day)
{
    // The date is binary, not BCD as in the clock, and the year must fit a byte, so callers pass
    // 16 for 2016.
    SetBytes(192, {std::uint8_t(year), std::uint8_t(month), std::uint8_t(day), 0});
}

// Fills registers 180, 178 and 176 one by one. The registers between them stay unset here, and a
// read that spans an unset register gets no answer.
void KrnMeter::SetRings(int dayPointer, bool dayWrapped, int hourPointer, bool hourWrapped)
{
    SetBytes(180, {std::uint8_t((dayWrapped ? 0x10 : 0) | (hourWrapped ? 0x01 : 0)), 0});
    // Pointers have their low byte first, so 7506 (0x1D52) is read as register value 0x521D.
    SetBytes(178, {std::uint8_t(dayPointer & 0xFF), std::uint8_t(dayPointer >> 8)});
    SetBytes(176, {std::uint8_t(hourPointer & 0xFF), std::uint8_t(hourPointer >> 8)});
}

void KrnMeter::SetDayRecord(int index, float value, int minutes, int u, int year, int month, int day)
{
    auto b = FloatBytes(value);
    b.insert(b.end(), {std::uint8_t(minutes & 0xFF), std::uint8_t(minutes >> 8), std::uint8_t(u),
                       std::uint8_t(year), std::uint8_t(month), std::uint8_t(day)});
    std::lock_guard<std::mutex> lock(m_mutex);
    // The record takes 10 bytes, so its sixth register is zero. index must stay below 0x4000, or
    // the number would run into the hour records at 0xC000.
    m_records[0x8000 + index] = RecordRegisters(b);
}

void KrnMeter::SetHourRecord(int index, float value, int m, int u, int year, int month, int day, int hour)
{
    auto b = FloatBytes(value);
    b.insert(b.end(), {std::uint8_t(m), std::uint8_t(u), std::uint8_t(year), std::uint8_t(month),
                       std::uint8_t(day), std::uint8_t(hour)});
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records[0xC000 + index] = RecordRegisters(b);
}

void KrnMeter::KillRegister(int first)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dead.insert(first);
}

void KrnMeter::StaySilent(int k)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = k;
}

// Lets k more requests through and then stays silent for good; a negative k lifts the limit.
void KrnMeter::FallSilentAfter(int k)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answersLeft = k;
}

void KrnMeter::AnswerRecordsWithGarbage(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_garbage = on;
}

std::vector<int> KrnMeter::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void KrnMeter::OnLineReset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.clear();
}

void KrnMeter::OnReceive(const unsigned char* data, std::size_t n, Line& out)
{
    for (std::size_t i = 0; i < n; ++i) {
        const char c = static_cast<char>(data[i] & 0x7F);
        std::string frame;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending += c;
            if (c != '\n')
                continue;
            // Leaves m_pending empty for the next frame, so several frames in one call are handled
            // in turn.
            frame.swap(m_pending);
        }
        HandleFrame(frame, out);
    }
}

void KrnMeter::HandleFrame(const std::string& text, Line& out)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || text.size() < colon + 17)
        return;
    const int address = HexField(text, colon + 1, 2);
    const int function = HexField(text, colon + 3, 2);
    const int first = HexField(text, colon + 5, 4);
    const int count = HexField(text, colon + 9, 4);
    const int lrc = HexField(text, colon + 13, 2);
    // Requests with another function or with more than 61 registers are dropped without a reply or
    // a log entry.
    if (address < 0 || function != 3 || first < 0 || count < 1 || count > 61 || lrc < 0)
        return;
    if (((address + 3 + (first >> 8) + (first & 0xFF) + (count >> 8) + (count & 0xFF) + lrc) & 0xFF) != 0)
        return;

    std::vector<std::uint16_t> values;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(first);
        if (address != m_address || m_dead.count(first))
            return;
        if (m_silent > 0) {
            --m_silent;
            return;
        }
        if (m_answersLeft == 0)
            return;
        // Counted before the lookup, so a request for an unknown register uses up one of the
        // remaining answers too.
        if (m_answersLeft > 0)
            --m_answersLeft;
        if (m_garbage && first >= 0x8000) {
            // The line has the length of a real answer, 4 digits per register plus 8 for address,
            // function, byte count and LRC, but Z is not a hex digit.
            out.Send(":" + std::string(4 * std::size_t(count) + 8, 'Z') + "\r\n");
            return;
        }
        auto rec = m_records.find(first);
        if (rec != m_records.end()) {
            values = rec->second;
            // A record answers as a whole from its own number: fewer than six registers cut it
            // short, more are filled with zeros.
            values.resize(count, 0);
        } else {
            for (int r = 0; r < count; ++r) {
                auto it = m_regs.find(first + r);
                if (it == m_regs.end())
                    return;  // an unknown register: no answer
                values.push_back(it->second);
            }
        }
    }
    std::string body = Hex2Upper(address) + "03" + Hex2Upper(2 * count);
    // The LRC makes the sum of all bytes 0 modulo 256, so the sum has to cover the same bytes as
    // body.
    int sum = address + 3 + 2 * count;
    for (std::uint16_t v : values) {
        body += Hex2Upper(v >> 8) + Hex2Upper(v & 0xFF);
        sum += (v >> 8) + (v & 0xFF);
    }
    out.Send(":" + body + Hex2Upper((0 - sum) & 0xFF) + "\r\n");
}

void FillKrn01(KrnMeter& meter)
{
    meter.SetClock(59, 7, 23);
    meter.SetFloat(112, 1.5f);
    meter.SetRunTime(125, 12, 300);
    meter.SetFloat(120, 1234.5f);
}

// Differs from FillKrn01 in the run time register, 124 instead of 125, and adds the serial, the
// installation date and the archives.
void FillKrn01i(KrnMeter& meter)
{
    meter.SetSerial(123456);
    meter.SetInstallDate(16, 3, 25);
    meter.SetClock(59, 7, 23);
    meter.SetFloat(112, 1.5f);
    meter.SetRunTime(124, 12, 300);
    meter.SetFloat(120, 1234.5f);
    meter.SetRings(7456 + 50, false, 256, true);
    for (int i = 0; i < 5; ++i)
        meter.SetDayRecord(i, 10.0f + i, 600 + i, 1, 24, 1, 1 + i);
    // 720 hours make 30 days of 24 records in a calendar with 28 days to a month: i = 671 is 28
    // January 23:00, i = 672 is 1 February 00:00 and i = 719 is 2 February 23:00. The value equals
    // the index, so a record read from the wrong place is easy to spot.
    for (int i = 0; i < 720; ++i)
        meter.SetHourRecord(i, float(i), 60, 2, 24, 1 + (i / 24) / 28, 1 + (i / 24) % 28, i % 24);
}

}  // namespace sim
