// Loading the station list from Tis.ini: the time per station must not grow
// with the size of the list. Each size is measured beside a 250-station
// reference in the same run; "per_station_vs_250" is the ratio of the time
// per station to the reference's (1.0 for linear growth).

#include "app/TisListModel.h"
#include "platform/CodePage.h"
#include "tests/platform/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

// Sections are numbered from 1 and closed by a blank line, and each gets its own ID. Port runs
// through 1 to 8: station 7 gets Port=8, station 8 gets ID=100008 and Port=1.
std::string TisIniOf(int stations)
{
    std::string out;
    const auto put = [&out](const std::string& line) { out += line + "\r\n"; };
    for (int n = 1; n <= stations; ++n) {
        put("[TIS" + std::to_string(n) + "]");
        put("ID=" + std::to_string(100000 + n));
        put("Name=" + plat::Cp("Котельная ") + std::to_string(n));
        put("Type=" + plat::Cp("КРН-01И"));
        put("IsEthernet=");
        put("Phone=0");
        put("Port=" + std::to_string(1 + n % 8));
        for (const char* line : {"BaudRate=9600", "ByteSize=8", "Parity=N", "StopBits=1", "ModemCustomIni=ATZ",
                                 "NetAdr=1", "Enlist=X", "Abonent=a", "Address=b", "Responsible=c", "AbPhone=d",
                                 "ParamDAYS=0", "ParamHOURS=0", "ParamTOTALS=0", "HCflags=0", "M3max=0",
                                 "M4max=0", "M5max=0"})
            put(line);
        put("");
    }
    return out;
}

struct Folder {
    // The environment variable is process-wide, so while two Folders exist the settings directory
    // of the one built last holds for both.
    explicit Folder(int stations)
    {
        ::setenv("OSTREL_SETTINGS_DIR", (dir / "settings").c_str(), 1);
        testutil::WriteFile(dir / "Tis.ini", TisIniOf(stations));
        testutil::WriteFile(dir / "Ostrel.ini",
                            "[TIS_TYPES]\r\nC1=5000\r\nT1=" + plat::Cp("КРН-01И") + "\r\n");
    }
    testutil::TempDir dir;
};

// Mean seconds per load over `repeats` passes. Each pass builds a fresh model, so nothing loaded
// earlier shortens it; building and destroying the model is inside the timing.
double LoadSeconds(const Folder& folder, int repeats)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) {
        CTisListModel model;
        model.SetFolder(folder.dir.Path() + "/");
        model.LoadTisTypes();
        model.LoadTisIni();
        benchmark::DoNotOptimize(model.RowCount());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
}

void BM_StationListLoad(benchmark::State& state)
{
    const int stations = static_cast<int>(state.range(0));
    // Both folders are written before the loop, so creating the ini files is not timed.
    const Folder reference(250);
    const Folder folder(stations);
    double seconds = 0;
    for (auto _ : state)
        seconds += LoadSeconds(folder, 1);
    const double perStation = seconds / static_cast<double>(state.iterations()) / stations;
    // The reference runs after the loop and so stays out of the reported time. One load of 250
    // stations is short, hence the mean of 20. If 2000 stations take 20 ms and 250 take 2.5 ms,
    // both cost 10 us per station and the ratio is 1.0.
    const double referencePerStation = LoadSeconds(reference, 20) / 250;
    state.counters["ms_per_load"] = perStation * stations * 1e3;
    state.counters["per_station_vs_250"] = perStation / referencePerStation;
}
// The 250 case measures the reference size against itself, so its distance from 1.0 shows the
// noise of the run.
BENCHMARK(BM_StationListLoad)->Arg(250)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
