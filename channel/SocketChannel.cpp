/*
 * Keeps one TCP client connection and turns host and port texts into the numbers it needs. Connect
 * creates and binds the socket, resolves both texts and connects; Receive and Send then hand their
 * time-out and the shared wake descriptor to the socket. Two atomics mirror the socket's state, so
 * Connect and Close must keep them in step with it. Once Connect has made a socket, a failure goes
 * through Close, so a later attempt can start afresh.
 */
#include "channel/SocketChannel.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include <netdb.h>
#include <unistd.h>

#include "platform/Clock.h"

CSocketChannel::~CSocketChannel()
{
    if (IsOpen()) {
        Close();
        plat::SleepMs(50);  // let the peer see the close before the object goes
    }
}

bool CSocketChannel::Connect(const char* host, const char* port, int family, int type, const char* localAddress)
{
    if (IsOpen())
        return false;
    if (family != AF_INET || type != SOCK_STREAM || localAddress)
        return false;
    if (!m_Sock.Create())
        return false;
    // IsOpen is true from here on, even while the connect still waits; IsConnected turns true only
    // at the end.
    m_hSocket = m_Sock.Fd();
    // The local host name is not looked up before the bind: nothing uses it,
    // and a slow resolver would only delay the connect.
    if (!m_Sock.BindAny()) {
        Close();
        return false;
    }
    // No host is no destination. (On Linux 0.0.0.0 would reach this machine.)
    const bool haveHost = host && *host;
    const std::uint32_t ip = haveHost ? GetIPAddress(host) : 0;
    const std::uint16_t portNumber = GetPortNumber(port);
    if (!haveHost || portNumber == 0 || !m_Sock.Connect(ip, portNumber, kConnectTimeoutMs, m_wakeFd)) {
        Close();
        return false;
    }
    m_bConnected = true;
    return true;
}

void CSocketChannel::Close()
{
    if (!m_Sock.IsValid())
        return;
    // The mirrors are cleared before the socket is closed, so IsOpen does not report a descriptor
    // that is already released.
    m_hSocket = -1;
    m_bConnected = false;
    m_Sock.Close();
}

int CSocketChannel::Receive(void* buffer, int length, int timeoutMs)
{
    if (!buffer || length <= 0)
        return 0;
    // A missing socket counts as a lost connection here, whereas Send returns 0 for it.
    if (!m_Sock.IsValid())
        return -1;
    return m_Sock.Receive(buffer, length, timeoutMs, m_wakeFd);
}

int CSocketChannel::Send(const void* data, int length, int timeoutMs)
{
    if (!data || length <= 0 || !m_Sock.IsValid())
        return 0;
    return m_Sock.Send(data, length, timeoutMs, m_wakeFd);
}

std::uint16_t GetPortNumber(const char* text)
{
    if (!text)
        return 0;
    if (std::isdigit(static_cast<unsigned char>(text[0]))) {
        unsigned value = 0;
        const char* end = text + std::strlen(text);
        // "4001x" gives 4001 and "70000" gives 0 by the range test below; a number too large for
        // unsigned leaves value at its initial 0.
        std::from_chars(text, end, value);  // stops at the first non-digit, as atoi would
        return value > 0xFFFF ? 0 : static_cast<std::uint16_t>(value);
    }
    return plat::ServicePort(text);
}

std::uint32_t GetIPAddress(const char* text)
{
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    if (!text)
        return kNone;
    return plat::ResolveIPv4(text).value_or(kNone);
}

bool GetLocalHostName(char* buffer, std::size_t length)
{
    if (!buffer || length == 0) {
        errno = EINVAL;
        return false;
    }
    char name[260] = {};
    // The last byte is held back, so the name stays zero-terminated even when it is cut.
    if (gethostname(name, sizeof(name) - 1) != 0)
        return false;
    std::string result = name;
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) == 0 && list) {
        // The text is copied before the list that owns it is freed; a failed lookup keeps the
        // plain host name.
        if (list->ai_canonname && *list->ai_canonname)
            result = list->ai_canonname;
        freeaddrinfo(list);
    }
    if (result.size() + 1 > length) {
        errno = ENOBUFS;
        return false;
    }
    std::memcpy(buffer, result.c_str(), result.size() + 1);
    return true;
}
