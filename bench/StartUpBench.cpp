// Start-up until the window is shown and its first events are handled, as
// a whole process (offscreen): the workstation with a station list of 1 and
// of 2000 stations, against a process that shows an empty QMainWindow the
// same way ("vs_empty_window"); the 2000-station start also against the
// 1-station start ("ms_over_1_station"). Each start is a child process of
// this program, so both kinds load the same libraries.

#include "app/ui/OstrelApp.h"
#include "tests/gui/GuiTestSupport.h"

#include <QMainWindow>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

using Seconds = std::chrono::duration<double>;
std::string g_self;

std::string Stations(int n)
{
    std::string ini;
    for (int i = 1; i <= n; ++i) {
        std::string one = guitest::KrnStationIni(1 + i % 8, std::to_string(100000 + i));
        one = one.substr(0, one.find("[TIS2]"));
        one.replace(0, 6, "[TIS" + std::to_string(i) + "]");
        ini += one;
    }
    return ini + "[TIS" + std::to_string(n + 1) + "]\r\nID=\r\n";
}

// A folder with the shipped data and a station list of `n` stations.
struct Folder {
    explicit Folder(int n)
    {
        guitest::CopyShippedData(dir.Path() + "/", true);
        guitest::WriteIni(dir / "Tis.ini", Stations(n));
    }
    testutil::TempDir dir;
};

double ChildSeconds(const std::vector<std::string>& args)
{
    std::vector<char*> argv{g_self.data()};
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(g_self.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

void BM_StartUp(benchmark::State& state)
{
    const int stations = static_cast<int>(state.range(0));
    const Folder folder(stations), one(1);
    double t = 0, empty = 0, single = 0;
    for (auto _ : state) {
        t += ChildSeconds({"--child-ostrel", folder.dir.Path()});
        empty += ChildSeconds({"--child-empty"});
        single += ChildSeconds({"--child-ostrel", one.dir.Path()});
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_start"] = t / n * 1e3;
    state.counters["vs_empty_window"] = t / empty;
    state.counters["ms_over_1_station"] = (t - single) / n * 1e3;
}
BENCHMARK(BM_StartUp)->Arg(1)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The children: show the window, handle its first events, leave at once.
int Child(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication qapp(argc, argv);
    if (std::strcmp(argv[1], "--child-empty") == 0) {
        QMainWindow window;
        window.show();
        QCoreApplication::processEvents();
        _exit(0);
    }
    const std::string folder = std::string(argv[2]) + "/";
    ::setenv("OSTREL_SETTINGS_DIR", (folder + "user").c_str(), 1);
    COstrelApp::Options o;
    o.appFolder = folder;
    o.exchangeLogPath = folder + "dump_comport";
    o.kalvo3TracePath = folder + "dump_kalvo3";
    o.settingsFile = QString::fromStdString(folder + "settings.ini");
    COstrelApp app{o};
    app.InitInstance(QString());
    QCoreApplication::processEvents();
    _exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strncmp(argv[1], "--child-", 8) == 0)
        return Child(argc, argv);
    g_self = "/proc/self/exe";
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0)
        g_self.assign(path, static_cast<std::size_t>(n));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
