#pragma once
// A scripted Hayes modem: logs every command line, answers OK / CONNECT /
// NO CARRIER / BUSY ... as scripted, and after CONNECT passes bytes through
// to a device behind it (a simulated meter) until "+++" framed by the guard
// time of silence brings it back to command mode. With numbers routed, the
// dialled number chooses the device that answers (several meters reached
// through one modem); a number without a route gets NO CARRIER.
//
// With extended result codes on, a call that connects reports its progress
// before its result, as a real modem does: "CARRIER <speed>", then after the
// error-control negotiation "PROTOCOL: LAPM", "COMPRESSION: V42BIS" and
// "CONNECT <speed>", each framed by CR LF. A real modem also drops a call
// that is still being set up when a byte reaches it from the line; that can
// be switched on too.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/sim/SimLink.h"

namespace sim {

class HayesModem : public Device {
public:
    struct EscapeSeen {
        std::int64_t silenceBeforeMs;  // protocol ms from the last byte to the first '+'
        std::int64_t silenceAfterMs;   // from the last '+' to the next byte (-1: none yet)
    };

    // `remote` receives the data bytes while connected (may be null).
    explicit HayesModem(Device* remote = nullptr) : m_remote(remote), m_default(remote) {}
    explicit HayesModem(std::unique_ptr<Device> remote)
        : m_owned(std::move(remote)), m_remote(m_owned.get()), m_default(m_remote)
    {
    }

    // The answer to command lines starting with `prefix` (for example
    // "ATDP" -> "\r\nBUSY\r\n"); later calls for the same prefix replace it.
    // Defaults: "AT..." -> OK; "ATD..." -> CONNECT 9600; "ATH..." -> OK;
    // anything else -> ERROR; an empty line -> nothing.
    void SetAnswer(const std::string& prefix, const std::string& answer);
    // Calls to `number` (the digits after ATD, ATDP or ATDT) reach `remote`;
    // a null remote is a meter that never answers: the call connects and
    // nothing comes back. Once a route is set, other numbers get NO CARRIER.
    void Route(const std::string& number, Device* remote);
    // The same, the modem keeping the device.
    void Route(const std::string& number, std::unique_ptr<Device> remote);
    // Numbers dialled so far, in order.
    std::vector<std::string> Dialled() const;

    // Protocol ms from the dial command to its answer.
    void SetDialDelayMs(int ms);
    void SetGuardMs(int ms);
    // Answers nothing at all.
    void SetSilent(bool on);
    // Extended result codes: a call that connects sends "CARRIER <speed>"
    // when its dial answer is due, "PROTOCOL: LAPM" `protocolMs` later, then
    // "COMPRESSION: V42BIS" and "CONNECT <speed>" `gapMs` apart (protocol
    // ms); the call is up once CONNECT has gone out.
    void SetProgressLines(bool on, int protocolMs = 400, int gapMs = 80);
    // A byte from the line while a call is being set up (from the dial
    // command until its last answer line has gone out) ends the call: the
    // rest of its answer is dropped and "NO CARRIER" goes out instead.
    void SetDropCallOnByte(bool on);
    // Calls ended so.
    int DroppedCalls() const;

    // Complete command lines as received (7-bit, without the CR).
    std::vector<std::string> Commands() const;
    std::vector<EscapeSeen> Escapes() const;
    bool Connected() const;

    void OnReceive(const unsigned char* data, std::size_t n, Line& out) override;
    void OnIdle(Line& out) override;

private:
    void CheckEscape(Line& out, std::int64_t now);
    void Command(const std::string& line, Line& out);
    void FlushPluses(Line& out);
    std::int64_t GuardFloor() const;
    void Connect();
    // Schedules the answer to a dial command, due at `due`.
    void ScheduleDialAnswer(const std::string& answer, std::int64_t due);
    // Sends the dial answer lines whose time has come.
    void SendDueDialLines(Line& out, std::int64_t now);
    // A byte arrived while the call is being set up.
    void DropCall(Line& out);

    std::unique_ptr<Device> m_owned;
    Device* m_remote;
    Device* m_default;              // the remote when no number is routed
    std::vector<std::pair<std::string, Device*>> m_routes;
    std::vector<std::unique_ptr<Device>> m_routedOwned;
    std::vector<std::string> m_dialled;
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_answers;
    std::vector<std::string> m_commands;
    std::vector<EscapeSeen> m_escapes;
    std::string m_line;
    bool m_connected = false;
    bool m_silent = false;
    int m_dialDelayMs = 0;
    int m_guardMs = 1000;
    struct DialLine {
        std::string text;
        std::int64_t due;
        bool connects;              // the call is up once it has gone out
    };
    std::vector<DialLine> m_dialLines;  // the dial answer, waiting to be sent
    bool m_settingUp = false;       // a call is being set up
    bool m_progress = false;
    int m_protocolMs = 400;
    int m_gapMs = 80;
    bool m_dropOnByte = false;
    int m_dropped = 0;
    std::int64_t m_lastByte = 0;
    int m_pluses = 0;               // '+' seen after a guard time of silence
    std::int64_t m_plusBefore = 0;
    std::int64_t m_lastPlus = 0;
    bool m_awaitAfter = false;      // silence after the last escape not measured yet
};

}  // namespace sim
