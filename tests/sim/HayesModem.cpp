#include "tests/sim/HayesModem.h"

#include "platform/Clock.h"

namespace sim {

// Command takes the first prefix that matches, in the order they were added. A longer prefix must
// therefore be set before a shorter one: "AT" set first would hide a later "ATD". A replaced
// answer keeps its place.
void HayesModem::SetAnswer(const std::string& prefix, const std::string& answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& a : m_answers) {
        if (a.first == prefix) {
            a.second = answer;
            return;
        }
    }
    m_answers.emplace_back(prefix, answer);
}

// The pointer is only borrowed, so the device must live as long as calls can reach it.
void HayesModem::Route(const std::string& number, Device* remote)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& r : m_routes) {
        if (r.first == number) {
            r.second = remote;
            return;
        }
    }
    m_routes.emplace_back(number, remote);
}

// The lock is released before the other Route takes it, as std::mutex cannot be locked twice by
// one thread. A device stays owned until the modem goes, even if its number is routed elsewhere
// later.
void HayesModem::Route(const std::string& number, std::unique_ptr<Device> remote)
{
    Device* d = remote.get();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_routedOwned.push_back(std::move(remote));
    }
    Route(number, d);
}

std::vector<std::string> HayesModem::Dialled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dialled;
}

void HayesModem::SetDialDelayMs(int ms) { std::lock_guard<std::mutex> l(m_mutex); m_dialDelayMs = ms; }
void HayesModem::SetGuardMs(int ms) { std::lock_guard<std::mutex> l(m_mutex); m_guardMs = ms; }
void HayesModem::SetSilent(bool on) { std::lock_guard<std::mutex> l(m_mutex); m_silent = on; }

void HayesModem::SetProgressLines(bool on, int protocolMs, int gapMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progress = on;
    m_protocolMs = protocolMs;
    m_gapMs = gapMs;
}

void HayesModem::SetDropCallOnByte(bool on) { std::lock_guard<std::mutex> l(m_mutex); m_dropOnByte = on; }

int HayesModem::DroppedCalls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

std::vector<std::string> HayesModem::Commands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

std::vector<HayesModem::EscapeSeen> HayesModem::Escapes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_escapes;
}

bool HayesModem::Connected() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connected;
}

// The silence after the third plus shows only as time passing, so this runs on each idle call and
// before newly received bytes are handled. A byte that ends the pause is then already read as part
// of a command.
void HayesModem::CheckEscape(Line& out, std::int64_t now)
{
    if (m_connected && m_pluses == 3 && now - m_lastPlus >= GuardFloor()) {
        m_connected = false;
        m_pluses = 0;
        m_escapes.push_back({m_plusBefore, -1});
        m_awaitAfter = true;
        if (!m_silent)
            out.Send("\r\nOK\r\n");
    }
}

// With the default guard time of 1000 ms a pause of 900 ms is enough.
std::int64_t HayesModem::GuardFloor() const
{
    // Bytes are stamped when this thread reads them, which under load can be
    // a few milliseconds after they were written: a tenth of the guard time
    // is allowed for that, so only a pause plainly too short is refused.
    return m_guardMs - m_guardMs / 10;
}

// Pluses that turn out to be data are passed on before the byte that broke the row, which keeps
// the order the sender used.
void HayesModem::FlushPluses(Line& out)
{
    if (m_remote && m_pluses > 0) {
        const std::string plus(static_cast<std::size_t>(m_pluses), '+');
        m_remote->OnReceive(reinterpret_cast<const unsigned char*>(plus.data()), plus.size(), out);
    }
    m_pluses = 0;
}

