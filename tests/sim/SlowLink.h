#pragma once
// A slow link in front of a simulated device, as a TCP-to-serial converter
// on mobile data: every chunk of bytes, each way, is held for a set time
// before it goes on, in order. The time is protocol time (plat::NowMs()), so
// a scaled clock makes the link fast in real time; a chunk goes on at the
// first idle call after its time is up (the servers call OnIdle every few
// real milliseconds).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "tests/sim/SimLink.h"

namespace sim {

class SlowLink : public Device {
public:
    SlowLink(Device& inner, int holdMs) : m_inner(inner), m_holdMs(holdMs) {}

    void OnReceive(const unsigned char* data, std::size_t n, Line& out) override;
    void OnIdle(Line& out) override;
    void OnLineReset() override;

private:
    struct Chunk {
        std::string bytes;
        std::int64_t due;
    };

    Device& m_inner;
    int m_holdMs;
    std::deque<Chunk> m_toDevice;
    std::deque<Chunk> m_fromDevice;
};

}  // namespace sim
