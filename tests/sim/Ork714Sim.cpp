/*
 * Plays a device that answers framed requests for values, archive columns and archive records, and
 * fails on demand. OnReceive collects bytes, ParseFrame finds where a request ends, HandleFrame
 * logs it, checks its CRC and applies one fault at most, and Answer builds the text that Frame
 * wraps. Settings, fault counters and the request log are shared with the calling tests under
 * m_mutex, while m_input belongs to the line callbacks. Archives are walked backwards: each record
 * answer carries the moment to ask for next.
 */
#include "tests/sim/Ork714Sim.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace sim {
namespace {

constexpr char DLE = 0x10;
constexpr char HT = 0x09;
constexpr char FF = 0x0C;

// Days since 1970-01-01. January and February count as months of the previous year, so the leap
// day falls at the end of the counted year. For 1970-01-01, y becomes 1969, era 4, yoe 369 and doy
// 306, which add up to 719468 and give 0.
std::int64_t DaysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = static_cast<int>(y - era * 400);
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// Bitwise CRC-16 with polynomial 0x1021, start value 0, highest bit first, over bytes [from, to).
std::uint16_t Crc(const std::string& bytes, std::size_t from, std::size_t to)
{
    std::uint16_t crc = 0;
    for (std::size_t i = from; i < to; ++i) {
        crc ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[i]) << 8);
        for (int b = 0; b < 8; ++b)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Doubles each DLE of the text, so that DLE 0x03 can only be the end mark. The function byte goes
// out undoubled at index 4, where HandleFrame reads it.
std::string Frame(std::uint8_t function, const std::string& text)
{
    std::string f{DLE, 0x01, DLE, 0x1F, static_cast<char>(function), DLE, 0x02};
    for (char c : text) {
        f += c;
        if (c == DLE)
            f += DLE;
    }
    f += DLE;
    f += 0x03;
    // Starts at index 2, so the leading DLE 0x01 is left out but the end mark is covered.
    // HandleFrame checks requests over the same range.
    const std::uint16_t crc = Crc(f, 2, f.size());
    f += static_cast<char>(crc >> 8);
    f += static_cast<char>(crc & 0xFF);
    return f;
}

// Length of a whole frame at the start of `buf` (0: not yet); `text` gets
// its undoubled text.
std::size_t ParseFrame(const std::string& buf, std::string& text)
{
    if (buf.size() < 7)
        return 0;
    text.clear();
    // The text starts after the seven header bytes. The end mark is tested before the doubled DLE,
    // and skipping the first DLE of a pair keeps its second one from being taken for the start of
    // an end mark.
    for (std::size_t i = 7; i + 1 < buf.size(); ++i) {
        // Two CRC bytes follow the end mark. With DLE at index 7, an empty text, the frame is 11
        // bytes long and stays incomplete until all 11 are there.
        if (buf[i] == DLE && buf[i + 1] == 0x03)
            return i + 4 <= buf.size() ? i + 4 : 0;
        if (buf[i] == DLE && buf[i + 1] == DLE)
            ++i;
        text += buf[i];
    }
    return 0;
}

// Gives one part more than there are separators, empty ones included. A record that begins with HT
// therefore has an empty part 0 and its first field in part 1, which the callers rely on.
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t pos; (pos = s.find(sep, start)) != std::string::npos; start = pos + 1)
        parts.push_back(s.substr(start, pos - start));
    parts.push_back(s.substr(start));
    return parts;
}

int ToInt(const std::string& s) { return s.empty() ? 0 : std::atoi(s.c_str()); }

std::string Two(int v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v % 100);
    return b;
}

// Six fields, each closed by HT, then FF: 15.03.2024 12:00:00 becomes 15, 03, 24, 12, 00, 00. A
// bad stamp has "x" for its day and is otherwise complete.
std::string StampRecord(const Ork714Time& t, bool bad)
{
    std::string r = (bad ? std::string("x") : Two(t.day)) + HT;
    for (int v : {t.month, t.year, t.hour, t.minute, t.second})
        r += Two(v) + HT;
    return r + FF;
}

}  // namespace

