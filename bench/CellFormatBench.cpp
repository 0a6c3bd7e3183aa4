// The report cell formatter, per cell: a column's Format parsed once and
// applied to many rows, against a bare snprintf of the same conversion in
// the same run ("vs_snprintf": how many times the bare call's cost a cell
// takes, the safety rules and the C-locale switch included).

#include "report/CellFormat.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

ReportRecord Row(int i)
{
    ReportRecord r{};
    for (int k = 0; k < 48; ++k)
        r.fValue[k] = static_cast<float>(i) * 1.25f + static_cast<float>(k);
    r.fValue[46] = 23.5f;
    return r;
}

double BareSnprintfSeconds(int cells)
{
    char buf[64];
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < cells; ++i) {
        std::snprintf(buf, sizeof buf, "%8.3f", static_cast<double>(i) * 1.25);
        benchmark::DoNotOptimize(buf);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CellPerColumnFormat(benchmark::State& state)
{
    const int code = static_cast<int>(state.range(0));
    const CCellFormat format(code < 0 ? "%d:%02d" : "%8.3f");
    const ReportRecord r = Row(7);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bool endsRow = false;
        benchmark::DoNotOptimize(format.Cell(r, code, endsRow));
    }
    const double perCell =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
    const int n = 200000;
    state.counters["ns_per_cell"] = perCell * 1e9;
    state.counters["vs_snprintf"] = perCell / (BareSnprintfSeconds(n) / n);
}
// A float value column and an operating-time ("h:m") column.
BENCHMARK(BM_CellPerColumnFormat)->Arg(5)->Arg(-11);

}  // namespace

BENCHMARK_MAIN();
