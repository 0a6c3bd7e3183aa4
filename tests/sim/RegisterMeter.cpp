/*
 * Plays the meters on a Modbus ASCII line. OnReceive collects bytes up to a line feed and passes
 * the line to HandleFrame, which decodes and logs it, then answers from the register table of the
 * addressed meter, bent by whichever faults are armed. One mutex guards the tables, counters, log
 * and pending bytes, and OnReceive holds it through the whole exchange, so HandleFrame must not
 * lock it again.
 */
#include "tests/sim/RegisterMeter.h"

#include <cstdio>

namespace sim {

namespace {

// Returns -1 when the text ends too early or holds anything but digits and capital A to F; lower
// case is refused.
int HexValue(const std::string& s, std::size_t pos, std::size_t digits)
{
    int v = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        if (pos + i >= s.size())
            return -1;
        const char c = s[pos + i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// The LRC is the negated sum of the byte values, not of their hex characters, so all bytes with
// the LRC add up to 0 modulo 256. Address 1 with one register 0x1234 sums to 0x4C, gets B4 and
// goes out as ":0103021234B4" with CR LF.
std::string WithLrc(std::string body, int sum)
{
    return ":" + body + Hex2((0 - sum) & 0xFF) + "\r\n";
}

}  // namespace

std::string Hex2(int value)
{
    char t[4];
    std::snprintf(t, sizeof(t), "%02X", value & 0xFF);
    return t;
}

std::string RegisterMeter::BuildAnswer(int address, const std::vector<std::uint16_t>& values)
{
    const int bytes = static_cast<int>(values.size()) * 2;
    std::string body = Hex2(address) + "03" + Hex2(bytes);
    int sum = address + 3 + bytes;
    for (std::uint16_t v : values) {
        body += Hex2(v >> 8) + Hex2(v & 0xFF);
        sum += (v >> 8) + (v & 0xFF);
    }
    return WithLrc(body, sum);
}

std::string RegisterMeter::BuildException(int address, int function, int code)
{
    // The high bit of the function marks an exception: function 3 comes back as 83.
    const int f = 0x80 | function;
    return WithLrc(Hex2(address) + Hex2(f) + Hex2(code), address + f + code);
}

// The first register stored for an address also makes the simulator answer to that address.
void RegisterMeter::SetRegister(int address, int reg, std::uint16_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registers[address][reg] = value;
}

void RegisterMeter::SetRegisters(int address, int first, const std::vector<std::uint16_t>& values)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::size_t i = 0; i < values.size(); ++i)
        m_registers[address][first + static_cast<int>(i)] = values[i];
}

// Each counter is replaced, not added to, by a later call.
void RegisterMeter::StaySilent(int k) { std::lock_guard<std::mutex> l(m_mutex); m_silent = k; }
void RegisterMeter::AnswerShort(int k) { std::lock_guard<std::mutex> l(m_mutex); m_short = k; }
void RegisterMeter::CorruptLrc(int k) { std::lock_guard<std::mutex> l(m_mutex); m_badLrc = k; }
void RegisterMeter::SetAnswerBit7(bool on) { std::lock_guard<std::mutex> l(m_mutex); m_answerBit7 = on; }

void RegisterMeter::AnswerException(int k, int code)
{
    // Count and code change under one lock, so no request sees the new count with the old code.
    std::lock_guard<std::mutex> l(m_mutex);
    m_exception = k;
    m_exceptionCode = code;
}

std::vector<RegisterRequest> RegisterMeter::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::size_t RegisterMeter::RequestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

// Drops only the unfinished line; registers, armed faults and the log stay.
void RegisterMeter::OnLineReset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.clear();
}

void RegisterMeter::OnReceive(const unsigned char* data, std::size_t n, Line& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::size_t i = 0; i < n; ++i) {
        m_pending.push_back(static_cast<char>(data[i]));
        // Bit 7 may carry parity, so a line feed can also arrive as 0x8A.
        if ((data[i] & 0x7F) == '\n') {
            HandleFrame(m_pending, out);
            m_pending.clear();
        }
    }
}