std::int64_t Ork714Seconds(const Ork714Time& t)
{
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// Inverse of Ork714Seconds. The division rounds down for negative times too: -1 gives day -1 and
// second 86399, which is 31.12.1969 23:59:59.
Ork714Time Ork714FromSeconds(std::int64_t s)
{
    std::int64_t z = (s >= 0 ? s : s - 86399) / 86400;
    const int secs = static_cast<int>(s - z * 86400);
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = static_cast<int>(z - era * 146097);
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    Ork714Time t;
    t.day = doy - (153 * mp + 2) / 5 + 1;
    t.month = mp < 10 ? mp + 3 : mp - 9;
    // Undoes the shift of January and February into the previous counted year.
    t.year = static_cast<int>(yoe + era * 400) + (t.month <= 2);
    t.hour = secs / 3600;
    t.minute = secs / 60 % 60;
    t.second = secs % 60;
    return t;
}

// The clock is kept as text and does not advance. The lock is taken in SetClockTexts, not here.
void Ork714Sim::SetClock(const Ork714Time& t)
{
    SetClockTexts(Two(t.day) + "." + Two(t.month) + "." + Two(t.year),
                  Two(t.hour) + ":" + Two(t.minute) + ":" + Two(t.second));
}

void Ork714Sim::SetClockTexts(std::string date, std::string time)
{
    std::lock_guard lock(m_mutex);
    m_clockDate = std::move(date);
    m_clockTime = std::move(time);
}

void Ork714Sim::SetParameter(int channel, int parameter, std::string value)
{
    std::lock_guard lock(m_mutex);
    m_parameters[{channel, parameter}] = std::move(value);
}

void Ork714Sim::SetDays(Archive archive)
{
    std::lock_guard lock(m_mutex);
    m_days = std::move(archive);
}

void Ork714Sim::SetHours(Archive archive)
{
    std::lock_guard lock(m_mutex);
    m_hours = std::move(archive);
}

void Ork714Sim::SilentFor(int n) { std::lock_guard lock(m_mutex); m_silent = n; }
void Ork714Sim::BadCrcFor(int n) { std::lock_guard lock(m_mutex); m_badCrc = n; }
void Ork714Sim::ShortFor(int n) { std::lock_guard lock(m_mutex); m_short = n; }
void Ork714Sim::EndlessFor(int n) { std::lock_guard lock(m_mutex); m_endless = n; }
void Ork714Sim::SetDleInTexts(bool on) { std::lock_guard lock(m_mutex); m_dle = on; }
// The first n requests with a correct CRC are answered normally before faults begin. With a delay
// of 2 and SilentFor(1), the third request is dropped and the fourth answered.
void Ork714Sim::FaultsAfter(int n) { std::lock_guard lock(m_mutex); m_faultDelay = n; }

std::vector<Ork714Sim::Request> Ork714Sim::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int Ork714Sim::CountRequests(std::uint8_t function) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_requests.begin(), m_requests.end(),
                                          [function](const Request& r) { return r.function == function; }));
}

void Ork714Sim::ClearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

// Requests already logged count as well, since the predicate is tested before waiting. It runs
// with m_mutex held, so it should look only at the list it is given and not call Requests().
bool Ork714Sim::WaitForRequests(const std::function<bool(const std::vector<Request>&)>& pred,
                                int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_requested.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(m_requests); });
}

bool Ork714Sim::IsChannelRequest(const Request& r)
{
    // Every record of a values request names its channel: HT channel HT parameter FF.
    if (r.function != kReadParameters || r.text.size() < 2 || r.text[0] != HT)
        return false;
    const int channel = ToInt(r.text.substr(1, r.text.find(HT, 1) - 1));
    return channel >= 1 && channel <= 5;
}

// Drops a half-received request so that it cannot join up with bytes arriving after the reset. The
// log and the fault counters stay.
void Ork714Sim::OnLineReset()
{
    m_input.clear();
    m_streamLeft = 0;
}

// Sends the endless answer in pieces of at most 256 bytes, which lets a new request cut it short
// between pieces.
void Ork714Sim::OnIdle(Line& out)
{
    if (m_streamLeft == 0)
        return;
    const std::size_t n = m_streamLeft < 256 ? m_streamLeft : 256;
    out.Send(std::string(n, 0x55));
    m_streamLeft -= n;
}

void Ork714Sim::OnReceive(const unsigned char* data, std::size_t n, Line& out)
{
    m_input.append(reinterpret_cast<const char*>(data), n);
    for (;;) {
        // The braces make a two-character string; parentheses would make sixteen copies of 0x01.
        const std::size_t start = m_input.find(std::string{DLE, 0x01});
        if (start == std::string::npos) {
            // A DLE at the very end may be the first half of the next start.
            m_input.erase(0, !m_input.empty() && m_input.back() == DLE ? m_input.size() - 1 : m_input.size());
            return;
        }
        m_input.erase(0, start);
        std::string text;
        const std::size_t len = ParseFrame(m_input, text);
        // An incomplete request stays in m_input and is parsed again from its start when more
        // bytes come.
        if (len == 0)
            return;
        const std::string raw = m_input.substr(0, len);
        m_input.erase(0, len);
        // A complete new request ends a running endless answer. This must come before HandleFrame,
        // which may start another one.
        m_streamLeft = 0;
        HandleFrame(raw, out);
    }
}

