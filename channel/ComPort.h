#pragma once
// The byte channel to a meter: a serial line (COM number mapped to a device,
// platform/AppPaths.h) or a TCP connection to a TCP-to-serial converter.
// Everything above it talks through the same operations.
//
// Threads: the worker owns the channel while a request runs. The
// user-interface thread calls only IsOpen, IsTcp, IsIdleTooLong and Abort;
// the state these read (stop flag, descriptors, last activity) is atomic.
// Abort signals a wake descriptor, so a transfer waiting on the line or the
// socket ends at once, and every transfer returns 0 until the next Open.
//
// A line that has gone (the serial line hung up or reached its end, the TCP
// connection was reset or closed by the peer) is not a quiet line: no byte
// will come on it, and reads come back at once instead of waiting out their
// time-outs. The channel says so (IsLineGone, ReadByte's -1) until the next
// Open or a successful Reconnect, so that no receive loop spins on it.
//
// Serial time-outs: SetTimeouts programs the per-call rules our own reads
// and writes follow (total = multiplier x bytes + constant, and an
// inter-byte gap once bytes have arrived) AND the line's VMIN = 0 /
// VTIME = (read constant + read multiplier) / 100 tenths of a second, so a
// plain blocking read() of one byte on GetHandle()'s descriptor (the ORK714
// driver library does that) also ends after about 510 ms. The descriptor
// stays in blocking mode.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>

#include "channel/SocketChannel.h"
#include "platform/SerialLine.h"
#include "platform/WakeEvent.h"
#include "reading/Records.h"

// The exchange log "dump_comport": a plain byte stream, written by the
// worker only while g_bExchangeLog is set (the main window toggles it).
extern std::ofstream g_dumpComPort;
extern std::atomic<bool> g_bExchangeLog;

// The log's file name in the working folder.
inline constexpr const char* kExchangeLogName = "dump_comport";
// Creates the exchange log empty at `path` (the program calls it once at
// start with kExchangeLogName; tests point it elsewhere). False when the
// file cannot be created; the channel then logs nothing.
bool OpenExchangeLog(const std::string& path = kExchangeLogName);
// Flushes and closes the exchange log.
void CloseExchangeLog();

class CComPort {
public:
    CComPort();
    virtual ~CComPort();
    CComPort(const CComPort&) = delete;
    CComPort& operator=(const CComPort&) = delete;

    // Opens the channel: TCP when the settings name a TCP address
    // (NetAddress::IsTcp), else the serial line of COM nComPort, with DTR
    // and RTS low. Closes whatever was open first. 1 when open, 0 on failure
    // (see GetLastErrorText). Does not set time-outs.
    int Open(const PortSettings& settings);
    // Stops the channel and closes the socket or the line (restoring the
    // line settings found at open).
    void Close();
    // TCP only: closes the socket and connects again to the host and port of
    // the last successful Open. 1 on success (the channel runs again).
    int Reconnect();
    // 1 when a line or a connected socket is open and the channel runs.
    int IsOpen() const;
    // No serial line open and a socket exists.
    bool IsTcp() const;
    // The serial line's file descriptor; -1 over TCP or when closed.
    int GetHandle() const;
    // Sets the transfer time-outs (TCP 1500 ms each; serial: inter-byte 250,
    // read 10 ms per byte + 500, write 10 ms per byte + 500). The argument
    // is ignored. Over a serial line the result says whether the line took
    // them; 0 otherwise.
    int SetTimeouts(int ignored = 0);

    // One byte, not masked and not logged. 1 sent / read, 0 when stopped,
    // closed or on time-out; -1 on a line that has gone (over TCP also on a
    // failed send).
    int WriteByte(unsigned char byte);
    int ReadByte(unsigned char* byte);
    int ReadByte(char* byte) { return ReadByte(reinterpret_cast<unsigned char*>(byte)); }

    // Writes n bytes; returns the count written. Over TCP the bytes go out
    // in masked form (7 bits unless 8-bit mode), over a serial line as given.
    int Write(const void* buffer, int n);
    // Reads up to n bytes into `buffer` exactly as they arrived; returns the
    // count. Over TCP it also ends when more than 4 bytes have arrived and
    // the last two (masked) are CR LF (text answers). Over a serial line it
    // drains the output first and ends by count, after four line reads, or
    // on stop.
    int Read(void* buffer, int n);
    // As Read, but over TCP without the CR LF end: ends only by count, the
    // time-outs or stop. For binary blocks that may contain CR LF.
    int ReadExact(void* buffer, int n);
    // Whether the `count` bytes received so far (as they arrived) complete
    // an answer.
    using AnswerEnd = bool (*)(const unsigned char* bytes, int count);
    // As Read, and it also ends as soon as `ends` holds for the bytes
    // received so far: over a serial line within the line read that brought
    // them, without waiting out the rest of the time-outs. For text answers
    // whose end the caller recognises (the modem's result lines).
    int ReadUntil(void* buffer, int n, AnswerEnd ends);
    // As ReadExact, and over TCP no receive waits past `deadlineMs`
    // (plat::NowMs() scale): each receive waits as ReadExact's do, cut only
    // where the deadline comes first; a read that reaches the deadline ends
    // with what has arrived (0 at once when it has already passed). Over a
    // serial line the deadline does not count: the line's own time-outs
    // bound the read. For a wait that the caller bounds as a whole across
    // many reads (see HasTimeToRead).
    int ReadExactBefore(void* buffer, int n, std::int64_t deadlineMs);
    // No deadline: ReadExactBefore then reads as ReadExact.
    static constexpr std::int64_t kNoDeadline = INT64_MAX;
    // Whether a read of n bytes started now could wait out its whole time on
    // a silent line before `deadlineMs`, so that an answer coming within the
    // line's own receive time is never left behind for a later read. Over
    // TCP that is two empty receives (see Read); over a serial line always
    // true, as the deadline does not cut serial reads.
    bool HasTimeToRead(int n, std::int64_t deadlineMs) const;
    // The longest a serial read of n bytes waits: four line reads of 10 ms
    // per byte + 500 ms each.
    static int SerialReadLimitMs(int n);

