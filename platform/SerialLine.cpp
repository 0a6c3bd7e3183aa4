/*
 * Drives one serial device through ioctl calls on a descriptor held in m_fd, where -1 means
 * closed. Open takes the line exclusively, saves its settings and applies defaults; Close puts the
 * saved settings back. Read and Write loop over WaitFor and the system call, measure their
 * time-outs with NowMs and stop early when m_wakeFd wakes them. The other operations load m_fd
 * afresh and return false or 0 on a closed line.
 */
#include "platform/SerialLine.h"

// termios2 (asm/termbits.h) rather than <termios.h>: it carries any speed
// (BOTHER), which 56000 needs. The two headers cannot be mixed.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/WakeEvent.h"

namespace plat {

namespace {

// Open and Close copy the whole structure to and from m_saved as raw bytes, so its size has to be
// settled at compile time.
static_assert(sizeof(termios2) <= 64, "saved line settings must fit");

struct SpeedCode {
    int baud;
    unsigned code;
};

// Speeds that have a B code of their own. Configure searches the table linearly, so the order of
// entries does not matter.
constexpr SpeedCode kSpeeds[] = {
    {300, B300},       {600, B600},       {1200, B1200},   {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600},   {115200, B115200},
};

bool GetLine(int fd, termios2& t) { return ioctl(fd, TCGETS2, &t) == 0; }
bool SetLine(int fd, const termios2& t) { return ioctl(fd, TCSETS2, &t) == 0; }

std::string ErrnoText(const std::string& device, const char* what, int err)
{
    return device + ": " + what + ": " + std::strerror(err);
}

}  // namespace

SerialLine::~SerialLine() { Close(); }

bool SerialLine::Open(const std::string& device, std::string* error)
{
    Close();
    // Callers build the text, errno included, before this runs, so the close here cannot overwrite
    // the error being reported.
    auto fail = [&](std::string text, int fd) {
        if (fd >= 0)
            close(fd);
        if (error)
            *error = std::move(text);
        return false;
    };
    if (device.empty())
        return fail("no serial device for this port", -1);
    // O_NONBLOCK only so that open does not wait for carrier; cleared below.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == EBUSY)
            return fail(device + ": the port is busy (opened by another program)", -1);
        return fail(ErrnoText(device, "cannot open", err), -1);
    }
    // The lock comes before the settings are read, so a line that another flock holder is using is
    // left alone and its working settings are not saved as the ones to restore.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK)
            return fail(device + ": the port is busy (opened by another program)", fd);
        return fail(ErrnoText(device, "cannot lock", err), fd);
    }
    termios2 t{};
    if (!GetLine(fd, t))
        return fail(ErrnoText(device, "not a serial line", errno), fd);
    // flock only stops programs that also ask for it; exclusive mode makes later opens by ordinary
    // users fail with EBUSY.
    ioctl(fd, TIOCEXCL);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(ErrnoText(device, "cannot set blocking mode", errno), fd);

    std::memcpy(m_saved, &t, sizeof(t));
    m_haveSaved = true;
    m_dtrAsked = m_rtsAsked = true;
    m_fd.store(fd);
    // Both calls work through m_fd, so it is stored first. On failure errno is copied before Close
    // can change it, and fail gets -1 because Close has already closed the descriptor.
    if (!Configure(SerialParams{}) || !SetTimeouts(SerialTimeouts{})) {
        const int err = errno;
        Close();
        return fail(ErrnoText(device, "cannot configure the line", err), -1);
    }
    return true;
}

void SerialLine::Close()
{
    // The exchange hands the descriptor to one caller only, so a repeated or simultaneous Close
    // finds -1 and cannot close the same number twice.
    const int fd = m_fd.exchange(-1);
    if (fd < 0)
        return;
    if (m_haveSaved) {
        termios2 t;
        std::memcpy(&t, m_saved, sizeof(t));
        SetLine(fd, t);
    }
    m_haveSaved = false;
    ioctl(fd, TIOCNXCL);
    close(fd);  // also releases the flock
}

