// A healthy call through the real session and channel to a simulated Hayes
// modem on a pseudo-terminal paced like a 9600-baud line: connect (the
// modem initialised with "ATE0Q0" and an initialisation string, then the
// number dialled until CONNECT) and hang-up ("+++", "ATH0"). The floor from
// the same run is what the call cannot do without: the dialogue's own pauses
// (500 ms after raising DTR and RTS, 20 ms after each purge and 100 ms after
// each command, the 200 ms of the dialling loop's pause and between the two
// beeps, 1000 ms of silence before and after "+++", 500 ms after "ATH0")
// and the modem's time to connect. The answers cross the line while those
// pauses run, or within a few milliseconds. "vs_floor" is the call's time
// over that floor; answer reads that end at their result lines bring it
// near 1, reads that wait out the line's time-outs to about 8.

#include "reading/ExchangeBuffer.h"
#include "reading/ReadSession.h"
#include "tests/reading/FakeUi.h"
#include "tests/sim/HayesModem.h"
#include "tests/sim/PacedDevice.h"
#include "tests/sim/SimLink.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

constexpr int kCom = 9;
constexpr int kConnectMs = 1500;

// The dialogue's pauses, in milliseconds.
constexpr double kPurgeMs = 20, kAfterCommandMs = 100;
constexpr double kCommandMs = kPurgeMs + kAfterCommandMs;
// DTR and RTS, then "ATE0Q0", the initialisation string and a lone CR.
constexpr double kInitMs = 500 + 3 * kCommandMs;
// The dial command's purge, the modem's connect time (counted from the
// command: the pause after it and the loop's first 200 ms lie inside it)
// and the 200 ms between the two beeps.
constexpr double kDialMs = kPurgeMs + kConnectMs + 200;
// "+++" framed by 1000 ms of silence after a purge, then "ATH0" and 500 ms.
constexpr double kHangUpMs = kPurgeMs + 1000 + 1000 + kCommandMs + 500;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ModemCallAt9600(benchmark::State& state)
{
    sim::HayesModem modem;  // the call connects; no meter is read behind it
    modem.SetDialDelayMs(kConnectMs);
    sim::PacedDevice paced(modem, 9600);
    sim::PtyServer server(paced);
    if (!server.Ok()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    server.PointComPort(kCom);

    FakeUi ui;
    CExchangeBuffer exchange;
    std::atomic<std::int32_t> stop{0};
    CReadSession session(ui, ui, exchange, &stop);
    TisRequest& r = session.m_Request;
    r.nDeviceType = 8000;
    r.Port.nComPort = kCom;
    r.Port.nBaudRate = 9600;
    r.Port.nByteSize = 8;
    r.Port.nStopBits = 1;
    std::strcpy(r.Port.szPhone, "8123456");
    std::strcpy(r.Port.szModemInit, "AT&FX3");

    double connect = 0, hangUp = 0;
    bool ok = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ok = session.Connect() == 1 && ok;
        connect += Seconds(start);
        const auto hangUpStart = std::chrono::steady_clock::now();
        session.HangUp();
        hangUp += Seconds(hangUpStart);
        ok = session.m_Channel.GetResult() == CModemPort::kOk && ok;
    }
    if (!ok)
        state.SkipWithError("the call did not connect and hang up");
    const double n = static_cast<double>(state.iterations());
    const double connectFloor = (kInitMs + kDialMs) / 1000.0;
    const double hangUpFloor = kHangUpMs / 1000.0;
    state.counters["connect_s"] = connect / n;
    state.counters["hangup_s"] = hangUp / n;
    state.counters["floor_s"] = connectFloor + hangUpFloor;
    state.counters["connect_vs_floor"] = connect / n / connectFloor;
    state.counters["hangup_vs_floor"] = hangUp / n / hangUpFloor;
    state.counters["vs_floor"] = (connect + hangUp) / n / (connectFloor + hangUpFloor);
}
BENCHMARK(BM_ModemCallAt9600)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
