/*
 * Runs one byte channel over either a serial port or a TCP socket, with an optional log of the
 * exchange. Opening settles which of the two is used, and an open serial port takes precedence
 * wherever both could serve. The block reads differ only in the rule that ends them: they meet in
 * ReadLogged(), which passes the rule to ReadTcp() or ReadSerial() and logs the result. The stop
 * flag m_bStop gates all traffic, and a successful open lowers it. Abort() raises it, counts
 * itself in m_nAborts and signals m_Wake, so an open or reconnect under way can tell that it was
 * cancelled.
 */
#include "channel/ComPort.h"

#include <algorithm>
#include <vector>

#include "platform/AppPaths.h"
#include "platform/Clock.h"

std::ofstream g_dumpComPort;
// Logging needs both this flag and an open file, so it can be paused without closing the file.
std::atomic<bool> g_bExchangeLog{false};

bool OpenExchangeLog(const std::string& path)
{
    // An ofstream that is still open refuses another open(), so a second call has to close the old
    // log before it can switch to the new path.
    CloseExchangeLog();
    g_dumpComPort.clear();
    g_dumpComPort.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    return g_dumpComPort.is_open();
}

void CloseExchangeLog()
{
    if (g_dumpComPort.is_open())
        g_dumpComPort.close();
    g_dumpComPort.clear();
}

namespace {

constexpr int kSpeeds[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};

}  // namespace

// Never fails: a value outside the accepted set becomes a default. A speed of 14400 gives 9600, 5
// data bits give 8, and 0 stop bits give 1.
plat::SerialParams CComPort::LineParamsFor(const PortSettings& s)
{
    plat::SerialParams p;
    p.baud = std::find(std::begin(kSpeeds), std::end(kSpeeds), s.nBaudRate) != std::end(kSpeeds) ? s.nBaudRate : 9600;
    p.dataBits = s.nByteSize == 7 ? 7 : 8;
    // Only the low byte counts, read as a character. The test is case-sensitive, so 'e' means no
    // parity.
    const char parity = static_cast<char>(s.nParity & 0xFF);
    p.parity = (parity == 'E' || parity == 'O') ? parity : 'N';
    p.stopBits = s.nStopBits == 2 ? 2 : 1;
    return p;
}

namespace {

// The serial time-outs every reading path sets.
constexpr plat::SerialTimeouts kLineTimeouts{250, 10, 500, 10, 500};
constexpr int kTcpTimeoutMs = 1500;
// A TCP read waits at least this long for each receive.
constexpr int kTcpReceiveFloorMs = 7000;
// A serial read asks the line at most this many times.
constexpr int kSerialReadCalls = 4;

}  // namespace

CComPort::CComPort()
{
    // Both transports watch the same descriptor, so one signal ends a wait on whichever is in use.
    m_Socket.SetWakeFd(m_Wake.Fd());
    m_hPort.SetWakeFd(m_Wake.Fd());
}

CComPort::~CComPort() { Close(); }

int CComPort::Open(const PortSettings& settings)
{
    // Taken before anything else, so that an abort at any later point of the opening changes the
    // count.
    const unsigned aborts = m_nAborts.load();
    Touch();
    m_strError.clear();
    m_bLineGone = false;
    // A signal left from an earlier abort would otherwise end the new connect at once.
    m_Wake.Clear();
    // An abort that came in since the count was taken may have had its
    // signal swallowed by Clear(): raise it again so that it still ends the
    // connect below, and the channel stays stopped.
    if (AbortedSince(aborts))
        m_Wake.Signal();
    const int ok = settings.Net.IsTcp() ? OpenTcp(settings) : OpenSerial(settings);
    if (!ok)
        return 0;
    // After an abort during the opening the result is still 1, but the stop flag stays up and
    // IsOpen() gives 0.
    if (AbortedSince(aborts))
        m_Wake.Signal();
    else
        m_bStop = false;
    return 1;
}

