/*
 * Runs simulated devices behind real descriptors: each server has a thread that polls its line for
 * at most a millisecond, hands what arrived to the device and then gives it an idle call. Faults
 * asked for by other threads are only flagged in atomics, and the loop carries them out between
 * polls, so a line is not closed while the device is using it. The log of received bytes is shared
 * under a mutex. An eventfd ends the loop, and destructors join the thread before closing what is
 * left.
 */
#include "tests/sim/SimLink.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Clock.h"

namespace sim {

namespace {

// Real milliseconds between idle calls.
constexpr int kTickMs = 1;

// Borrows its descriptor and does not close it. One class serves both kinds of line: send() fails
// with ENOTSOCK on a pseudo-terminal, and write() then takes over.
class FdLine : public Line {
public:
    explicit FdLine(int fd) : m_fd(fd) {}
    void Send(const void* data, std::size_t n) override
    {
        const auto* p = static_cast<const unsigned char*>(data);
        while (n > 0 && m_fd >= 0) {
            const ssize_t r = ::send(m_fd, p, n, MSG_NOSIGNAL);
            const ssize_t w = (r < 0 && errno == ENOTSOCK) ? ::write(m_fd, p, n) : r;
            if (w < 0) {
                // A full buffer is waited out in steps of 10 ms, as often as needed, so Send
                // returns only when all bytes are out or the line has failed.
                if (errno == EINTR || errno == EAGAIN) {
                    pollfd pf{m_fd, POLLOUT, 0};
                    poll(&pf, 1, 10);
                    continue;
                }
                return;  // the peer went away: the answer is lost
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    }

    std::size_t TrySend(const void* data, std::size_t n) override
    {
        if (m_fd < 0 || n == 0)
            return 0;
        ssize_t r = ::send(m_fd, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r < 0 && errno == ENOTSOCK)
            r = ::write(m_fd, data, n);  // the pseudo-terminal's master is non-blocking
        // Errors count as nothing sent, so a caller sees the same 0 for a full line and a broken
        // one.
        return r > 0 ? static_cast<std::size_t>(r) : 0;
    }

private:
    int m_fd;
};

// Acknowledges what has come at once instead of after the delayed-ACK timer
// (40 ms of real time, many seconds of scaled protocol time), so the
// channel's small writes (a request sent byte by byte) are not held back
// waiting for it. Linux drops the setting again as it sees fit: set it after
// every receive.
void AckAtOnce(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof(on));
}

// The loops do not read the eventfd back, so it stays readable and a stop raised between two polls
// is still seen by the next.
void Signal(int efd)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t r = write(efd, &one, sizeof(one));
}

}  // namespace

void SetComPath(int n, const std::string& path)
{
    // With n = 3 the variable is OSTREL_COM3; a later call replaces the earlier path.
    const std::string name = "OSTREL_COM" + std::to_string(n);
    if (path.empty())
        unsetenv(name.c_str());
    else
        setenv(name.c_str(), path.c_str(), 1);
}

PtyServer::PtyServer(Device& device) : m_device(device)
{
    char name[256] = {};
    termios raw{};
    // Raw mode keeps the terminal layer from echoing or translating bytes, so binary frames pass
    // unchanged.
    cfmakeraw(&raw);
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    // A child process that inherited the master would keep the pair alive after CloseLine, and the
    // hang-up would not show.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = name;
    m_stop = eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { Run(); });
}

PtyServer::~PtyServer()
{
    // There is no thread when the constructor failed early. Joining comes first because Run still
    // uses the descriptors.
    if (m_thread.joinable()) {
        Signal(m_stop);
        m_thread.join();
    }
    for (int fd : {m_master, m_slave, m_stop})
        if (fd >= 0)
            close(fd);
}

void PtyServer::PointComPort(int n) const { SetComPath(n, m_slavePath); }

std::string PtyServer::Received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void PtyServer::CloseLine()
{
    // Closing the master hangs the slave up, whoever holds it open.
    for (int* fd : {&m_master, &m_slave}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    // Set last, so whoever sees HungUp() return true can count on both ends being closed.
    m_hungUp = true;
}

void PtyServer::Run()
{
    FdLine line(m_master);
    unsigned char buf[4096];
    for (;;) {
        if (m_hangUpNow.load()) {
            CloseLine();
            return;
        }
        pollfd p[2] = {{m_master, POLLIN, 0}, {m_stop, POLLIN, 0}};
        const int r = poll(p, 2, kTickMs);
        if (r < 0 && errno != EINTR)
            return;
        if (p[1].revents & POLLIN)
            return;
        if (p[0].revents & POLLIN) {
            const ssize_t n = read(m_master, buf, sizeof(buf));
            if (n > 0) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_received.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
                }
                // With k = 2 the first chunk lowers the count to 1 and reaches the device; the
                // second brings it to 0 and hangs up. That last chunk is already in the received
                // log.
                if (m_hangUpOnData.load() > 0 && --m_hangUpOnData == 0) {
                    CloseLine();
                    return;
                }
                m_device.OnReceive(buf, static_cast<std::size_t>(n), line);
            }
        }
        m_device.OnIdle(line);
    }
}

