/*
 * Keeps one process-wide clock pointer and implements the real and the accelerated clock it can
 * refer to. GetClock loads the pointer that SetClock stores; it starts at a static RealClock, so
 * it is never null. Both clocks measure elapsed time on steady_clock, so setting the system time
 * does not disturb it.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace plat {

namespace {
RealClock g_realClock;
std::atomic<Clock*> g_clock{&g_realClock};

std::int64_t SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

Clock& GetClock() { return *g_clock.load(std::memory_order_acquire); }

void SetClock(Clock* clock) { g_clock.store(clock ? clock : &g_realClock, std::memory_order_release); }

std::int64_t RealClock::MonotonicMs() { return SteadyMs(); }

std::time_t RealClock::WallSeconds() { return std::time(nullptr); }

void RealClock::Sleep(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

ScaledClock::ScaledClock(int factor, std::time_t fixedWall)
    : m_factor(factor > 0 ? factor : 1), m_fixedWall(fixedWall), m_startReal(SteadyMs())
{
}

std::int64_t ScaledClock::MonotonicMs() { return (SteadyMs() - m_startReal) * m_factor; }

std::time_t ScaledClock::WallSeconds()
{
    const std::time_t fixed = m_fixedWall.load();
    return fixed ? fixed : std::time(nullptr);
}

void ScaledClock::Sleep(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(std::int64_t(ms) * 1000 / m_factor));
}

int ScaledClock::WaitMs(int ms)
{
    // Zero and negative waits pass unscaled, since poll reads -1 as no limit. With factor 10, 250
    // becomes 25, and 5 becomes 1 rather than 0.
    if (ms <= 0)
        return ms;
    int scaled = ms / m_factor;
    return scaled > 0 ? scaled : 1;
}

}  // namespace plat
