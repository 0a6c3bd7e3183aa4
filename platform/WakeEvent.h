#pragma once
// A wake-up signal that any thread can raise and that every I/O wait of the
// serial line and the TCP socket watches, so that an abort ends a wait at
// once. It stays raised until cleared.

namespace plat {

class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    // Any thread.
    void Signal();
    // Lowers the signal again.
    void Clear();
    bool IsSignalled() const;
    // The descriptor to poll for POLLIN; -1 when it could not be created.
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

// What a wait for one descriptor ended with.
enum class WaitResult { Ready, Timeout, Woken, Failed };

// Waits until `fd` shows one of `events` (POLLIN / POLLOUT), `wakeFd` (if
// not -1) becomes readable, or `protocolMs` runs out. The time-out goes
// through the replaceable clock (plat::WaitMs); -1 waits without limit.
// Hang-up or error on `fd` counts as Ready, so the caller's read or write
// sees the condition.
WaitResult WaitFor(int fd, short events, int protocolMs, int wakeFd);

}  // namespace plat