void Ork714Sim::HandleFrame(const std::string& raw, Line& out)
{
    std::string text;
    ParseFrame(raw, text);
    const auto function = static_cast<std::uint8_t>(raw[4]);
    std::string answer;
    {
        std::lock_guard lock(m_mutex);
        // Logged before the CRC check, so CountRequests and WaitForRequests also see requests that
        // get no answer.
        m_requests.push_back({function, text, raw});
        m_requested.notify_all();
        if (Crc(raw, 2, raw.size() - 2) !=
            ((static_cast<std::uint8_t>(raw[raw.size() - 2]) << 8) | static_cast<std::uint8_t>(raw.back())))
            return;  // a request with a wrong CRC gets no answer
        const bool faults = m_faultDelay == 0;
        if (!faults)
            --m_faultDelay;
        if (faults && m_silent > 0) {
            --m_silent;
            return;
        }
        if (faults && m_endless > 0) {
            --m_endless;
            m_streamLeft = kEndlessBytes;
            return;
        }
        answer = Frame(function, Answer(function, text));
        if (faults && m_badCrc > 0) {
            --m_badCrc;
            // The XOR always changes the last CRC byte, so the frame keeps its length and fails
            // only the check.
            answer.back() = static_cast<char>(answer.back() ^ 0x5A);
        } else if (faults && m_short > 0) {
            --m_short;
            // Cuts both CRC bytes and the 0x03 of the end mark, so a reader never finds the end of
            // the frame.
            answer.resize(answer.size() - 3);
        }
    }
    // Sent after the lock is released, so a slow line does not hold up tests that read the log or
    // change settings.
    out.Send(answer);
}

// Called with m_mutex held by HandleFrame, as the answers read the clock, parameters and archives.
// An unknown function gets a frame with empty text.
std::string Ork714Sim::Answer(std::uint8_t function, const std::string& text)
{
    switch (function) {
    case kReadParameters: return AnswerParameters(text);
    case kArchiveStructure: return AnswerStructure(text);
    case kArchiveRecord: return AnswerRecord(text);
    default: return {};
    }
}

std::string Ork714Sim::AnswerParameters(const std::string& text)
{
    std::string out;
    for (const std::string& rec : Split(text, FF)) {
        const std::vector<std::string> f = Split(rec, HT);
        // Also skips the empty part that Split returns after the last FF.
        if (f.size() < 3)
            continue;
        const int channel = ToInt(f[1]);
        const int parameter = ToInt(f[2]);
        std::string value = "0";
        // These units hold what looks like an end mark and a text start, so a reader must undouble
        // DLE properly to get through them.
        std::string units = m_dle ? std::string{'G', DLE, 0x03, 'J', DLE, 0x02, DLE} : std::string("GJ");
        if (channel == 0 && parameter == 60) {
            value = m_clockDate;
            units = "dd.mm.yy";
        } else if (channel == 0 && parameter == 61) {
            value = m_clockTime;
            units = "hh:mm:ss";
        } else if (auto it = m_parameters.find({channel, parameter}); it != m_parameters.end()) {
            value = it->second;
        }
        // Each request record is echoed before its value. With the demo data, channel 1 parameter
        // 156 gives HT 1 HT 156 FF HT 1156.5 HT GJ FF; a parameter never set reads as "0".
        out += rec + FF + HT + value + HT + units + FF;
    }
    return out;
}

std::string Ork714Sim::AnswerStructure(const std::string& text)
{
    const std::vector<std::string> f = Split(text, HT);
    const int archive = f.size() > 2 ? ToInt(f[2]) : 0;
    std::string out = text.substr(0, text.find(FF) + 1);
    const Archive* a = archive == kDaysArchive ? &m_days : archive == kHoursArchive ? &m_hours : nullptr;
    if (!a)
        return out;
    for (std::size_t i = 0; i < a->columns.size(); ++i) {
        const std::string name = m_dle ? std::string{'K', DLE, 0x03, DLE} : "K" + std::to_string(i + 1);
        // Column numbers count from 1; the first demo day column reads HT 1 HT K1 HT 1 HT 201 FF.
        out += HT + std::to_string(i + 1) + HT + name + HT + std::to_string(a->columns[i].channel) + HT +
               std::to_string(a->columns[i].parameter) + FF;
    }
    return out;
}

