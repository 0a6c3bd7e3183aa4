/*
 * Holds incoming bytes until their wire time has passed, hands them to the wrapped device, and
 * lets its captured answer out one character at a time. Each direction keeps its own moment when
 * the wire is next free. The sleeps block the calling server thread; only the counters are shared
 * under the mutex.
 */
#include "tests/sim/PacedDevice.h"

#include <algorithm>
#include <string>
#include <thread>

namespace sim {

// Ten bits per character at 9600 baud give about 1.04 ms.
PacedDevice::PacedDevice(Device& inner, int baud, int bitsPerCharacter)
    : m_inner(inner),
      m_perCharacter(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
          static_cast<double>(bitsPerCharacter) / static_cast<double>(baud))))
{
}

double PacedDevice::WireSeconds(std::int64_t characters) const
{
    return std::chrono::duration<double>(m_perCharacter).count() * static_cast<double>(characters);
}

PacedDevice::Counts PacedDevice::Crossed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counts;
}

void PacedDevice::OnReceive(const unsigned char* data, std::size_t n, Line& out)
{
    // The pseudo-terminal hands the bytes over at once; the device sees them
    // when the last one would have arrived on the wire.
    m_inFree = std::max(Clock::now(), m_inFree) + m_perCharacter * static_cast<long>(n);
    std::this_thread::sleep_until(m_inFree);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_counts.toDevice += static_cast<std::int64_t>(n);
    }
    CaptureLine answer;
    m_inner.OnReceive(data, n, answer);
    SendPaced(answer.bytes, out);
}

void PacedDevice::OnIdle(Line& out)
{
    CaptureLine answer;
    m_inner.OnIdle(answer);
    SendPaced(answer.bytes, out);
}

void PacedDevice::SendPaced(const std::string& bytes, Line& out)
{
    for (const char c : bytes) {
        // Starting from now at the earliest stops an idle wire from saving up time and then
        // sending a burst.
        m_outFree = std::max(Clock::now(), m_outFree) + m_perCharacter;
        std::this_thread::sleep_until(m_outFree);
        out.Send(&c, 1);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counts.fromDevice += static_cast<std::int64_t>(bytes.size());
}

}  // namespace sim
