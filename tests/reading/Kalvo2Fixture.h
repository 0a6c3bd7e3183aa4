/*
 * Gives a test a session whose channel is already open to the simulated meter, and helpers that
 * change the meter or the reader between reads. SetUp fills the memory, starts the server and
 * points the port at it before it opens the channel; TearDown closes the channel first. The reader
 * pointer is set only in SetUp and belongs to the session, so it must not outlive it. The device
 * type is kept in both the request and a global, and SetType changes the two together.
 */
#pragma once
// A Кальво-2 reader of a session over a fake UI, talking to the simulated
// meter on a pseudo-terminal, with protocol time running fast.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reading/Kalvo2Reader.h"
#include "reading/ReadEngine.h"
#include "tests/platform/TempDir.h"
#include "tests/reading/MemoryMeter.h"
#include "tests/sim/Kalvo2Meter.h"

class Kalvo2Line : public ::testing::Test {
protected:
    // The scoped clock refers to the scaled one, so it must be declared after it.
    explicit Kalvo2Line(int factor = 10) : clock(factor), scoped(clock) {}

    void SetUp() override
    {
        ASSERT_FALSE(dir.Path().empty());
        g_strAppFolder = dir.Path() + "/";
        sim::FillKalvo2(meter.Memory(), fill);
        pty = std::make_unique<sim::PtyServer>(meter);
        ASSERT_TRUE(pty->Ok());
        pty->PointComPort(9);
        TisRequest& r = f.session.m_Request;
        r.nTisId = 17000;
        r.nDeviceType = 2032;
        r.Port.nComPort = 9;
        r.Port.nBaudRate = 9600;
        r.Port.nByteSize = 8;
        r.Port.nStopBits = 1;
        std::strcpy(r.Port.szPhone, "0");
        g_nCurDeviceType = 2032;
        ASSERT_TRUE(f.session.m_Channel.Open(r.Port));
        reader = static_cast<CKalvo2Reader*>(f.session.m_pKalvo2Reader.get());
        f.ui.TakeRowsFrom(f.exchange.get());
    }
    void TearDown() override
    {
        f.session.m_Channel.Close();
        pty.reset();
    }
    // No handshake before each block and no pauses between request bytes.
    void Quick()
    {
        reader->m_bUseAsts128 = 0;
        reader->m_bUseDelay128 = 0;
    }
    void SetType(int type)
    {
        f.session.m_Request.nDeviceType = type;
        g_nCurDeviceType = type;
    }
    // Refills the meter (record 0) from `fill`.
    void Refill()
    {
        // Starts from fresh memory, so bytes of the earlier filling cannot remain where the new
        // one writes nothing. Change `fill` before the call.
        meter.Memory() = sim::Kalvo2Memory();
        sim::FillKalvo2(meter.Memory(), fill);
    }
    int CountStatus(const char* utf8) const
    {
        // Counts exact matches of the whole text, converted to the code page the statuses are kept
        // in.
        const auto s = f.ui.Statuses();
        return static_cast<int>(std::count(s.begin(), s.end(), plat::Cp(utf8)));
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> out;
        for (const std::string& b : f.ui.Boxes())
            out.push_back(plat::Cp1251ToUtf8(b));
        return out;
    }
    std::vector<std::uint8_t> MeterBytes(int bank, int address, int n)
    {
        std::vector<std::uint8_t> v(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            v[static_cast<std::size_t>(i)] = meter.Memory().Get(bank, address + i);
        return v;
    }

    plat::ScaledClock clock;
    plat::ScopedClock scoped;
    testutil::TempDir dir;
    SessionFixture f;
    sim::Kalvo2Meter meter;
    sim::Kalvo2Fill fill;
    std::unique_ptr<sim::PtyServer> pty;
    CKalvo2Reader* reader = nullptr;
};

// Time running much faster, for the tests that wait out long silences.
class Kalvo2SilentLine : public Kalvo2Line {
protected:
    // At this factor a minute of protocol time passes in 0.15 s.
    Kalvo2SilentLine() : Kalvo2Line(400) {}
};
