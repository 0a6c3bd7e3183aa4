// A reading that fails ends on its error, not on "Готово": a silent meter,
// a broken memory image, a ring pointer past its ring or a meter the line
// cannot reach, read through the session as the workstation does; so does
// an archive reading of a meter that keeps none.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reading/ExchangeBuffer.h"
#include "reading/ReadEngine.h"
#include "reading/ReadSession.h"
#include "tests/platform/TempDir.h"
#include "tests/reading/MemoryMeter.h"
#include "tests/sim/Kalvo1Meter.h"
#include "tests/sim/Kalvo3Meter.h"
#include "tests/sim/KrnMeters.h"
#include "tests/sim/Ork714Sim.h"
#include "tests/sim/SimLink.h"

namespace {

// Runs a day, hour or current reading through a session against a simulated meter and checks how
// it ended. In the table test each case builds its own device, which goes behind a pseudo-terminal
// or TCP server; the request is then filled in to match, and the reading runs to its end before
// the recorded boxes and statuses are looked at. The second test expects the opposite kind of
// ending: no box, no error and no traffic, only a closing status. A pass shares nothing with the
// next except the global application folder, which is set and cleared again around each reading of
// the table.
enum class Op { Current, Days };

struct Case {
    const char* name;
    int deviceType;
    Op op;
    bool tcp;
    // A factory and not a ready device, so that each meter is built inside its own pass, after the
    // scaled clock is in place.
    std::function<std::unique_ptr<sim::Device>()> device;
    const char* error;  // the box and the last status
};

std::unique_ptr<sim::Device> Silent() { return std::make_unique<sim::ScriptedPeer>(); }

TEST(FailedReading, EndsOnItsErrorNotOnReady)
{
    const Case cases[] = {
        {"КРН-01, silent meter", 8000, Op::Current, false, Silent, "Нет ответа от ТИС"},
        {"КРН-01И days, silent meter", 5000, Op::Days, false, Silent, "Нет ответа от ТИС"},
        {"Кальво-3 days, silent meter", 3000, Op::Days, false, Silent, "Нет ответа от ТИС"},
        {"Кальво-3 days, ring pointer past the ring", 3000, Op::Days, false,
         [] {
             auto m = std::make_unique<sim::Kalvo3Meter>(1, 26);
             sim::FillKalvo3(*m);
             // Done after the fill, so that these positions are the ones the reading meets,
             // whatever the fill has set.
             m->SetPositions(0xFFF0, 0xFFF0, true);
             return std::unique_ptr<sim::Device>(std::move(m));
         },
         "Неверный указатель архива прибора"},
        {"Кальво-1 days, wrong sum of block 3", 1000, Op::Days, false,
         [] {
             auto m = std::make_unique<sim::Kalvo1Meter>();
             m->SetPeriodMs(15000);
             m->SetFault(sim::Kalvo1Fault::WrongSum, 3);
             return std::unique_ptr<sim::Device>(std::move(m));
         },
         "Ошибка контрольной суммы"},
        {"ОРК714 over TCP", 4000, Op::Days, true,
         [] {
             auto m = std::make_unique<sim::Ork714Sim>();
             sim::FillOrk714Demo(*m);
             return std::unique_ptr<sim::Device>(std::move(m));
         },
         "ОРК714 читается только через COM-порт или модем: нет последовательного порта"},
    };
    for (const Case& c : cases) {
        // Declared first and so destroyed last: the scoped clock refers to it, and the session,
        // device and servers below all live within its span.
        plat::ScaledClock clock{50};
        plat::ScopedClock scoped{clock};
        testutil::TempDir dir;
        g_strAppFolder = dir.Path() + "/";
        SessionFixture f;
        // The default of -1 makes the fake dialog return false, as a cancel does; 10 is entered
        // and accepted, so a day reading that asks for the depth goes on to the meter.
        f.ui.m_depthAnswer = 10;
        // Declared before the servers built on it, so that it outlives them when the pass ends.
        std::unique_ptr<sim::Device> device = c.device();
        std::unique_ptr<sim::PtyServer> pty;
        std::unique_ptr<sim::TcpServer> tcp;
        TisRequest& r = f.session.m_Request;
        if (c.tcp) {
            tcp = std::make_unique<sim::TcpServer>(*device);
            ASSERT_TRUE(tcp->Ok()) << c.name;
            std::strcpy(r.Port.Net.szHost, "127.0.0.1");
            r.Port.Net.nTcpPort = tcp->Port();
        } else {
            pty = std::make_unique<sim::PtyServer>(*device);
            ASSERT_TRUE(pty->Ok()) << c.name;
            // The number must equal nComPort in the request, or the session would open some other
            // port.
            pty->PointComPort(13);
            r.Port.nComPort = 13;
        }
        r.Port.nBaudRate = 9600;
        r.Port.nByteSize = 8;
        r.Port.nStopBits = 1;
        std::strcpy(r.Port.szPhone, "0");
        r.nNetAddress = 1;
        r.nDeviceType = c.deviceType;

        if (c.op == Op::Current)
            f.session.ReadCurrent();
        else
            f.session.ReadDays();

        EXPECT_EQ(f.session.m_bError.load(), 1) << c.name;
        // Stops the test here when nothing was shown, since back() on an empty vector is
        // undefined.
        ASSERT_FALSE(f.ui.Boxes().empty()) << c.name;
        // The recorded texts are in code page 1251 and the expected ones in UTF-8, so they are
        // converted before comparing.
        EXPECT_EQ(plat::Cp1251ToUtf8(f.ui.Boxes().back()), c.error) << c.name;
        ASSERT_FALSE(f.ui.Statuses().empty()) << c.name;
        EXPECT_EQ(plat::Cp1251ToUtf8(f.ui.Statuses().back()), c.error) << c.name;
        // Closed while the server and the device behind it still exist; both go at the end of the
        // pass.
        f.session.m_Channel.Close();
        g_strAppFolder.clear();
    }
}

// The КРН-01 keeps no archive: a day or hour reading asks the meter
// nothing, shows no box and ends on saying so.
TEST(FailedReading, Krn01ArchivesEndOnSayingTheMeterHasNone)
{
    for (const bool days : {true, false}) {
        SessionFixture f;
        sim::ScriptedPeer meter;
        sim::PtyServer pty(meter);
        ASSERT_TRUE(pty.Ok());
        pty.PointComPort(13);
        TisRequest& r = f.session.m_Request;
        r.Port.nComPort = 13;
        r.Port.nBaudRate = 9600;
        r.Port.nByteSize = 8;
        r.Port.nStopBits = 1;
        std::strcpy(r.Port.szPhone, "0");
        r.nNetAddress = 1;
        r.nDeviceType = 8000;
        if (days)
            f.session.ReadDays();
        else
            f.session.ReadHours();
        EXPECT_TRUE(f.ui.Boxes().empty()) << days;
        EXPECT_EQ(f.ui.Count(WM_ARCHIVE_RECORDS), 0) << days;
        EXPECT_EQ(f.session.m_bError.load(), 0) << days;
        // An empty string here means that not one byte reached the port, so the answer came
        // without asking the meter.
        EXPECT_EQ(pty.Received(), "") << days;
        ASSERT_FALSE(f.ui.Statuses().empty()) << days;
        EXPECT_EQ(plat::Cp1251ToUtf8(f.ui.Statuses().back()), "КРН-01 не хранит суточных и часовых архивов") << days;
        f.session.m_Channel.Close();
    }
}

}  // namespace