void RegisterMeter::HandleFrame(const std::string& raw, Line& out)
{
    RegisterRequest req;
    req.raw = raw;
    req.bit7Ok = true;
    std::string text;
    for (char c : raw) {
        const unsigned char b = static_cast<unsigned char>(c);
        const bool set = (b & 0x80) != 0;
        if ((m_expect == Bit7::Set && !set) || (m_expect == Bit7::Clear && set))
            req.bit7Ok = false;
        text.push_back(static_cast<char>(b & 0x7F));
    }
    // The frame proper starts at the last ':' (a request may carry a lead-in).
    const std::size_t colon = text.rfind(':');
    // A request is exactly 17 characters from its colon: the colon, 14 hex digits and CR LF.
    if (colon != std::string::npos && text.size() == colon + 17 && text.compare(colon + 15, 2, "\r\n") == 0) {
        req.address = HexValue(text, colon + 1, 2);
        req.function = HexValue(text, colon + 3, 2);
        req.first = HexValue(text, colon + 5, 4);
        req.count = HexValue(text, colon + 9, 4);
        const int lrc = HexValue(text, colon + 13, 2);
        req.framed = req.address >= 0 && req.function >= 0 && req.first >= 0 && req.count >= 0 && lrc >= 0;
        if (req.framed) {
            // The received LRC is part of the sum, so an intact request gives 0: 01 03 0000 0002
            // adds up to 6, and its LRC FA makes 256.
            const int sum = req.address + req.function + (req.first >> 8) + (req.first & 0xFF) + (req.count >> 8) +
                            (req.count & 0xFF) + lrc;
            req.lrcOk = (sum & 0xFF) == 0;
        }
    }
    // Logged before the checks, so unreadable requests and those for other addresses show up in
    // Requests too.
    m_requests.push_back(req);
    // A real meter ignores what it cannot read and answers only its own address.
    if (!req.framed || !req.lrcOk || !req.bit7Ok)
        return;
    const auto table = m_registers.find(req.address);
    if (table == m_registers.end())
        return;
    // Reached only by intact requests to a known address, so others do not use up the silence.
    if (m_silent > 0) {
        --m_silent;
        return;
    }
    std::string answer;
    if (m_exception > 0) {
        --m_exception;
        answer = BuildException(req.address, req.function, m_exceptionCode);
    } else if (req.function != 3) {
        answer = BuildException(req.address, req.function, 1);
    } else {
        std::vector<std::uint16_t> values;
        for (int r = req.first; r < req.first + req.count; ++r) {
            const auto it = table->second.find(r);
            // One missing register spoils the whole range: the answer is exception 2 and not a
            // partial list.
            if (it == table->second.end()) {
                values.clear();
                break;
            }
            values.push_back(it->second);
        }
        if (values.empty() || req.count < 1)
            answer = BuildException(req.address, 3, 2);
        else
            answer = BuildAnswer(req.address, values);
    }
    if (m_badLrc > 0) {
        --m_badLrc;
        const std::size_t at = answer.size() - 3;  // the LRC's low digit
        // The digit always changes but stays a hex digit, so the frame can be read and fails on
        // its LRC alone.
        answer[at] = answer[at] == '0' ? '1' : '0';
    }
    if (m_short > 0) {
        --m_short;
        // Removes the line feed, so the answer never completes its line. This can hit the same
        // answer as the LRC fault.
        answer.pop_back();
    }
    // Comes last, so that CR and LF get the bit as well and the LRC fault above still compares
    // plain characters.
    if (m_answerBit7)
        for (char& c : answer)
            c = static_cast<char>(static_cast<unsigned char>(c) | 0x80);
    out.Send(answer);
}

}  // namespace sim