bool SerialLine::Configure(const SerialParams& params)
{
    const int fd = m_fd.load();
    termios2 t{};
    if (fd < 0 || !GetLine(fd, t))
        return false;
    // Raw mode: bytes pass as they are, no flow control, no modem status.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK |
                   IGNPAR | IUCLC | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    // The old size, parity, stop and speed bits must go before new ones are ORed in. Clearing the
    // input speed field as well makes the input rate follow the output rate.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL | CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag |= params.dataBits == 7 ? CS7 : CS8;
    if (params.parity == 'E' || params.parity == 'O')
        t.c_cflag |= PARENB | (params.parity == 'O' ? PARODD : 0);
    if (params.stopBits == 2)
        t.c_cflag |= CSTOPB;

    const auto it = std::find_if(std::begin(kSpeeds), std::end(kSpeeds),
                                 [&](const SpeedCode& s) { return s.baud == params.baud; });
    // 9600 is found and uses B9600. 56000 is not in the table, so BOTHER tells the driver to take
    // the number from c_ospeed.
    if (it != std::end(kSpeeds))
        t.c_cflag |= it->code;
    else
        t.c_cflag |= BOTHER;
    t.c_ispeed = t.c_ospeed = static_cast<speed_t>(params.baud);
    return SetLine(fd, t);
}

bool SerialLine::SetTimeouts(const SerialTimeouts& timeouts)
{
    m_timeouts = timeouts;
    const int fd = m_fd.load();
    termios2 t{};
    if (fd < 0 || !GetLine(fd, t))
        return false;
    // VTIME counts tenths of a second in one byte, so the sum is rounded and clamped: 250 ms gives
    // 3, 0 gives 1, and anything from 25500 ms up gives 255. It governs plain read calls on the
    // descriptor; Read below keeps its own finer deadlines.
    const int tenths = (timeouts.readTotalConstant + timeouts.readTotalMultiplier + 50) / 100;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = static_cast<cc_t>(std::clamp(tenths, 1, 255));
    return SetLine(fd, t);
}

