#pragma once
// The replaceable clock. Every protocol pause and every I/O wait of the
// program goes through it, so tests can run the real protocol code with
// time running faster than on the wall.

#include <atomic>
#include <cstdint>
#include <ctime>

namespace plat {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a monotonic scale, for measuring elapsed time.
    virtual std::int64_t MonotonicMs() = 0;
    // Calendar time in whole seconds since 1970 (UTC).
    virtual std::time_t WallSeconds() = 0;
    // A protocol pause of `ms` milliseconds.
    virtual void Sleep(int ms) = 0;
    // How long an I/O wait that the protocol gives `ms` milliseconds really
    // lasts (the time-out handed to poll). Never below 1 for ms > 0.
    virtual int WaitMs(int ms) = 0;
};

// The clock in use; the real clock unless a test installed another.
Clock& GetClock();
// Installs a clock (nullptr restores the real one). Not thread-safe against
// running I/O: install before the code under test starts.
void SetClock(Clock* clock);

// Shorthands for the clock in use.
inline void SleepMs(int ms) { GetClock().Sleep(ms); }
inline std::int64_t NowMs() { return GetClock().MonotonicMs(); }
inline std::time_t NowSeconds() { return GetClock().WallSeconds(); }
inline int WaitMs(int ms) { return GetClock().WaitMs(ms); }

// The wall clock and real sleeps.
class RealClock : public Clock {
public:
    std::int64_t MonotonicMs() override;
    std::time_t WallSeconds() override;
    void Sleep(int ms) override;
    int WaitMs(int ms) override { return ms; }
};

// Time running `factor` times faster: pauses and I/O waits last 1/factor of
// their protocol length, and the monotonic scale counts protocol time, so
// the code's own elapsed-time arithmetic stays consistent. An optional fixed
// wall time makes dates in tests repeatable.
class ScaledClock : public Clock {
public:
    explicit ScaledClock(int factor, std::time_t fixedWall = 0);
    std::int64_t MonotonicMs() override;
    std::time_t WallSeconds() override;
    void Sleep(int ms) override;
    int WaitMs(int ms) override;
    // May be called while other threads read the clock.
    void SetWall(std::time_t t) { m_fixedWall.store(t); }

private:
    int m_factor;
    std::atomic<std::time_t> m_fixedWall;
    std::int64_t m_startReal;
};

// Installs a clock for the lifetime of the object (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock& c) { SetClock(&c); }
    ~ScopedClock() { SetClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace plat
