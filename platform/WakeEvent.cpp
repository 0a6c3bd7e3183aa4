/*
 * Represents a raised signal as a readable eventfd, so that poll can watch it next to an I/O
 * descriptor. Signal adds to the kernel's counter, Clear empties it, and WaitFor polls it as its
 * second entry.
 */
#include "platform/WakeEvent.h"

#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/Clock.h"

namespace plat {

WakeEvent::WakeEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent()
{
    if (m_fd >= 0)
        close(m_fd);
}

void WakeEvent::Signal()
{
    if (m_fd < 0)
        return;
    const std::uint64_t one = 1;
    // A full counter is still signalled, so a failed write changes nothing.
    [[maybe_unused]] ssize_t r = write(m_fd, &one, sizeof(one));
}

void WakeEvent::Clear()
{
    if (m_fd < 0)
        return;
    std::uint64_t value;
    // One read sets the counter to zero however many signals were raised. The descriptor is
    // non-blocking, so clearing an event that is not signalled returns at once.
    [[maybe_unused]] ssize_t r = read(m_fd, &value, sizeof(value));
}

bool WakeEvent::IsSignalled() const
{
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

WaitResult WaitFor(int fd, short events, int protocolMs, int wakeFd)
{
    pollfd p[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    const nfds_t count = wakeFd >= 0 ? 2 : 1;
    // Zero bypasses the clock and stays a pure check without waiting.
    const int timeout = protocolMs < 0 ? -1 : (protocolMs == 0 ? 0 : WaitMs(protocolMs));
    for (;;) {
        const int r = poll(p, count, timeout);
        if (r < 0) {
            if (errno == EINTR)
                continue;  // a signal: wait again (the whole wait may run a little longer)
            return WaitResult::Failed;
        }
        if (r == 0)
            return WaitResult::Timeout;
        // The wake is tested first, so an abort wins even when data is ready too.
        if (count == 2 && (p[1].revents & POLLIN))
            return WaitResult::Woken;
        if (p[0].revents & (events | POLLHUP | POLLERR | POLLNVAL))
            return WaitResult::Ready;
        return WaitResult::Failed;
    }
}

}  // namespace plat
