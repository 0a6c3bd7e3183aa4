// A full Кальво-3 day ring (365 records, firmware 25) read through the real
// session, channel and reader over a pseudo-terminal paced like a 9600-baud
// line, against the protocol's own floor measured in the same run: the
// characters that crossed the line at 9600 baud plus the pauses every
// register read must make (20 ms after the purge, 100 ms before the
// request). "vs_floor" is the reading's time over that floor; "s_per_record"
// the time per day record.

#include "bench/PacedDaysReading.h"
#include "tests/sim/Kalvo3Meter.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kCom = 8;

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

    bench::PacedReading total;
    for (auto _ : state) {
        const auto r = bench::ReadDaysPaced(paced, [&] { return meter.RequestCount(); }, kCom, 3000, 365);
        total.seconds += r.seconds;
        total.floor += r.floor;
        total.rows = r.rows;
    }
    const double perReading = total.seconds / static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(total.rows);
    state.counters["s_per_record"] = total.rows ? perReading / static_cast<double>(total.rows) : 0.0;
    state.counters["vs_floor"] = total.seconds / total.floor;
}
BENCHMARK(BM_Kalvo3DayRingAt9600)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