    // Drops pending input (then a 20 ms pause) / pending output. Serial only.
    void PurgeRx();
    void PurgeTx();
    // Modem control lines. Serial only; SetDTR returns 1 when the line took it.
    int SetDTR(int on);
    void SetRTS(int on);
    // Serial only: the line's data bits and stop bits change, its speed and
    // parity stay. 1 when the line took them.
    int SetDataFormat(int byteSize, int stopBits);
    // 8-bit mode: masked form keeps all 8 bits (else bytes are ANDed with 0x7F).
    void Set8Bit(int on) { m_b8Bit = on; }
    int Is8Bit() const { return m_b8Bit; }
    // Marks the channel as used now.
    void Touch();
    // User-interface thread: 1 when an open, running TCP link has been idle
    // for more than 300 seconds.
    int IsIdleTooLong() const;
    // User-interface thread: stops the channel and ends any wait at once.
    void Abort();
    // The engine's request setters (user-interface thread), when a request
    // follows an Abort: the channel runs again (a connection that stayed up
    // can be read again).
    void Resume()
    {
        m_Wake.Clear();
        m_bStop = false;
    }

    // The line has gone since it was opened: a read found the serial line
    // hung up (or at its end), or the TCP connection reset or closed by the
    // peer. Reads then return at once with nothing (ReadByte with -1).
    bool IsLineGone() const { return m_bLineGone.load(); }

    // Why the last Open failed (empty after a successful one).
    const std::string& GetLastErrorText() const { return m_strError; }
    // "COM<n>" for a serial line, "IP_COM" in TCP mode.
    const std::string& GetPortName() const { return m_strPortName; }
    bool IsStopped() const { return m_bStop.load(); }

    static constexpr int kIdleLimitSeconds = 300;

    // The line parameters for these settings: speeds outside the list
    // (300 ... 115200, 56000 included) become 9600, byte sizes other than 7
    // eight, parity letters other than 'E' and 'O' none, stop bits other
    // than 2 one.
    static plat::SerialParams LineParamsFor(const PortSettings& settings);

protected:
    unsigned char Mask(unsigned char b) const { return m_b8Bit ? b : static_cast<unsigned char>(b & 0x7F); }
    bool InTcpMode() const { return m_strPortName == kTcpPortName; }

    static constexpr const char* kTcpPortName = "IP_COM";

    CSocketChannel m_Socket;
    int m_nRecvTimeout = 0;  // ms, TCP transfers
    int m_nSendTimeout = 0;  // ms, TCP transfers
    std::string m_strHost;   // of the last successful TCP open, for Reconnect
    std::string m_strPort;
    // The serial line; its descriptor is the handle. It keeps the line
    // settings found at open and writes them back at close.
    plat::SerialLine m_hPort;
    plat::SerialParams m_LineParams;  // as configured at open
    std::string m_strPortName;
    int m_b8Bit = 0;
    std::atomic<std::time_t> m_LastActivity{0};
    std::atomic<bool> m_bStop{true};
    std::atomic<bool> m_bLineGone{false};
    std::string m_strError;

private:
    bool AbortedSince(unsigned count) const { return m_nAborts.load() != count; }
    // Notes that the line has gone; -1.
    int Gone();
    int OpenTcp(const PortSettings& settings);
    int OpenSerial(const PortSettings& settings);
    // How a read ends besides count, time-outs and stop.
    struct ReadRule {
        bool endAtCrLf = false;     // TCP: more than 4 bytes ending in CR LF
        AnswerEnd ends = nullptr;   // any line: the caller's answer is complete
        std::int64_t deadline = kNoDeadline;  // TCP: no receive waits past it (plat::NowMs)
    };
    // The time-out of one TCP receive for `missing` bytes.
    int TcpReceiveMs(int missing) const;
    int ReadTcp(unsigned char* buffer, unsigned char* masked, int n, const ReadRule& rule);
    int ReadSerial(unsigned char* buffer, unsigned char* masked, int n, const ReadRule& rule);
    int ReadLogged(void* buffer, int n, const ReadRule& rule);
    void LogMarker();
    void LogBlock(const char* tag, const unsigned char* bytes, int n);

    plat::WakeEvent m_Wake;
    std::atomic<unsigned> m_nAborts{0};  // counts Abort calls, so an Open racing one stays stopped
};
