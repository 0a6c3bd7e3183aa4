// A КРН-01И day-ring reading (72 records) through the real session, channel
// and reader over a pseudo-terminal paced like a 9600-baud line, against the
// protocol's own floor measured from the same run: the characters that
// crossed the line at 9600 baud plus the pauses every register read must
// make (20 ms after the purge, 100 ms before the request). "vs_floor" is the
// reading's time over that floor.

#include "reading/ExchangeBuffer.h"
#include "reading/ReadSession.h"
#include "tests/reading/FakeUi.h"
#include "tests/sim/KrnMeters.h"
#include "tests/sim/PacedDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

constexpr int kCom = 7;
constexpr double kPausesPerReadSeconds = 0.020 + 0.100;

void BM_Krn01iDayRingAt9600(benchmark::State& state)
{
    sim::KrnMeter meter{1};
    sim::FillKrn01i(meter);
    meter.SetRings(7456 + 10 * 3, true, 256, true);
    for (int i = 0; i < 72; ++i)
        meter.SetDayRecord(i, 10.0f + i, 600 + i, 1, 24, 1 + i / 28, 1 + i % 28);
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
        CExchangeBuffer exchange;
        std::atomic<std::int32_t> stop{0};
        CReadSession session(ui, ui, exchange, &stop);
        session.m_nCycleTime = 0;
        session.m_Request = TisRequest{};
        session.m_Request.nTisId = 17;
        session.m_Request.nDeviceType = 5000;
        session.m_Request.nNetAddress = 1;
        session.m_Request.Port.nComPort = kCom;
        session.m_Request.Port.nBaudRate = 9600;
        session.m_Request.Port.nByteSize = 8;
        session.m_Request.Port.nStopBits = 1;
        std::strcpy(session.m_Request.Port.szPhone, "0");

        const auto before = paced.Crossed();
        const std::size_t readsBefore = meter.Requests().size();
        const auto start = std::chrono::steady_clock::now();
        session.ReadDays();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto after = paced.Crossed();
        const auto reads = static_cast<double>(meter.Requests().size() - readsBefore);
        floor += reads * kPausesPerReadSeconds +
                 paced.WireSeconds(after.toDevice - before.toDevice + after.fromDevice - before.fromDevice);
        const auto archive = ui.Messages(WM_ARCHIVE_RECORDS);
        rows = archive.empty() ? 0 : archive.back().rows.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["s_per_reading"] = seconds / static_cast<double>(state.iterations());
    state.counters["vs_floor"] = seconds / floor;
}
BENCHMARK(BM_Krn01iDayRingAt9600)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
