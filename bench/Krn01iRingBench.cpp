// A КРН-01И day-ring reading (72 records) through the real session, channel
// and reader over a pseudo-terminal paced like a 9600-baud line, against the
// protocol's own floor measured from the same run: the characters that
// crossed the line at 9600 baud plus the pauses every register read must
// make (20 ms after the purge, 100 ms before the request). "vs_floor" is the
// reading's time over that floor.

#include "bench/PacedDaysReading.h"
#include "tests/sim/KrnMeters.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kCom = 7;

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

    bench::PacedReading total;
    for (auto _ : state) {
        const auto r = bench::ReadDaysPaced(paced, [&] { return meter.Requests().size(); }, kCom, 5000, -1);
        total.seconds += r.seconds;
        total.floor += r.floor;
        total.rows = r.rows;
    }
    state.counters["rows"] = static_cast<double>(total.rows);
    state.counters["s_per_reading"] = total.seconds / static_cast<double>(state.iterations());
    state.counters["vs_floor"] = total.seconds / total.floor;
}
BENCHMARK(BM_Krn01iDayRingAt9600)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
