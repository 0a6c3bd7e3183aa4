#pragma once
// A pacing relay in front of a simulated device: bytes reach the device and
// its answers reach the line no faster than a serial line at `baud` carries
// them (start bit, data bits, parity, stop bits per character), in real
// time. It counts what crossed the line, so a reading's own floor (wire
// time plus the pauses its protocol requires) can be computed beside it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "tests/sim/SimLink.h"

namespace sim {

class PacedDevice : public Device {
public:
    PacedDevice(Device& inner, int baud, int bitsPerCharacter = 10);

    void OnReceive(const unsigned char* data, std::size_t n, Line& out) override;
    void OnIdle(Line& out) override;
    void OnLineReset() override { m_inner.OnLineReset(); }

    // Characters that crossed the line so far, each way.
    struct Counts {
        std::int64_t toDevice = 0;
        std::int64_t fromDevice = 0;
    };
    Counts Crossed() const;
    // Seconds the line needs for `characters` characters.
    double WireSeconds(std::int64_t characters) const;

private:
    using Clock = std::chrono::steady_clock;
    void SendPaced(const std::string& bytes, Line& out);

    Device& m_inner;
    Clock::duration m_perCharacter;
    Clock::time_point m_inFree{}, m_outFree{};
    mutable std::mutex m_mutex;
    Counts m_counts;
};

}  // namespace sim
