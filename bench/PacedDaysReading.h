#pragma once
// A days reading of a register-read meter through the real session and
// channel over a pseudo-terminal behind a pacing relay, and the protocol's
// own floor for it from the same run: the characters that crossed the line
// plus the pauses every register read must make (20 ms after the purge,
// 100 ms before the request).

#include "reading/ExchangeBuffer.h"
#include "reading/ReadSession.h"
#include "tests/reading/FakeUi.h"
#include "tests/sim/PacedDevice.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>

namespace bench {

struct PacedReading {
    double seconds = 0;  // the reading, start to end
    double floor = 0;    // what the line and the protocol's pauses need
    std::size_t rows = 0;
};

// `requests` gives the number of register reads the meter has seen so far.
inline PacedReading ReadDaysPaced(sim::PacedDevice& paced, const std::function<std::size_t()>& requests,
                                  int com, int deviceType, int depth)
{
    constexpr double kPausesPerReadSeconds = 0.020 + 0.100;
    FakeUi ui;
    ui.m_depthAnswer = depth;
    CExchangeBuffer exchange;
    std::atomic<std::int32_t> stop{0};
    CReadSession session(ui, ui, exchange, &stop);
    session.m_nCycleTime = 0;
    session.m_Request = TisRequest{};
    session.m_Request.nTisId = 17;
    session.m_Request.nDeviceType = deviceType;
    session.m_Request.nNetAddress = 1;
    session.m_Request.Port.nComPort = com;
    session.m_Request.Port.nBaudRate = 9600;
    session.m_Request.Port.nByteSize = 8;
    session.m_Request.Port.nStopBits = 1;
    std::strcpy(session.m_Request.Port.szPhone, "0");

    const auto before = paced.Crossed();
    const std::size_t readsBefore = requests();
    const auto start = std::chrono::steady_clock::now();
    session.ReadDays();
    PacedReading r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto after = paced.Crossed();
    r.floor = static_cast<double>(requests() - readsBefore) * kPausesPerReadSeconds +
              paced.WireSeconds(after.toDevice - before.toDevice + after.fromDevice - before.fromDevice);
    const auto archive = ui.Messages(WM_ARCHIVE_RECORDS);
    r.rows = archive.empty() ? 0 : archive.back().rows.size();
    return r;
}

}  // namespace bench
