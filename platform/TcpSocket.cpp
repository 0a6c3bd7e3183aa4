/*
 * Runs one non-blocking IPv4 stream socket whose waits all go through WaitFor, so a time limit or
 * the wake descriptor can end them. Create comes first, then BindAny if wanted, then Connect, and
 * after that Receive and Send. Without a descriptor these calls return at once. Addresses and
 * ports are in host byte order at the interface and are swapped here.
 */
#include "platform/TcpSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/WakeEvent.h"

namespace plat {

bool TcpSocket::Create()
{
    // Drops an earlier connection first, so that calling Create again leaks no descriptor.
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return m_fd >= 0;
}

bool TcpSocket::BindAny()
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the kernel choose a free one.
    local.sin_port = 0;
    return m_fd >= 0 && bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0;
}

bool TcpSocket::Connect(std::uint32_t ip, std::uint16_t port, int protocolMs, int wakeFd)
{
    if (m_fd < 0)
        return false;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(ip);
    peer.sin_port = htons(port);
    int r;
    do {
        r = connect(m_fd, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer));
    } while (r != 0 && errno == EINTR);
    if (r == 0)
        return true;
    // EINPROGRESS means the connection is still being set up; other errors are final.
    if (errno != EINPROGRESS)
        return false;
    if (WaitFor(m_fd, POLLOUT, protocolMs, wakeFd) != WaitResult::Ready)
        return false;
    // Becoming writable tells only that the attempt has ended. SO_ERROR tells how: a refused
    // connection also arrives here as Ready, with err not zero.
    int err = 0;
    socklen_t len = sizeof(err);
    return getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

int TcpSocket::Receive(void* buffer, int n, int protocolMs, int wakeFd)
{
    if (m_fd < 0)
        return -1;
    for (;;) {
        const WaitResult w = WaitFor(m_fd, POLLIN, protocolMs, wakeFd);
        if (w == WaitResult::Timeout || w == WaitResult::Woken)
            return 0;
        if (w == WaitResult::Failed)
            return 0;
        // n must be above zero, since a zero-byte recv returns 0 and would be taken for a closed
        // connection.
        const ssize_t r = recv(m_fd, buffer, static_cast<size_t>(n), 0);
        if (r > 0)
            return static_cast<int>(r);
        if (r < 0 && (errno == EINTR || errno == EAGAIN))
            continue;  // readable but nothing after all: wait again
        return -1;     // 0: the peer closed the connection
    }
}

int TcpSocket::Send(const void* data, int n, int protocolMs, int wakeFd)
{
    if (m_fd < 0)
        return 0;
    for (;;) {
        const WaitResult w = WaitFor(m_fd, POLLOUT, protocolMs, wakeFd);
        if (w == WaitResult::Timeout || w == WaitResult::Woken || w == WaitResult::Failed)
            return 0;
        // The socket may take only part of the data; sending the rest is up to the caller.
        const ssize_t r = send(m_fd, data, static_cast<size_t>(n), MSG_NOSIGNAL);
        if (r >= 0)
            return static_cast<int>(r);
        if (errno == EINTR || errno == EAGAIN)
            continue;
        return -1;
    }
}

void TcpSocket::Close()
{
    if (m_fd < 0)
        return;
    shutdown(m_fd, SHUT_RDWR);
    close(m_fd);
    // Resetting the descriptor makes a second Close, such as the destructor's, do nothing instead
    // of closing a number the system has since given out again.
    m_fd = -1;
}

std::optional<std::uint32_t> ResolveIPv4(const std::string& host)
{
    in_addr a{};
    // A numeric address needs no lookup.
    if (inet_aton(host.c_str(), &a) != 0)
        return ntohl(a.s_addr);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // This lookup can block, and neither a time limit nor a wake descriptor applies to it.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list)
        return std::nullopt;
    // The cast holds because the hints admit only AF_INET results.
    const auto* sin = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    const std::uint32_t ip = ntohl(sin->sin_addr.s_addr);
    freeaddrinfo(list);
    return ip;
}

std::uint16_t ServicePort(const std::string& name)
{
    if (name.empty())
        return 0;
    servent result{};
    servent* found = nullptr;
    char buf[1024];
    // An unknown name can return 0 with `found` left null, so both are checked.
    if (getservbyname_r(name.c_str(), nullptr, &result, buf, sizeof(buf), &found) != 0 || !found)
        return 0;
    return ntohs(static_cast<std::uint16_t>(found->s_port));
}

}  // namespace plat