int CComPort::OpenTcp(const PortSettings& settings)
{
    m_strPortName = kTcpPortName;
    // An open serial port would win over the socket in every read and write, so it has to go
    // first.
    m_hPort.Close();
    const std::string host = settings.Net.szHost;
    const std::string port = std::to_string(settings.Net.nTcpPort);
    m_Socket.Close();
    if (m_Socket.Connect(host.c_str(), port.c_str(), AF_INET, SOCK_STREAM, nullptr)) {
        // Remembered only once the connect has succeeded; Reconnect() refuses to run without them.
        m_strHost = host;
        m_strPort = port;
        return 1;
    }
    m_strHost.clear();
    m_strPort.clear();
    m_Socket.Close();
    m_bStop = true;
    m_strError = "cannot connect to " + host + ":" + port;
    return 0;
}

int CComPort::OpenSerial(const PortSettings& settings)
{
    Close();
    m_strPortName = "COM" + std::to_string(settings.nComPort);
    const std::string device = plat::ComDevicePath(settings.nComPort);
    std::string error;
    if (!m_hPort.Open(device, &error)) {
        m_strError = m_strPortName + ": " + (error.empty() ? "no such port" : error);
        return 0;
    }
    // Kept because SetDataFormat() changes only the data and stop bits and sends the same speed
    // and parity again.
    m_LineParams = LineParamsFor(settings);
    m_hPort.Configure(m_LineParams);  // as the line takes it; a refused setting is not fatal
    // The line runs without modem-line control: DTR and RTS start low (the
    // kernel raised them at open). The modem raises them itself, and a
    // reader whose adapter needs DTR raises it.
    m_hPort.SetDtr(false);
    m_hPort.SetRts(false);
    return 1;
}

void CComPort::Close()
{
    // The flag outlasts the close: Reconnect() refuses while it is up, so the channel comes back
    // through Open().
    m_bStop = true;
    m_Socket.Close();
    m_hPort.Close();
}

int CComPort::Reconnect()
{
    if (m_bStop || !InTcpMode() || m_strHost.empty() || m_strPort.empty())
        return 0;
    const unsigned aborts = m_nAborts.load();
    m_Socket.Close();
    // A failed connect leaves the stop flag down, unlike in OpenTcp(), so the caller may try
    // again.
    if (!m_Socket.Connect(m_strHost.c_str(), m_strPort.c_str(), AF_INET, SOCK_STREAM, nullptr)) {
        m_Socket.Close();
        return 0;
    }
    if (AbortedSince(aborts))
        return 0;
    m_bLineGone = false;
    m_bStop = false;
    Touch();
    return 1;
}

int CComPort::IsOpen() const
{
    return (m_hPort.IsOpen() || m_Socket.IsConnected()) && !m_bStop ? 1 : 0;
}

bool CComPort::IsTcp() const { return !m_hPort.IsOpen() && m_Socket.IsOpen(); }

int CComPort::GetHandle() const { return m_hPort.Fd(); }

// The argument is ignored. Without an open serial port the result is 0, although the two TCP
// time-outs have been set.
int CComPort::SetTimeouts(int)
{
    m_nRecvTimeout = kTcpTimeoutMs;
    m_nSendTimeout = kTcpTimeoutMs;
    if (!m_hPort.IsOpen())
        return 0;
    return m_hPort.SetTimeouts(kLineTimeouts) ? 1 : 0;
}

int CComPort::WriteByte(unsigned char byte)
{
    if (m_bStop)
        return 0;
    Touch();
    if (m_hPort.IsOpen())
        return m_hPort.Write(&byte, 1);
    if (m_Socket.IsConnected()) {
        const int r = m_Socket.Send(&byte, 1, m_nSendTimeout);
        return r < 0 ? Gone() : r;
    }
    return 0;
}

int CComPort::Gone()
{
    m_bLineGone = true;
    return -1;
}

int CComPort::ReadByte(unsigned char* byte)
{
    if (m_bStop || !byte)
        return 0;
    Touch();
    int r = 0;
    if (m_hPort.IsOpen())
        r = m_hPort.Read(byte, 1);
    else if (m_Socket.IsConnected())
        r = m_Socket.Receive(byte, 1, m_nRecvTimeout);
    // A stop during the wait is no loss of the line.
    return r < 0 && !m_bStop ? Gone() : std::max(0, r);
}

