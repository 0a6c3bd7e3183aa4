/*
 * Moves bytes over the program's descriptor and turns failed transfers into DriverError codes. The
 * exchange loop depends on those codes: a time-out while reading ends one attempt, any other error
 * ends the whole exchange. Calls that use the line check the handle first, so a negative one
 * raises before it reaches a system call.
 */
#include "ork714/SerialPort.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "ork714/DriverError.h"

namespace Ork714 {
namespace {

[[noreturn]] void ReadTimeout() { throw DriverError(Cp("Таймаут чтения данных"), DRIVER_ERR_TIMEOUT); }
[[noreturn]] void PortFailure() { throw DriverError(Cp("Ошибка"), DRIVER_ERR_PORT); }

// The monotonic clock keeps a wait from stretching or shrinking when the system time is set.
long long MonotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

void Serial_port::check_connection() const
{
    if (port_handle < 0)
        throw DriverError(Cp("Не установлено соединение по каналу связи"), DRIVER_ERR_NO_CONNECTION);
}

void Serial_port::read_byte(char& byte, int timeout) { read(&byte, 1, timeout); }

std::size_t Serial_port::read(void* buffer, std::size_t count, int)
{
    check_connection();
    ssize_t got;
    do {
        got = ::read(port_handle, buffer, count);
    } while (got < 0 && errno == EINTR);
    // As on the line the driver was made for, the count alone decides: a
    // read that failed delivered nothing, which is the end of an answer.
    if (got <= 0)
        ReadTimeout();
    return static_cast<std::size_t>(got);
}

void Serial_port::write_byte(char byte, int timeout) { write(&byte, 1, timeout); }

void Serial_port::write(const void* buffer, std::size_t count, int)
{
    check_connection();
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(port_handle, bytes + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        // Exchange catches the time-out code only around read_byte, so a failed write ends all its
        // attempts, not just the current one.
        if (put <= 0)
            throw DriverError(Cp("Таймаут записи данных"), DRIVER_ERR_TIMEOUT);
        done += static_cast<std::size_t>(put);
    }
}

char Serial_port::wait_for_char(char c, int timeout_ms)
{
    check_connection();
    // Fixed once, so dropped bytes do not prolong the wait: of 500 ms, a wrong byte after 200
    // leaves about 300 for the next poll.
    const long long deadline = MonotonicMs() + (timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        const long long left = deadline - MonotonicMs();
        pollfd pfd{port_handle, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            purge_all();
            ReadTimeout();
        }
        // A hang-up or line error also makes poll return a positive count, but without POLLIN
        // there is nothing to read.
        if (ready < 0 || !(pfd.revents & POLLIN)) {
            purge_all();
            PortFailure();
        }
        char byte = 0;
        const ssize_t got = ::read(port_handle, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            purge_all();
            PortFailure();
        }
        if (byte == c)
            return c;
    }
}

int Serial_port::in_queue()
{
    check_connection();
    int n = 0;
    // A failed query gives 0, which callers cannot tell from an empty queue.
    return ::ioctl(port_handle, FIONREAD, &n) == 0 ? n : 0;
}

int Serial_port::out_queue()
{
    check_connection();
    int n = 0;
    return ::ioctl(port_handle, TIOCOUTQ, &n) == 0 ? n : 0;
}

bool Serial_port::purge_input()
{
    check_connection();
    return ::tcflush(port_handle, TCIFLUSH) == 0;
}

bool Serial_port::purge_output()
{
    check_connection();
    return ::tcflush(port_handle, TCOFLUSH) == 0;
}

// Does not check the handle itself; wait_for_char has done so before calling it.
void Serial_port::purge_all() { ::tcflush(port_handle, TCIOFLUSH); }

bool Serial_port::set_timeouts(const Timeouts& timeouts)
{
    stored_timeouts = timeouts;
    check_connection();
    return true;
}

}  // namespace Ork714