void HayesModem::OnReceive(const unsigned char* data, std::size_t n, Line& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::int64_t now = plat::NowMs();
    CheckEscape(out, now);
    if (m_awaitAfter) {
        m_escapes.back().silenceAfterMs = now - m_lastPlus;
        m_awaitAfter = false;
    }
    const std::int64_t silence = now - m_lastByte;
    m_lastByte = now;
    if (m_connected) {
        for (std::size_t i = 0; i < n; ++i) {
            const bool plus = (data[i] & 0x7F) == '+';
            if (plus && m_pluses == 0 && i == 0 && silence >= GuardFloor()) {
                m_pluses = 1;
                m_plusBefore = silence;
                m_lastPlus = now;
            } else if (plus && m_pluses > 0 && m_pluses < 3) {
                ++m_pluses;
                m_lastPlus = now;
            } else {
                FlushPluses(out);
                if (m_remote)
                    m_remote->OnReceive(data + i, 1, out);
            }
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (m_settingUp && m_dropOnByte) {
            DropCall(out);  // the rest of these bytes is lost with the call
            return;
        }
        const char c = static_cast<char>(data[i] & 0x7F);
        if (c == '\r') {
            m_commands.push_back(m_line);
            Command(m_line, out);
            m_line.clear();
        } else if (c != '\n') {
            m_line.push_back(c);
        }
    }
}

void HayesModem::Command(const std::string& line, Line& out)
{
    if (line.empty())
        return;
    std::string answer;
    bool found = false;
    for (const auto& a : m_answers) {
        if (line.compare(0, a.first.size(), a.first) == 0) {
            answer = a.second;
            found = true;
            break;
        }
    }
    const bool dial = line.compare(0, 3, "ATD") == 0;
    bool routed = true;
    if (dial) {
        std::string number = line.substr(3);
        if (!number.empty() && (number[0] == 'P' || number[0] == 'T'))
            number.erase(0, 1);
        m_dialled.push_back(number);
        m_remote = m_default;
        if (!m_routes.empty()) {
            routed = false;
            for (const auto& r : m_routes) {
                if (r.first == number) {
                    m_remote = r.second;
                    routed = true;
                }
            }
        }
    }
    if (!found && dial && !routed) {
        answer = "\r\nNO CARRIER\r\n";
        found = true;
    }
    if (!found) {
        if (dial)
            answer = "\r\nCONNECT 9600\r\n";
        else if (line.compare(0, 2, "AT") == 0)
            answer = "\r\nOK\r\n";
        else
            answer = "\r\nERROR\r\n";
    }
    if (m_silent)
        return;
    if (dial) {
        const std::int64_t now = plat::NowMs();
        ScheduleDialAnswer(answer, now + m_dialDelayMs);
        SendDueDialLines(out, now);
        return;
    }
    out.Send(answer);
}

void HayesModem::ScheduleDialAnswer(const std::string& answer, std::int64_t due)
{
    m_dialLines.clear();
    m_settingUp = true;
    if (answer.empty())
        return;  // the modem dials on and on
    const std::size_t at = answer.find("CONNECT");
    const bool connects = at != std::string::npos;
    if (!connects || !m_progress) {
        m_dialLines.push_back({answer, due, connects});
        return;
    }
    // The carrier's speed is the one CONNECT reports.
    std::size_t from = at + 7;
    while (from < answer.size() && answer[from] == ' ')
        ++from;
    std::size_t to = from;
    while (to < answer.size() && answer[to] >= '0' && answer[to] <= '9')
        ++to;
    const std::string speed = answer.substr(from, to - from);
    m_dialLines.push_back({"\r\nCARRIER" + (speed.empty() ? "" : " " + speed) + "\r\n", due, false});
    due += m_protocolMs;
    m_dialLines.push_back({"\r\nPROTOCOL: LAPM\r\n", due, false});
    due += m_gapMs;
    m_dialLines.push_back({"\r\nCOMPRESSION: V42BIS\r\n", due, false});
    due += m_gapMs;
    m_dialLines.push_back({answer, due, true});
}

void HayesModem::SendDueDialLines(Line& out, std::int64_t now)
{
    while (!m_dialLines.empty() && m_dialLines.front().due <= now) {
        const DialLine line = m_dialLines.front();
        m_dialLines.erase(m_dialLines.begin());
        if (m_dialLines.empty())
            m_settingUp = false;
        if (line.connects)
            Connect();
        out.Send(line.text);
    }
}

void HayesModem::DropCall(Line& out)
{
    m_dialLines.clear();
    m_settingUp = false;
    ++m_dropped;
    out.Send("\r\nNO CARRIER\r\n");
}

void HayesModem::Connect()
{
    m_connected = true;
    // The call starts afresh at the meter.
    if (m_remote)
        m_remote->OnLineReset();
}

void HayesModem::OnIdle(Line& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::int64_t now = plat::NowMs();
    CheckEscape(out, now);
    SendDueDialLines(out, now);
    if (m_connected && m_remote && m_pluses == 0)
        m_remote->OnIdle(out);
}

}  // namespace sim