int CComPort::Write(const void* buffer, int n)
{
    if (m_bStop || !buffer || n <= 0)
        return 0;
    Touch();
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // The masked copy is what TCP sends and what the log shows on either transport; the caller's
    // buffer stays untouched.
    std::vector<unsigned char> masked(bytes, bytes + n);
    for (auto& b : masked)
        b = Mask(b);
    int written;
    if (m_hPort.IsOpen())
        written = m_hPort.Write(bytes, n);  // a serial line gets the bytes as given
    else if (m_Socket.IsConnected()) {
        // Allows 200 ms a byte on top of the send time-out: 10 bytes with a time-out of 1500 get
        // 3500 ms.
        written = m_Socket.Send(masked.data(), n, n * 200 + m_nSendTimeout);
        if (written < 0) {
            Gone();
            written = 0;
        }
    }
    else
        return 0;
    LogBlock("--->", masked.data(), written);
    return written;
}

int CComPort::Read(void* buffer, int n) { return ReadLogged(buffer, n, {true, nullptr}); }

// For answers in which CR LF may be plain data: that pair does not end the read.
int CComPort::ReadExact(void* buffer, int n) { return ReadLogged(buffer, n, {false, nullptr}); }

int CComPort::ReadUntil(void* buffer, int n, AnswerEnd ends) { return ReadLogged(buffer, n, {true, ends}); }

// The deadline binds TCP reads only. ReadSerial() ignores it and is bounded by its number of calls
// and the line's time-outs.
int CComPort::ReadExactBefore(void* buffer, int n, std::int64_t deadlineMs)
{
    return ReadLogged(buffer, n, {false, nullptr, deadlineMs});
}

int CComPort::SerialReadLimitMs(int n)
{
    return kSerialReadCalls * (kLineTimeouts.readTotalMultiplier * n + kLineTimeouts.readTotalConstant);
}

int CComPort::TcpReceiveMs(int missing) const
{
    // With a send time-out of 1500, 100 missing bytes give 3500 and so the floor of 7000, while
    // 300 give 7500.
    return std::max(kTcpReceiveFloorMs, m_nSendTimeout + 20 * missing);
}

bool CComPort::HasTimeToRead(int n, std::int64_t deadlineMs) const
{
    if (m_hPort.IsOpen())
        return true;
    // Nothing at all arriving ends a TCP read after two empty receives.
    return deadlineMs - plat::NowMs() >= 2 * std::int64_t(TcpReceiveMs(n));
}

int CComPort::ReadLogged(void* buffer, int n, const ReadRule& rule)
{
    if (m_bStop || !buffer || n <= 0)
        return 0;
    Touch();
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::vector<unsigned char> masked(static_cast<size_t>(n));
    int got;
    if (m_hPort.IsOpen())
        got = ReadSerial(bytes, masked.data(), n, rule);
    else if (m_Socket.IsConnected())
        got = ReadTcp(bytes, masked.data(), n, rule);
    else
        return 0;
    // An empty read is logged too, as a bare tag. A lost line shows in m_bLineGone, not in the
    // count returned.
    LogBlock("<<--", masked.data(), got);
    return got;
}

int CComPort::ReadTcp(unsigned char* buffer, unsigned char* masked, int n, const ReadRule& rule)
{
    int got = 0;
    int emptyInRow = 0;
    while (!m_bStop) {
        const int missing = n - got;
        int timeout = TcpReceiveMs(missing);
        if (rule.deadline != kNoDeadline) {
            const std::int64_t left = rule.deadline - plat::NowMs();
            if (left <= 0)
                break;
            // Cuts the last wait short so that it ends at the deadline.
            timeout = static_cast<int>(std::min<std::int64_t>(timeout, left));
        }
        const int r = m_Socket.Receive(buffer + got, missing, timeout);
        if (r > 0 && r <= missing) {
            for (int i = 0; i < r; ++i)
                masked[got + i] = Mask(buffer[got + i]);
            got += r;
            emptyInRow = 0;
        } else if (r == 0) {
            ++emptyInRow;
        }
        if (got > 0)
            LogMarker();
        if (r < 0) {
            Gone();  // reset or closed by the peer
            break;
        }
        if (r > missing)
            break;
        // The pair counts only at the end of what has arrived, and only from the fifth byte on, so
        // an answer that opens with CR LF is not cut off there.
        if (rule.endAtCrLf && got > 4 && masked[got - 2] == '\r' && masked[got - 1] == '\n')
            break;
        if (rule.ends && r > 0 && rule.ends(buffer, got))
            break;
        // Once bytes have come, a pause is given four empty receives in a row; with none at all,
        // two are enough.
        if (got == n || emptyInRow >= 4 || (emptyInRow >= 2 && got == 0))
            break;
    }
    return got;
}