std::string Ork714Sim::AnswerRecord(const std::string& text)
{
    const std::size_t headEnd = text.find(FF);
    const std::string head = text.substr(0, headEnd + 1);
    const std::vector<std::string> h = Split(head, HT);
    const int archive = h.size() > 2 ? ToInt(h[2]) : 0;
    const std::vector<std::string> f = Split(text.substr(headEnd + 1), HT);
    if (f.size() < 7)
        return head;
    Ork714Time asked;
    asked.day = ToInt(f[1]);
    asked.month = ToInt(f[2]);
    // Accepts two-digit and full years: 24 and 2024 both mean 2024.
    asked.year = ToInt(f[3]) >= 1000 ? ToInt(f[3]) : 2000 + ToInt(f[3]);
    asked.hour = ToInt(f[4]);
    asked.minute = ToInt(f[5]);
    asked.second = ToInt(f[6]);
    const bool days = archive == kDaysArchive;
    const Archive& a = days ? m_days : m_hours;
    const std::int64_t period = days ? 86400 : 3600;
    const std::int64_t m = Ork714Seconds(asked);

    const Record* best = nullptr;
    for (const Record& r : a.records) {
        const std::int64_t t = Ork714Seconds(r.time);
        // Picks the newest record strictly before the asked moment, whatever the list order. Were
        // an equal time accepted, asking for a day record's own stamp would return that record
        // again and the walk would never move on.
        if (t < m && (!best || t > Ork714Seconds(best->time)))
            best = &r;
    }
    // With nothing earlier, the answer is a single value "-1" stamped one period before the asked
    // moment, so the walk can still go on backwards.
    Record empty{Ork714FromSeconds(m - period), {"-1"}};
    const Record& r = best ? *best : empty;
    // Days: second stamp the start of the day, third its own stamp; hours:
    // second its own stamp, third half an hour before it. The third stamp is
    // always the next moment to ask for.
    const std::int64_t t = Ork714Seconds(r.time);
    Ork714Time second = Ork714FromSeconds(days ? t - period : t);
    // In the demo hours, asking for 12:00 finds 11:00 and returns 10:30 as the next moment, which
    // in turn finds 10:00, so no hour is skipped.
    Ork714Time third = Ork714FromSeconds(days ? t : t - 1800);
    // A record may name another next moment, which replaces the computed one.
    if (r.next)
        third = *r.next;
    std::string out = head + StampRecord(asked, false) + StampRecord(second, r.badStamp) + StampRecord(third, false);
    for (const std::string& v : r.values)
        out += HT + v + FF;
    return out;
}

void FillOrk714Demo(Ork714Sim& device)
{
    const Ork714Time now{2024, 3, 15, 12, 30, 0};
    device.SetClock(now);
    for (int channel = 1; channel <= 5; ++channel)
        for (int parameter : {156, 155, 150, 157, 158, 160, 161, 163})
            device.SetParameter(channel, parameter, std::to_string(channel * 1000 + parameter) + ".5");
    Ork714Sim::Archive days{{{1, 201}, {1, 206}, {1, 221}, {2, 201}, {2, 211}}, {}};
    Ork714Sim::Archive hours{{{1, 200}, {1, 205}, {1, 220}, {2, 200}, {2, 210}}, {}};
    // Day stamps run from 15.03.2024 back to 05.02.2024, with first values 100 to 139.
    for (int i = 0; i < 40; ++i) {
        const std::int64_t day = Ork714Seconds({2024, 3, 15, 0, 0, 0}) - i * 86400;
        days.records.push_back({Ork714FromSeconds(day), {std::to_string(100 + i), "1.5", "2.5", "3.5", "4.5"}});
    }
    // Hour stamps run from 15.03.2024 12:00 back to 12.03.2024 13:00, with first values 0 to 71.
    for (int i = 0; i < 72; ++i) {
        const std::int64_t hour = Ork714Seconds({2024, 3, 15, 12, 0, 0}) - i * 3600;
        hours.records.push_back({Ork714FromSeconds(hour), {std::to_string(i), "0.5", "60.25", "1", "2"}});
    }
    device.SetDays(std::move(days));
    device.SetHours(std::move(hours));
}

}  // namespace sim
