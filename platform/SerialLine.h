#pragma once
// A serial line on termios and poll, with the per-call time-out rules of the
// original desktop platform: a read or write of n bytes ends after
// multiplier x n + constant milliseconds at the latest, a read also after an
// inter-byte gap once bytes have arrived, and a time-out is never an error:
// the call returns what arrived. Every wait also watches a wake descriptor.
//
// The line is opened exclusively (TIOCEXCL and flock), switched to raw mode
// (no echo, no CR/LF translation, no flow control, CLOCAL, CREAD) and its
// settings as found at open are written back at close. The descriptor stays
// in blocking mode with VMIN = 0 and VTIME from the read time-outs (see
// SetTimeouts), so a plain blocking read() by other code also ends.

#include <atomic>
#include <functional>
#include <string>

namespace plat {

struct SerialParams {
    int baud = 9600;      // bits per second
    int dataBits = 8;     // 7 or 8
    char parity = 'N';    // 'N', 'E' or 'O'
    int stopBits = 1;     // 1 or 2
};

// Milliseconds, as the channel sets them. 0 for a part switches it off; a
// read with no total and no interval time-out waits for all n bytes.
struct SerialTimeouts {
    int readInterval = 250;
    int readTotalMultiplier = 10;
    int readTotalConstant = 500;
    int writeTotalMultiplier = 10;
    int writeTotalConstant = 500;
};

class SerialLine {
public:
    SerialLine() = default;
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Opens the device exclusively, saves its settings and sets raw mode
    // with the default parameters and time-outs. False with an error text
    // (a busy port says so).
    bool Open(const std::string& device, std::string* error);
    // Restores the saved settings and closes. Nothing when closed.
    void Close();
    bool IsOpen() const { return m_fd.load() >= 0; }
    // The descriptor, -1 when closed.
    int Fd() const { return m_fd.load(); }

    // Applies speed, data bits, parity and stop bits. Speeds without a
    // termios constant (56000) are set as a custom rate.
    bool Configure(const SerialParams& params);
    // Sets the per-call time-outs and VMIN = 0, VTIME = (read constant +
    // read multiplier) / 100 rounded, within 1..255 tenths of a second.
    bool SetTimeouts(const SerialTimeouts& timeouts);
    const SerialTimeouts& Timeouts() const { return m_timeouts; }

    // The wait-ending descriptor (eventfd), -1 for none.
    void SetWakeFd(int fd) { m_wakeFd = fd; }

    // Whether the bytes this call has read so far (the count) complete what
    // the caller waits for.
    using EndTest = std::function<bool(int got)>;
    // One read call: up to n bytes by the read time-out rules; with `ends`,
    // also ended as soon as it holds after bytes have arrived. The count,
    // 0 on time-out or wake; -1 when the line failed (hung up) before any
    // byte arrived.
    int Read(void* buffer, int n, const EndTest& ends = {});
    // One write call by the write time-out rules: the count written.
    int Write(const void* buffer, int n);

    bool PurgeInput();
    bool PurgeOutput();
    // Waits until everything written has left (tcdrain).
    bool Drain();
    bool SetDtr(bool on);
    bool SetRts(bool on);
    // What DTR and RTS were last told: raised at open (the kernel raises
    // both when a line is opened), then as SetDtr / SetRts asked, kept
    // after Close. A pseudo-terminal has no modem lines and refuses the
    // requests, so this is what tests can see of them.
    bool DtrAsked() const { return m_dtrAsked; }
    bool RtsAsked() const { return m_rtsAsked; }

    // The speed the line is set to (bits per second), 0 when closed.
    int CurrentBaud() const;

private:
    bool SetModemLine(int bit, bool on);

    std::atomic<int> m_fd{-1};
    int m_wakeFd = -1;
    SerialTimeouts m_timeouts;
    bool m_dtrAsked = false;
    bool m_rtsAsked = false;
    bool m_haveSaved = false;
    unsigned char m_saved[64] = {};  // the settings found at open (struct termios2)
};

}  // namespace plat
