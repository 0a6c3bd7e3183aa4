/*
 * Plays the modem end of a simulated line. In command mode received bytes gather into a line that
 * is answered at its CR; during a call they go on to the remote device, except for pluses held
 * back as a possible escape. Whatever depends on time passing, such as a delayed dial answer or
 * the silence after an escape, is completed from the idle call. One mutex guards the state and the
 * private helpers run with it held, so neither they nor a remote called from them may use the
 * public methods.
 */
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
    // The flag is set only right after an entry is added, so back() has one to fill in.
    if (m_awaitAfter) {
        m_escapes.back().silenceAfterMs = now - m_lastPlus;
        m_awaitAfter = false;
    }
    const std::int64_t silence = now - m_lastByte;
    m_lastByte = now;
    if (m_connected) {
        for (std::size_t i = 0; i < n; ++i) {
            // The top bit is masked off so that a parity bit does not hide the plus.
            const bool plus = (data[i] & 0x7F) == '+';
            // The bytes of one call share one time stamp, so only the first of them can follow a
            // silence. The second and third plus need no pause before them.
            if (plus && m_pluses == 0 && i == 0 && silence >= GuardFloor()) {
                m_pluses = 1;
                m_plusBefore = silence;
                m_lastPlus = now;
            } else if (plus && m_pluses > 0 && m_pluses < 3) {
                ++m_pluses;
                m_lastPlus = now;
            } else {
                // A fourth plus also ends up here: the three held ones are sent on, then the
                // fourth itself.
                FlushPluses(out);
                if (m_remote)
                    m_remote->OnReceive(data + i, 1, out);
            }
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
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
        // "ATDP123" leaves "P123", and dropping the P or T gives the routed form "123".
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
    // A scripted answer wins over the missing route, because found is already set by then.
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
    // The line and the dialled number are logged by now, but a silent modem neither answers nor
    // connects.
    if (m_silent)
        return;
    if (dial) {
        m_dialAnswer = answer;
        m_dialDue = plat::NowMs() + m_dialDelayMs;
        if (m_dialDelayMs <= 0) {
            // The text of the answer decides the state: a scripted BUSY leaves the modem in
            // command mode.
            if (m_dialAnswer.find("CONNECT") != std::string::npos)
                Connect();
            out.Send(m_dialAnswer);
            m_dialDue = -1;
        }
        return;
    }
    out.Send(answer);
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
    if (m_dialDue >= 0 && now >= m_dialDue) {
        m_dialDue = -1;
        if (m_dialAnswer.find("CONNECT") != std::string::npos)
            Connect();
        out.Send(m_dialAnswer);
    }
    // While pluses are held the remote gets no idle turn, so its own output does not fall into a
    // possible escape.
    if (m_connected && m_remote && m_pluses == 0)
        m_remote->OnIdle(out);
}

}  // namespace sim