int CComPort::ReadSerial(unsigned char* buffer, unsigned char* masked, int n, const ReadRule& rule)
{
    const AnswerEnd ends = rule.ends;
    m_hPort.Drain();
    int got = 0;
    for (int call = 0; call < kSerialReadCalls && got < n && !m_bStop; ++call) {
        const bool hadBytes = got > 0;
        // The port counts bytes from the start of its own call, while the rule wants the whole
        // answer: with 3 bytes held and 5 new ones it is asked about 8. Without a rule the test
        // stays empty.
        plat::SerialLine::EndTest answered;
        if (ends)
            answered = [&, before = got](int inCall) { return ends(buffer, before + inCall); };
        const int r = m_hPort.Read(buffer + got, n - got, answered);
        if (r > 0)
            got += r;
        if (hadBytes)
            LogMarker();
        if (r < 0) {
            Gone();  // hung up: no use asking again
            break;
        }
        if (ends && r > 0 && ends(buffer, got))
            break;  // the answer is complete: the rest of the time-outs would only wait
    }
    for (int i = 0; i < got; ++i)
        masked[i] = Mask(buffer[i]);
    return got;
}

void CComPort::PurgeRx()
{
    if (m_bStop || !m_hPort.IsOpen())
        return;
    m_hPort.PurgeInput();
    // Every purge costs these 20 ms, which is part of the shortest time a register read can take.
    plat::SleepMs(20);
}

void CComPort::PurgeTx()
{
    if (m_bStop || !m_hPort.IsOpen())
        return;
    m_hPort.PurgeOutput();
}

int CComPort::SetDTR(int on)
{
    if (m_bStop || !m_hPort.IsOpen())
        return 0;
    Touch();
    return m_hPort.SetDtr(on != 0) ? 1 : 0;
}

int CComPort::SetDataFormat(int byteSize, int stopBits)
{
    if (m_bStop || !m_hPort.IsOpen())
        return 0;
    m_LineParams.dataBits = byteSize == 7 ? 7 : 8;
    m_LineParams.stopBits = stopBits == 2 ? 2 : 1;
    return m_hPort.Configure(m_LineParams) ? 1 : 0;
}

void CComPort::SetRTS(int on)
{
    if (m_bStop || !m_hPort.IsOpen())
        return;
    Touch();
    m_hPort.SetRts(on != 0);
}

// Called as an operation starts, so idle time runs from the start of the last one, not its end.
void CComPort::Touch() { m_LastActivity = plat::NowSeconds(); }

int CComPort::IsIdleTooLong() const
{
    if (!IsTcp() || !IsOpen() || m_bStop)
        return 0;
    return plat::NowSeconds() - m_LastActivity.load() > kIdleLimitSeconds ? 1 : 0;
}

void CComPort::Abort()
{
    // The count and the flag change before the signal, so a wait that it ends already finds the
    // channel stopped and ReadByte() does not take the stop for a lost line.
    ++m_nAborts;
    m_bStop = true;
    m_Wake.Signal();
}

void CComPort::LogMarker()
{
    if (g_bExchangeLog && g_dumpComPort.is_open())
        g_dumpComPort.put('$');
}

void CComPort::LogBlock(const char* tag, const unsigned char* bytes, int n)
{
    if (!g_bExchangeLog || !g_dumpComPort.is_open())
        return;
    // Exactly four characters are written, so a tag must be at least that long.
    g_dumpComPort.write(tag, 4);
    g_dumpComPort.write(reinterpret_cast<const char*>(bytes), std::max(0, n));
    // Flushed after each block so that the file is current even if the process ends abruptly.
    g_dumpComPort.flush();
}
