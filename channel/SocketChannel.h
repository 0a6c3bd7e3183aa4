#pragma once
// The TCP client inside the channel: one stream connection to a meter's
// TCP-to-serial converter, with time-outs on every transfer. Masking, ending
// rules and the exchange log belong to the channel (ComPort.h).

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <sys/socket.h>

#include "platform/TcpSocket.h"

class CSocketChannel {
public:
    CSocketChannel() = default;
    virtual ~CSocketChannel();
    CSocketChannel(const CSocketChannel&) = delete;
    CSocketChannel& operator=(const CSocketChannel&) = delete;

    // Connects to `host` (dotted IPv4 address or name) at `port` (decimal
    // digits or a service name). Returns false, leaving no socket, when the
    // port is 0 or unknown, the address cannot be reached or the wait was
    // ended by the wake descriptor; returns false and changes nothing when a
    // socket already exists. Only AF_INET / SOCK_STREAM are supported; a
    // local address text is not supported (false).
    bool Connect(const char* host, const char* port, int family = AF_INET, int type = SOCK_STREAM,
                 const char* localAddress = nullptr);
    // Shuts the connection down both ways and closes the socket.
    void Close();
    // Up to `length` bytes within `timeoutMs` (-1: no time-out). Returns the
    // count, 0 on time-out or wake (and for a null buffer or zero length),
    // -1 when the peer closed the connection or the receive failed.
    int Receive(void* buffer, int length, int timeoutMs);
    // Sends `length` bytes in one call once the socket is writable within
    // `timeoutMs` (-1: no time-out). Returns the count sent (possibly short),
    // 0 on time-out, wake, without a socket or for null data, -1 on failure.
    int Send(const void* data, int length, int timeoutMs);

    bool IsOpen() const { return m_hSocket.load() >= 0; }
    bool IsConnected() const { return m_bConnected.load(); }

    // A descriptor (eventfd) whose readability ends every wait at once: the
    // channel's abort signals it from the user-interface thread.
    void SetWakeFd(int fd) { m_wakeFd = fd; }

    // How long a connect may wait for the peer (protocol milliseconds).
    static constexpr int kConnectTimeoutMs = 20000;

private:
    plat::TcpSocket m_Sock;
    std::atomic<int> m_hSocket{-1};  // mirror of the socket descriptor, -1 for none
    std::atomic<bool> m_bConnected{false};
    int m_wakeFd = -1;
};

// The port of a port text: its decimal value when it starts with a digit,
// else the port of the service of that name (any protocol); 0 for none.
std::uint16_t GetPortNumber(const char* text);

// The IPv4 address (host byte order) of a host text: the dotted address, or
// the first IPv4 address the name resolves to; 255.255.255.255 for a null
// text or a name that cannot be resolved.
std::uint32_t GetIPAddress(const char* text);

// The local host name (its canonical name when the resolver knows one) into
// `buffer` of `length` bytes including the terminating zero. False with
// errno EINVAL for a null buffer or zero length, ENOBUFS when it does not fit.
bool GetLocalHostName(char* buffer, std::size_t length);
