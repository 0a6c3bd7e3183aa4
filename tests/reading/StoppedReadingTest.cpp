// A reading the operator stops half-way shows no error box, in every
// family and in the session's own steps: the stop comes as "Остановить" brings it (the channel aborted,
// then the engine's stop flag) while the reader waits for its meter, and
// the reading ends as every stopped reading ends, on "Готово" and without
// a done mark. The ОРК714 device falls silent before the stop, so that its
// driver is waiting for an answer when the stop comes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reading/ExchangeBuffer.h"
#include "reading/Ork714Reader.h"
#include "reading/ReadEngine.h"
#include "reading/ReadSession.h"
#include "tests/platform/TempDir.h"
#include "tests/reading/MemoryMeter.h"
#include "tests/sim/Kalvo1Meter.h"
#include "tests/sim/Kalvo2Meter.h"
#include "tests/sim/HayesModem.h"
#include "tests/sim/Kalvo3Meter.h"
#include "tests/sim/KrnMeters.h"
#include "tests/sim/Ork714Sim.h"
#include "tests/sim/SimLink.h"

namespace {

enum class Op { Current, Totals, Days, Hours };

// A meter, and the moment the stop comes: when `midway` holds (it is asked
// again and again until it does).
struct Scene {
    std::unique_ptr<sim::Device> device;
    std::function<bool(const FakeUi&)> midway;
};

struct Case {
    const char* name;
    int deviceType;
    Op op;
    std::function<Scene()> scene;
    bool noRows;  // the stop cut the only row short: none may arrive
};

template <class Meter>
Scene Make(std::unique_ptr<Meter> meter, std::function<bool(const Meter&, const FakeUi&)> midway)
{
    const Meter* m = meter.get();
    return {std::move(meter), [m, midway](const FakeUi& ui) { return midway(*m, ui); }};
}

Scene Krn(bool krn01i, std::size_t requests)
{
    auto m = std::make_unique<sim::KrnMeter>();
    if (krn01i)
        sim::FillKrn01i(*m);
    else
        sim::FillKrn01(*m);
    return Make<sim::KrnMeter>(std::move(m), [requests](const sim::KrnMeter& k, const FakeUi&) {
        return k.Requests().size() >= requests;
    });
}

Scene Kalvo1()
{
    auto m = std::make_unique<sim::Kalvo1Meter>();
    m->SetPeriodMs(15000);
    return Make<sim::Kalvo1Meter>(std::move(m), [](const sim::Kalvo1Meter&, const FakeUi& ui) {
        return !ui.Rows().empty();
    });
}

Scene Kalvo2(std::size_t blocks)
{
    auto m = std::make_unique<sim::Kalvo2Meter>();
    sim::FillKalvo2(m->Memory());
    return Make<sim::Kalvo2Meter>(std::move(m), [blocks](const sim::Kalvo2Meter& k, const FakeUi&) {
        return k.Blocks().size() >= blocks;
    });
}

Scene Kalvo3(std::size_t requests)
{
    auto m = std::make_unique<sim::Kalvo3Meter>();
    sim::FillKalvo3(*m);
    return Make<sim::Kalvo3Meter>(std::move(m), [requests](const sim::Kalvo3Meter& k, const FakeUi&) {
        return k.RequestCount() >= requests;
    });
}

// The ОРК714 device answers `answered` requests, then none; the stop comes
// once it has seen the first request it leaves unanswered.
Scene Ork714(int answered)
{
    auto m = std::make_unique<sim::Ork714Sim>();
    sim::FillOrk714Demo(*m);
    m->FaultsAfter(answered);
    m->SilentFor(1000);
    return Make<sim::Ork714Sim>(std::move(m), [answered](const sim::Ork714Sim& d, const FakeUi&) {
        return d.WaitForRequests([answered](const auto& r) { return static_cast<int>(r.size()) > answered; }, 1);
    });
}

const Case kCases[] = {
    {"КРН-01 current values", 8000, Op::Current, [] { return Krn(false, 3); }, false},
    {"КРН-01 totals", 8000, Op::Totals, [] { return Krn(false, 3); }, false},
    {"КРН-01И current values", 5000, Op::Current, [] { return Krn(true, 4); }, false},
    {"КРН-01И days", 5000, Op::Days, [] { return Krn(true, 8); }, false},
    {"Кальво-1 current values, waiting for the next printout", 1000, Op::Current, [] { return Kalvo1(); },
     false},
    {"Кальво-2 days", 2000, Op::Days, [] { return Kalvo2(6); }, false},
    {"Кальво-3 current values", 3000, Op::Current, [] { return Kalvo3(6); }, false},
    {"Кальво-3 days", 3000, Op::Days, [] { return Kalvo3(16); }, false},
    {"ОРК714 current values, channel 1 silent", 4000, Op::Current, [] { return Ork714(1); }, true},
    {"ОРК714 totals, channel 1 silent", 4000, Op::Totals, [] { return Ork714(1); }, true},
    {"ОРК714 totals, the clock silent", 4000, Op::Totals, [] { return Ork714(0); }, true},
    {"ОРК714 days, silent after three records", 4000, Op::Days, [] { return Ork714(5); }, false},
    {"ОРК714 hours, the structure silent", 4000, Op::Hours, [] { return Ork714(0); }, false},
};

// Waits (real time, bounded) until `pred` holds.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 30000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ReadAndStop(const Case& c)
{
    SCOPED_TRACE(c.name);
    plat::ScaledClock clock{50};
    plat::ScopedClock scoped{clock};
    testutil::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    g_strAppFolder = dir.Path() + "/";
    ASSERT_TRUE(LinkOrk714Driver(g_strAppFolder));
    SessionFixture f;
    f.ui.m_depthAnswer = 10;
    f.ui.TakeRowsFrom(f.exchange.get());
    Scene scene = c.scene();
    sim::PtyServer pty(*scene.device);
    ASSERT_TRUE(pty.Ok());
    pty.PointComPort(15);
    TisRequest& r = f.session.m_Request;
    r.nTisId = 17;
    r.Port.nComPort = 15;
    r.Port.nBaudRate = 9600;
    r.Port.nByteSize = 8;
    r.Port.nStopBits = 1;
    std::strcpy(r.Port.szPhone, "0");
    r.nNetAddress = 1;
    r.nDeviceType = c.deviceType;

    std::atomic<bool> ended{false};
    std::thread worker([&] {
        switch (c.op) {
        case Op::Current: f.session.ReadCurrent(); break;
        case Op::Totals: f.session.ReadTotals(); break;
        case Op::Days: f.session.ReadDays(); break;
        case Op::Hours: f.session.ReadHours(); break;
        }
        ended = true;
    });
    const bool midway = WaitUntil([&] { return scene.midway(f.ui) || ended.load(); });
    const bool endedBeforeTheStop = ended.load();
    // As the engine's Abort does it: the channel first, then the flag.
    f.session.AbortChannel();
    f.stop.store(1);
    // A bound on waiting, not a measurement.
    const bool endedInTime = WaitUntil([&] { return ended.load(); }, 60000);
    worker.join();
    EXPECT_TRUE(midway);
    EXPECT_FALSE(endedBeforeTheStop);
    EXPECT_TRUE(endedInTime);

    EXPECT_TRUE(f.ui.Boxes().empty()) << (f.ui.Boxes().empty() ? "" : plat::Cp1251ToUtf8(f.ui.Boxes()[0]));
    ASSERT_FALSE(f.ui.Statuses().empty());
    EXPECT_EQ(plat::Cp1251ToUtf8(f.ui.Statuses().back()), "Готово");
    EXPECT_EQ(f.session.m_bDone.load(), 0);
    if (c.noRows) {
        EXPECT_TRUE(f.ui.Rows().empty());
        EXPECT_EQ(f.ui.Count(WM_CURRENT_RECORD), 0);
    }
    f.session.m_Channel.Close();
    g_strAppFolder.clear();
}

TEST(StoppedReading, ShowsNoBoxInAnyFamily)
{
    for (const Case& c : kCases)
        ReadAndStop(c);
}

// The session's own failures that a stop brings about: a channel that does
// not open and a modem that is not set up say nothing in a box, and the
// status does not blame the port or the modem.
TEST(StoppedReading, TheSessionsOwnStepsShowNoBox)
{
    plat::ScaledClock clock{20};
    plat::ScopedClock scoped{clock};
    {
        SessionFixture f;
        sim::SetComPath(16, "/nonexistent/ttyOstrel");
        f.session.m_Request.Port.nComPort = 16;
        f.session.m_Request.Port.nBaudRate = 9600;
        f.session.m_Request.nDeviceType = 8000;
        f.stop.store(1);
        f.session.ReadCurrent();
        sim::SetComPath(16, "");
        EXPECT_TRUE(f.ui.Boxes().empty());
        for (const std::string& status : f.ui.Statuses())
            EXPECT_NE(plat::Cp1251ToUtf8(status), "Ошибка открытия COM порта");
        EXPECT_EQ(f.session.m_Channel.IsOpen(), 0);
    }
    {
        SessionFixture f;
        sim::HayesModem modem;
        modem.SetSilent(true);
        sim::PtyServer server(modem);
        ASSERT_TRUE(server.Ok());
        server.PointComPort(16);
        f.session.m_Request.Port.nComPort = 16;
        f.session.m_Request.Port.nBaudRate = 9600;
        std::strcpy(f.session.m_Request.Port.szPhone, "5551234");
        std::strcpy(f.session.m_Request.Port.szModemInit, "ATZ");
        // "Остановить" while the modem is being set up.
        f.ui.onPost = [&](const UiMessage& m) {
            if (m.nMessage == WM_STATUS_TEXT && m.text == plat::Cp("Инициализация модема")) {
                f.session.AbortChannel();
                f.stop.store(1);
            }
        };
        EXPECT_EQ(f.session.Connect(), 0);
        EXPECT_TRUE(f.ui.Boxes().empty());
        ASSERT_FALSE(f.ui.Statuses().empty());
        EXPECT_EQ(plat::Cp1251ToUtf8(f.ui.Statuses().back()), "Прервано пользователем");
        // What the callers rely on stays: the connect failed.
        EXPECT_EQ(f.session.m_bError.load(), 1);
        EXPECT_EQ(f.session.m_bDone.load(), 1);
        EXPECT_EQ(f.session.GetLineError(), 1);
        EXPECT_EQ(f.session.IsConnected(), 0);
    }
}

}  // namespace
