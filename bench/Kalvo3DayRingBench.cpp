// A full Кальво-3 day ring (365 records, firmware 25) read through the real
// session, channel and reader over a pseudo-terminal paced like a 9600-baud
// line, against the protocol's own floor measured in the same run: the
// characters that crossed the line at 9600 baud plus the pauses every
// register read must make (20 ms after the purge, 100 ms before the
// request). "vs_floor" is the reading's time over that floor; "s_per_record"
// the time per day record.

#include "reading/ExchangeBuffer.h"
#include "reading/ReadSession.h"
#include "tests/reading/FakeUi.h"
#include "tests/sim/Kalvo3Meter.h"
#include "tests/sim/PacedDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

constexpr int kCom = 8;
constexpr double kPausesPerReadSeconds = 0.020 + 0.100;

void BM_Kalvo3DayRingAt9600(benchmark::State& state)
{
    sim::Kalvo3Meter meter{1, 25};
    sim::FillKalvo3(meter);
    sim::PacedDevice paced(meter, 9600);
    sim::PtyServer server(paced);
    if (!server.Ok()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    server.PointComPort(kCom);

    double seconds = 0, floor = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        FakeUi ui;
        ui.m_depthAnswer = 365;
        CExchangeBuffer exchange;
        std::atomic<std::int32_t> stop{0};
        CReadSession session(ui, ui, exchange, &stop);
        session.m_nCycleTime = 0;
        session.m_Request = TisRequest{};
        session.m_Request.nTisId = 3;
        session.m_Request.nDeviceType = 3000;
        session.m_Request.nNetAddress = 1;
        session.m_Request.Port.nComPort = kCom;
        session.m_Request.Port.nBaudRate = 9600;
        session.m_Request.Port.nByteSize = 8;
        session.m_Request.Port.nStopBits = 1;
        std::strcpy(session.m_Request.Port.szPhone, "0");

        const auto before = paced.Crossed();
        const std::size_t readsBefore = meter.RequestCount();
        const auto start = std::chrono::steady_clock::now();
        session.ReadDays();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto after = paced.Crossed();
        const auto reads = static_cast<double>(meter.RequestCount() - readsBefore);
        floor += reads * kPausesPerReadSeconds +
                 paced.WireSeconds(after.toDevice - before.toDevice + after.fromDevice - before.fromDevice);
        const auto archive = ui.Messages(WM_ARCHIVE_RECORDS);
        rows = archive.empty() ? 0 : archive.back().rows.size();
    }
    const double perReading = seconds / static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["s_per_record"] = rows ? perReading / static_cast<double>(rows) : 0.0;
    state.counters["vs_floor"] = seconds / floor;
}
BENCHMARK(BM_Kalvo3DayRingAt9600)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
