/*
 * Simulates a meter that prints a text report at a set period and sends its whole 32768-byte
 * memory when it receives a 'G'. Text and image are built and sent by free functions that need no
 * meter object; the class adds the settings, the counters and the timing. Receive and idle calls
 * share the time of the next printout, so a download pushes it back. State is read or copied under
 * the mutex, and the sending is done after it is released.
 */
#include "tests/sim/Kalvo1Meter.h"

#include <charconv>
#include <cstdio>

#include "platform/Clock.h"

namespace sim {

namespace {

// to_chars ignores the locale, so the decimal mark is a point everywhere: 1.5 gives "1.500".
std::string Number(double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    return std::string(buf, r.ptr);
}

// Puts the tens in the high half of the byte, so 24 becomes 0x24. The value must lie in 0 to 99.
std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); }

void Put16(std::vector<std::uint8_t>& m, int at, int v)
{
    m[at] = static_cast<std::uint8_t>(v);
    m[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Lowest byte first: 12345678 (0xBC614E) is stored as 4E 61 BC 00.
void Put32(std::vector<std::uint8_t>& m, int at, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        m[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

}  // namespace

std::string Kalvo1PrintoutText(const Kalvo1Printout& p, bool malformed)
{
    std::string t = "?\r\nKALVO-1   N 000017\r\ng/t:";
    for (double v : p.gt)
        t += " " + Number(v);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "\r\n%02d.%02d.%02d %02d:%02d:%02d\r\n", p.day % 100, p.month % 100,
                  p.year % 100, p.hour % 100, p.minute % 100, p.second % 100);
    t += stamp;
    // The malformed label has the same length as the good one, so only its content gives it away.
    t += malformed ? "m-q:" : "m/q:";
    for (double v : p.mq)
        t += " " + Number(v);
    t += "\r\n";
    // Spaces go in before the final CR LF, so a short text grows to 100 characters and still ends
    // with its line end.
    while (t.size() < 100)
        t.insert(t.size() - 2, " ");
    return t;
}

// Needs an image of at least 32 blocks of 1024 bytes, since the size is not looked at here. Blocks
// count from 1, so a fault block outside 1 to 32 leaves the transfer whole. A fault ends the
// transfer at its block, and the blocks after it are not sent.
void SendKalvo1Image(Line& out, const std::vector<std::uint8_t>& image, Kalvo1Fault fault, int faultBlock)
{
    out.Send("G", 1);
    for (int k = 1; k <= 32; ++k) {
        const std::uint8_t* block = image.data() + 1024 * (k - 1);
        // The sum is kept to one byte, that is modulo 256.
        std::uint8_t sum = 0;
        for (int i = 0; i < 1024; ++i)
            sum = static_cast<std::uint8_t>(sum + block[i]);
        const bool here = fault != Kalvo1Fault::None && k == faultBlock;
        if (here && fault == Kalvo1Fault::ShortBlock) {
            out.Send(block, 1023);
            return;
        }
        out.Send(block, 1024);
        if (here && fault == Kalvo1Fault::MissingSum)
            return;
        if (here && fault == Kalvo1Fault::WrongSum) {
            // XOR with a value other than zero gives a different byte for any sum, so the result
            // cannot be right by chance.
            sum = static_cast<std::uint8_t>(sum ^ 0x5A);
            out.Send(&sum, 1);
            return;
        }
        out.Send(&sum, 1);
    }
}

// Takes ASCII and two-byte UTF-8 only. 'К' is D0 9A, which gives 0x41A and so the byte 0x8A. The
// small letters need two ranges because their codes are not in one run; other characters become
// '?'.
std::string Kalvo1OemText(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80 || i + 1 >= utf8.size()) {
            out += static_cast<char>(c);
            continue;
        }
        const unsigned cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        if (cp >= 0x410 && cp <= 0x43F)
            out += static_cast<char>(0x80 + (cp - 0x410));  // А..Я, а..п
        else if (cp >= 0x440 && cp <= 0x44F)
            out += static_cast<char>(0xE0 + (cp - 0x440));  // р..я
        else
            out += '?';
    }
    return out;
}

