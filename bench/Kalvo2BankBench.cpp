// A 32 kB Кальво-2 bank (addresses 0x8000-0xFFFF) read through the real
// session, channel and reader over a pseudo-terminal paced like a
// 115200-baud line, in fast mode (one 'G' transfer) and in 128-byte mode
// (256 block reads, each with its handshake and the pauses before its
// request bytes). The protocol's pauses are counted, not waited: the clock
// adds them to its time without sleeping, so a reading's time is the time
// on the line plus the pauses. "vs_floor" is that time over the floor
// measured in the same run: the characters that crossed the line, at the
// time per character the same line took for 32 kB of plain filler read
// straight off the channel, plus the counted pauses. Fast mode bound by the
// line gives about 1.

#include "channel/ModemPort.h"
#include "platform/Clock.h"
#include "reading/ExchangeBuffer.h"
#include "reading/Kalvo2Reader.h"
#include "reading/ReadSession.h"
#include "tests/reading/FakeUi.h"
#include "tests/sim/Kalvo2Meter.h"
#include "tests/sim/PacedDevice.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int kCom = 8;
constexpr int kBaud = 115200;

// Real time plus the pauses the code asked for, which are not waited.
class PauseCountingClock : public plat::Clock {
public:
    std::int64_t MonotonicMs() override { return m_real.MonotonicMs() + m_pausedMs.load(); }
    std::time_t WallSeconds() override { return m_real.WallSeconds(); }
    void Sleep(int ms) override { m_pausedMs += ms > 0 ? ms : 0; }
    int WaitMs(int ms) override { return ms; }
    std::int64_t PausedMs() const { return m_pausedMs.load(); }

private:
    plat::RealClock m_real;
    std::atomic<std::int64_t> m_pausedMs{0};
};

void ReadBank(benchmark::State& state, bool blocks)
{
    PauseCountingClock clock;
    plat::ScopedClock useClock(clock);
    sim::Kalvo2Meter meter;
    sim::FillKalvo2(meter.Memory());
    sim::PacedDevice paced(meter, kBaud);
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
    r.nDeviceType = 2032;
    r.Port.nComPort = kCom;
    r.Port.nBaudRate = kBaud;
    r.Port.nByteSize = 8;
    r.Port.nStopBits = 1;
    std::strcpy(r.Port.szPhone, "0");
    session.m_bRead128 = blocks ? 1 : 0;
    if (!session.m_Channel.Open(r.Port)) {
        state.SkipWithError("channel did not open");
        return;
    }
    auto* reader = static_cast<CKalvo2Reader*>(session.m_pKalvo2Reader.get());
    std::vector<std::uint8_t> bank(32768);

    // The line's own pace: filler from the meter, read as fast as it comes.
    session.m_Channel.SetTimeouts(0);
    const auto refStart = std::chrono::steady_clock::now();
    const auto refBefore = paced.Crossed();
    meter.Flood(bank.size());
    std::size_t got = 0;
    while (got < bank.size()) {
        const int n = session.m_Channel.ReadExact(bank.data(), 1024);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    const double refSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - refStart).count();
    const double perCharacter = refSeconds / static_cast<double>(paced.Crossed().fromDevice - refBefore.fromDevice);

    double seconds = 0, floor = 0;
    bool ok = true;
    for (auto _ : state) {
        const auto before = paced.Crossed();
        const std::int64_t pausedBefore = clock.PausedMs();
        const auto start = std::chrono::steady_clock::now();
        ok = reader->ReadBank32k(1, bank.data(), 0, 32) == 1 && ok;
        const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double paused = static_cast<double>(clock.PausedMs() - pausedBefore) / 1000.0;
        const auto after = paced.Crossed();
        seconds += real + paused;
        floor += paused + perCharacter * static_cast<double>(after.toDevice - before.toDevice + after.fromDevice -
                                                             before.fromDevice);
    }
    session.m_Channel.Close();
    if (!ok)
        state.SkipWithError("the bank was not read");
    const double n = static_cast<double>(state.iterations());
    state.counters["s_per_kB"] = seconds / n / 32.0;
    state.counters["vs_floor"] = seconds / floor;
    state.counters["line_vs_baud"] = perCharacter / paced.WireSeconds(1);
}

void BM_Kalvo2Bank32kFastMode(benchmark::State& state) { ReadBank(state, false); }
void BM_Kalvo2Bank32kBy128(benchmark::State& state) { ReadBank(state, true); }

BENCHMARK(BM_Kalvo2Bank32kFastMode)->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_Kalvo2Bank32kBy128)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