// Returns the bytes gathered when the buffer is full, `ends` accepts the count so far, a time-out
// expires or a wake arrives. A time-out with nothing received gives 0, while a hang-up or read
// error with nothing received gives -1.
int SerialLine::Read(void* buffer, int n, const EndTest& ends)
{
    const int fd = m_fd.load();
    if (fd < 0 || n <= 0)
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    const SerialTimeouts& to = m_timeouts;
    // With a multiplier of 2, a constant of 100 and n = 50, the whole read may take 200 ms. If
    // both are 0 there is no overall limit.
    const long long total = static_cast<long long>(to.readTotalMultiplier) * n + to.readTotalConstant;
    const bool hasTotal = to.readTotalMultiplier > 0 || to.readTotalConstant > 0;
    const std::int64_t deadline = NowMs() + total;
    std::int64_t lastByte = 0;
    int got = 0;
    while (got < n) {
        std::int64_t wait = -1;
        const std::int64_t now = NowMs();
        if (hasTotal) {
            wait = deadline - now;
            if (wait <= 0)
                break;
        }
        // The gap limit starts with the first byte, so a slow reply is not cut off before it
        // begins. With readInterval 20 and the last byte 5 ms ago, 15 ms remain, or less if the
        // total deadline is nearer.
        if (got > 0 && to.readInterval > 0) {
            const std::int64_t gapLeft = lastByte + to.readInterval - now;
            if (gapLeft <= 0)
                break;
            wait = wait < 0 ? gapLeft : std::min(wait, gapLeft);
        }
        // A wait of -1 survives the min and means no limit; the cap keeps long waits within int.
        const WaitResult w = WaitFor(fd, POLLIN, static_cast<int>(std::min<std::int64_t>(wait, 1 << 30)), m_wakeFd);
        if (w == WaitResult::Woken || w == WaitResult::Failed)
            break;
        if (w == WaitResult::Timeout)
            continue;  // the loop head decides which time-out ran out
        const ssize_t r = read(fd, out + got, static_cast<size_t>(n - got));
        if (r > 0) {
            got += static_cast<int>(r);
            lastByte = NowMs();
            if (ends && ends(got))
                break;
        } else if (r < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else {
            // Hung up or failed: what arrived so far is the answer.
            return got > 0 ? got : -1;
        }
    }
    return got;
}

// Returns how many bytes the driver accepted, which is less than n after a time-out, a wake or an
// error. Accepted bytes may still be queued; Drain waits for them to leave.
int SerialLine::Write(const void* buffer, int n)
{
    const int fd = m_fd.load();
    if (fd < 0 || n <= 0)
        return 0;
    const auto* in = static_cast<const unsigned char*>(buffer);
    const SerialTimeouts& to = m_timeouts;
    const bool hasTotal = to.writeTotalMultiplier > 0 || to.writeTotalConstant > 0;
    const std::int64_t deadline =
        NowMs() + static_cast<long long>(to.writeTotalMultiplier) * n + to.writeTotalConstant;
    // Our own writes must not block past their time-out; the descriptor
    // itself stays blocking for other users.
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int sent = 0;
    while (sent < n) {
        const ssize_t r = write(fd, in + sent, static_cast<size_t>(n - sent));
        if (r > 0) {
            sent += static_cast<int>(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        // EAGAIN means the output queue is full, so the loop goes on to wait for room; other
        // errors end the write with the count so far.
        if (r < 0 && errno != EAGAIN)
            break;
        std::int64_t wait = -1;
        if (hasTotal) {
            wait = deadline - NowMs();
            if (wait <= 0)
                break;
        }
        const WaitResult w = WaitFor(fd, POLLOUT, static_cast<int>(std::min<std::int64_t>(wait, 1 << 30)), m_wakeFd);
        if (w == WaitResult::Woken || w == WaitResult::Failed)
            break;
    }
    // Every exit from the loop is a break or its condition, so the original flags are put back on
    // all paths.
    fcntl(fd, F_SETFL, flags);
    return sent;
}

bool SerialLine::PurgeInput()
{
    const int fd = m_fd.load();
    return fd >= 0 && ioctl(fd, TCFLSH, TCIFLUSH) == 0;
}

bool SerialLine::PurgeOutput()
{
    const int fd = m_fd.load();
    return fd >= 0 && ioctl(fd, TCFLSH, TCOFLUSH) == 0;
}

bool SerialLine::Drain()
{
    const int fd = m_fd.load();
    // A non-zero argument waits for the output to be sent; 0 would send a break on the line
    // instead.
    return fd >= 0 && ioctl(fd, TCSBRK, 1) == 0;  // tcdrain
}

bool SerialLine::SetModemLine(int bit, bool on)
{
    const int fd = m_fd.load();
    // TIOCMBIS and TIOCMBIC change just the given bit, so setting DTR leaves RTS as it was, and
    // the reverse.
    return fd >= 0 && ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

bool SerialLine::SetDtr(bool on)
{
    // The request is recorded even if the ioctl then fails, as it can on a device without modem
    // lines, so m_dtrAsked holds what was asked, not the state of the line.
    if (IsOpen())
        m_dtrAsked = on;
    return SetModemLine(TIOCM_DTR, on);
}

bool SerialLine::SetRts(bool on)
{
    if (IsOpen())
        m_rtsAsked = on;
    return SetModemLine(TIOCM_RTS, on);
}

int SerialLine::CurrentBaud() const
{
    const int fd = m_fd.load();
    termios2 t{};
    if (fd < 0 || !GetLine(fd, t))
        return 0;
    // Reads the rate back from the driver instead of repeating the one passed to Configure, as the
    // two can differ when the hardware cannot produce the exact speed.
    return static_cast<int>(t.c_ospeed);
}

}  // namespace plat