void ScriptedPeer::Push(const std::string& bytes, int delayMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back({bytes, plat::NowMs() + delayMs});
}

bool ScriptedPeer::Idle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.empty();
}

void ScriptedPeer::OnIdle(Line& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::int64_t now = plat::NowMs();
    // Only the front is tested, so chunks keep the order of their pushes: one due at once still
    // waits behind an earlier one with a delay of 100 ms.
    while (!m_queue.empty() && m_queue.front().due <= now) {
        out.Send(m_queue.front().bytes);
        m_queue.erase(m_queue.begin());
    }
}

TcpServer::TcpServer(Device& device) : m_device(device)
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below.
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(m_listen, 4) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (m_listen >= 0)
            close(m_listen);
        m_listen = -1;
        return;
    }
    m_port = ntohs(addr.sin_port);
    m_stop = eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { Run(); });
}

TcpServer::~TcpServer()
{
    if (m_thread.joinable()) {
        Signal(m_stop);
        m_thread.join();
    }
    CloseConnection();
    for (int fd : {m_listen, m_stop})
        if (fd >= 0)
            close(fd);
}

std::string TcpServer::Received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void TcpServer::CloseConnection()
{
    if (m_conn >= 0) {
        shutdown(m_conn, SHUT_RDWR);
        close(m_conn);
        m_conn = -1;
    }
}

void TcpServer::ResetConnection()
{
    m_reset = true;
    if (m_conn < 0)
        return;
    const linger abortive{1, 0};  // close with RST instead of FIN
    setsockopt(m_conn, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
    close(m_conn);
    m_conn = -1;
}

void TcpServer::Run()
{
    unsigned char buf[4096];
    for (;;) {
        pollfd p[3] = {{m_stop, POLLIN, 0}, {m_listen, POLLIN, 0}, {m_conn, POLLIN, 0}};
        // The connection stands last in the array so that a count of 2 leaves it out while there
        // is none.
        const int r = poll(p, m_conn >= 0 ? 3 : 2, kTickMs);
        if (r < 0 && errno != EINTR)
            return;
        if (p[0].revents & POLLIN)
            return;
        // The exchange uses up the request even when no client is connected, so such a Drop does
        // not hit a later connection.
        if (m_dropNow.exchange(false) && m_conn >= 0) {
            CloseConnection();
            m_device.OnLineReset();
        }
        // Called without a connection too, because it also marks the server as gone for clients
        // still to come.
        if (m_resetNow.exchange(false))
            ResetConnection();
        if (p[1].revents & POLLIN) {
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                CloseConnection();  // one client at a time: the newest wins
                m_conn = fd;
                AckAtOnce(fd);
                ++m_connections;
                if (m_reset.load())
                    ResetConnection();  // the converter has gone
                else
                    m_device.OnLineReset();
            }
            // The poll result for the connection belongs to the previous client, so the new one is
            // read only after a fresh poll.
            continue;
        }
        if (m_conn < 0)
            continue;
        FdLine line(m_conn);
        if (p[2].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = recv(m_conn, buf, sizeof(buf), 0);
            if (n > 0)
                AckAtOnce(m_conn);
            if (n <= 0) {
                // Zero means the client closed its side. An interrupted or empty read is no
                // failure and keeps the connection.
                if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    CloseConnection();
                    m_device.OnLineReset();
                }
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
            }
            // Each counted chunk costs a connection: with k = 2 the client is dropped, reconnects
            // and is dropped again. The reset count below instead lets k - 1 chunks through and
            // acts on the last.
            if (m_dropOnData.load() > 0) {
                --m_dropOnData;
                CloseConnection();
                m_device.OnLineReset();
                continue;
            }
            if (m_resetOnData.load() > 0 && --m_resetOnData == 0) {
                ResetConnection();
                continue;
            }
            m_device.OnReceive(buf, static_cast<std::size_t>(n), line);
        }
        if (m_conn >= 0)
            m_device.OnIdle(line);
    }
}

}  // namespace sim
