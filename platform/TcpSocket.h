#pragma once
// A TCP stream socket for IPv4 with bounded waits: non-blocking connect,
// poll with a wake descriptor, MSG_NOSIGNAL on every send (no SIGPIPE).

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket() { Close(); }
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // A new non-blocking IPv4 stream socket; false when it cannot be made.
    bool Create();
    // Binds to any local address and port.
    bool BindAny();
    // Connects to `ip`:`port` (host byte order), waiting at most
    // `protocolMs` (replaceable clock) or until `wakeFd` is readable.
    bool Connect(std::uint32_t ip, std::uint16_t port, int protocolMs, int wakeFd);
    // Up to n bytes within `protocolMs` (-1: no limit). The count; 0 on
    // time-out or wake; -1 when the peer closed the connection or it failed.
    int Receive(void* buffer, int n, int protocolMs, int wakeFd);
    // One send once writable within `protocolMs` (-1: no limit). The count
    // (possibly short); 0 on time-out or wake; -1 on failure.
    int Send(const void* data, int n, int protocolMs, int wakeFd);
    // Shuts down both ways and closes.
    void Close();
    bool IsValid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// The first IPv4 address (host byte order) of a dotted address or a name.
std::optional<std::uint32_t> ResolveIPv4(const std::string& host);
// The port (host byte order) of a service name from the services database,
// any protocol; 0 when unknown.
std::uint16_t ServicePort(const std::string& name);

}  // namespace plat
