// Archive walks against a failing meter: a meter that falls silent ends the
// walk after three records in a row, a walk with gaps is an error naming
// what is missing, and the rows read are handed over either way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reading/ArchiveWalk.h"
#include "reading/ExchangeBuffer.h"
#include "tests/reading/MemoryMeter.h"
#include "tests/sim/KrnMeters.h"
#include "tests/sim/SimLink.h"

namespace {

TEST(ArchiveWalkRule, SilentAfterThreeInARowAndMissingCount)
{
    CArchiveWalk walk(10);
    EXPECT_TRUE(walk.Note(true));
    EXPECT_TRUE(walk.Note(false));
    EXPECT_TRUE(walk.Note(false));
    EXPECT_TRUE(walk.Note(true));  // an answer ends the run
    EXPECT_TRUE(walk.Note(false));
    EXPECT_TRUE(walk.Note(false));
    EXPECT_FALSE(walk.Note(false));
    EXPECT_TRUE(walk.IsSilent());
    EXPECT_EQ(walk.Missing(), 8);
    EXPECT_EQ(walk.MissingText(), plat::Cp("Не прочитано записей: 8 из 10"));
}

// The КРН-01И hour ring (720 records, newest first: index 719 is the first
// record asked for) read through the session over a pseudo-terminal.
TEST(ArchiveWalk, Krn01iHourRingAgainstAFailingMeter)
{
    constexpr int kHeaderReads = 4;  // serial, installation date, ring state, pointer
    struct Case {
        const char* name;
        std::function<void(sim::KrnMeter&)> fault;
        int rows;             // rows handed over
        bool error;
        const char* box;      // nullptr: none
        const char* endStatus;
        int recordReads;      // record requests the meter saw
    };
    const Case cases[] = {
        {"complete", [](sim::KrnMeter&) {}, 720, false, nullptr, "Готово", 720},
        {"silent from record 20", [](sim::KrnMeter& m) { m.FallSilentAfter(kHeaderReads + 20); }, 20, true,
         "Нет ответа от ТИС", "Не прочитано записей: 700 из 720", 20 + 3 * 3},
        {"one bad record in the middle", [](sim::KrnMeter& m) { m.KillRegister(0xC000 + 700); }, 719, true,
         "Не прочитано записей: 1 из 720", "Не прочитано записей: 1 из 720", 722},
        {"two bad records in a row", [](sim::KrnMeter& m) {
             m.KillRegister(0xC000 + 400);
             m.KillRegister(0xC000 + 399);
         },
         718, true, "Не прочитано записей: 2 из 720", "Не прочитано записей: 2 из 720", 724},
        {"garbage throughout", [](sim::KrnMeter& m) { m.AnswerRecordsWithGarbage(true); }, 0, true,
         "Нет ответа от ТИС", "Не прочитано записей: 720 из 720", 3 * 3},
    };
    for (const Case& c : cases) {
        plat::ScaledClock clock{50};
        plat::ScopedClock scoped{clock};
        SessionFixture f;
        sim::KrnMeter meter{1};
        sim::FillKrn01i(meter);
        c.fault(meter);
        sim::PtyServer server(meter);
        ASSERT_TRUE(server.Ok());
        server.PointComPort(12);
        TisRequest& r = f.session.m_Request;
        r.Port.nComPort = 12;
        r.Port.nBaudRate = 9600;
        r.Port.nByteSize = 8;
        r.Port.nStopBits = 1;
        std::strcpy(r.Port.szPhone, "0");
        r.nNetAddress = 1;
        r.nDeviceType = 5000;

        const std::int64_t start = plat::NowMs();
        f.session.ReadHours();
        const double seconds = (plat::NowMs() - start) / 1000.0;

        const auto archives = f.ui.Messages(WM_ARCHIVE_RECORDS);
        ASSERT_EQ(archives.size(), 1u) << c.name;
        EXPECT_EQ(archives[0].wParam, c.rows) << c.name;
        if (c.rows > 0) {
            EXPECT_EQ(archives[0].rows[0].fValue[0], 719.0f) << c.name;  // newest first
        }
        EXPECT_EQ(f.session.m_bError.load(), c.error ? 1 : 0) << c.name;
        if (c.box)
            EXPECT_EQ(f.ui.Boxes(), (std::vector<std::string>{plat::Cp(c.box)})) << c.name;
        else
            EXPECT_TRUE(f.ui.Boxes().empty()) << c.name;
        ASSERT_FALSE(f.ui.Statuses().empty()) << c.name;
        EXPECT_EQ(f.ui.Statuses().back(), plat::Cp(c.endStatus)) << c.name;
        const auto reqs = meter.Requests();
        const auto records = std::count_if(reqs.begin(), reqs.end(), [](int first) { return first >= 0xC000; });
        EXPECT_EQ(records, c.recordReads) << c.name;
        // A silent meter costs the reading three records' retries (a few
        // seconds of time-outs each), not the rest of the ring, which would
        // take hours.
        if (c.box && std::string(c.box) == "Нет ответа от ТИС") {
            EXPECT_LT(seconds, 300.0) << c.name;
        }
    }
}

}  // namespace