std::vector<std::uint8_t> Kalvo1DemoImage()
{
    std::vector<std::uint8_t> m(32768, 0);
    Put16(m, 0, 0x5AA5);
    Put16(m, 2, 0x300);
    const int days = 40;
    // For 40 days this is 0x87E0: the last day record's place in the image, 0x7E0, plus 0x8000.
    Put16(m, 4, 0x8300 + 32 * (days - 1));
    m[6] = 2;
    m[7] = 3;
    const std::string name = Kalvo1OemText("Котельная 5");
    for (std::size_t i = 0; i < name.size() && i < 16; ++i)
        m[32 + i] = static_cast<std::uint8_t>(name[i]);
    Put32(m, 96, 12345678);
    Put32(m, 100, 987654);
    Put32(m, 104, 876543);
    const std::uint8_t dates[6] = {Bcd(15), Bcd(3), Bcd(16), Bcd(10), Bcd(1), Bcd(24)};
    for (int i = 0; i < 6; ++i)
        m[128 + i] = dates[i];
    Put16(m, 134, days);
    for (int d = 0; d < days; ++d) {
        const int at = 0x300 + 32 * d;
        Put32(m, at + 0, 150000 + 1000 * d);
        Put32(m, at + 4, 250000 + 100 * d);
        Put32(m, at + 8, 240000);
        Put32(m, at + 12, 1440 * 7000);
        Put32(m, at + 16, 1440 * 5000);
        Put16(m, at + 20, 1440);
        // The first 31 records are days 1 to 31 of month 12 and the other nine are days 1 to 9 of
        // month 1.
        const int day = d < 31 ? d + 1 : d - 30;
        m[at + 22] = Bcd(d < 31 ? 12 : 1);
        m[at + 23] = Bcd(day);
        Put16(m, at + 24, 60);
    }
    for (int d = days - 3; d < days; ++d)
        for (int h = 0; h < 24; ++h) {
            // Hour records are 12 bytes each in a ring of 62 days. Day 37, hour 0 is record 888,
            // at 0x5CA0.
            const int at = 0x3300 + (24 * (d % 62) + h) * 12;
            Put16(m, at, 7000 + h);
            Put16(m, at + 2, 5000);
            Put16(m, at + 4, 1000);
            Put16(m, at + 6, 950);
        }
    return m;
}

Kalvo1Meter::Kalvo1Meter() : m_image(Kalvo1DemoImage()) {}

void Kalvo1Meter::SetImage(std::vector<std::uint8_t> image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cut or filled with zeros to the full size, because SendKalvo1Image reads all 32 blocks.
    image.resize(32768, 0);
    m_image = std::move(image);
}

void Kalvo1Meter::SetPrintout(const Kalvo1Printout& p)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_printout = p;
}

void Kalvo1Meter::SetPrintouts(Printouts mode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mode = mode;
}

void Kalvo1Meter::SetPeriodMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_periodMs = ms;
}

void Kalvo1Meter::SetFault(Kalvo1Fault fault, int block)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fault = fault;
    m_faultBlock = block;
}

void Kalvo1Meter::SetSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

int Kalvo1Meter::Downloads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_downloads;
}

int Kalvo1Meter::PrintoutsSent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

void Kalvo1Meter::OnReceive(const unsigned char* data, std::size_t n, Line& out)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (data[i] != 'G')
            continue;
        std::vector<std::uint8_t> image;
        Kalvo1Fault fault;
        int block;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A silent meter does not count the request and drops the rest of the bytes in this
            // call.
            if (m_silent)
                return;
            ++m_downloads;
            image = m_image;
            fault = m_fault;
            block = m_faultBlock;
        }
        // Sent without the lock: the line takes it only as fast as the
        // reader reads.
        SendKalvo1Image(out, image, fault, block);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Taken after the image has gone out, so a full period passes between the end of a
        // download and the next printout.
        m_nextDue = plat::NowMs() + m_periodMs;
    }
}

void Kalvo1Meter::OnIdle(Line& out)
{
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::int64_t now = plat::NowMs();
        // A negative time means nothing is scheduled yet, so the first printout is due at once.
        if (m_nextDue < 0)
            m_nextDue = now;
        if (now < m_nextDue)
            return;
        // Set before the silence check, so a silent meter keeps its rhythm; m_sent stands still
        // and the printed clock with it.
        m_nextDue = now + m_periodMs;
        if (m_silent || m_mode == Printouts::Silent)
            return;
        // The clock of the printout moves on by the period.
        Kalvo1Printout p = m_printout;
        // Only whole seconds of the period count: three printouts sent at 10000 ms give 30
        // seconds, while a period below 1000 ms leaves the clock standing.
        const int step = m_sent * (m_periodMs / 1000);
        // The time wraps at midnight while the date stays: 23:59:50 plus 30 seconds prints as
        // 00:00:20 of the same day.
        const int seconds = (p.hour * 3600 + p.minute * 60 + p.second + step) % 86400;
        p.hour = seconds / 3600;
        p.minute = seconds / 60 % 60;
        p.second = seconds % 60;
        text = Kalvo1PrintoutText(p, m_mode == Printouts::Malformed);
        ++m_sent;
    }
    out.Send(text);
}

}  // namespace sim
