// The Кальво-3 reader in portable-device mode over a pseudo-terminal: the
// device's handshake, the identity headers of its stored records, the
// operator's choice, and a reading of the chosen record.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reading/Kalvo3Reader.h"
#include "tests/reading/MemoryMeter.h"
#include "tests/sim/Kalvo3Meter.h"
#include "tests/sim/SimLink.h"

namespace {

// A portable device holding Кальво-3 records: a lone 'U' gets the 22-byte
// handshake answer; register reads for address k are answered by record k.
class Kalvo3Upd : public sim::Device {
public:
    Kalvo3Upd(int kind, std::uint32_t present) : m_kind(kind), m_present(present) {}
    sim::Kalvo3Meter& Record(int k)
    {
        auto& m = m_records[k];
        if (!m) {
            m = std::make_unique<sim::Kalvo3Meter>(k, 26);
            sim::FillKalvo3(*m);
        }
        return *m;
    }
    void OnReceive(const unsigned char* data, std::size_t n, sim::Line& out) override
    {
        if (n == 1 && data[0] == 'U') {
            std::uint8_t reply[22] = {'U', 0, static_cast<std::uint8_t>(m_kind)};
            for (int i = 0; i < 4; ++i)
                reply[17 + i] = static_cast<std::uint8_t>(m_present >> (8 * i));
            for (int i = 0; i < 21; ++i)
                reply[21] = static_cast<std::uint8_t>(reply[21] + reply[i]);
            out.Send(reply, sizeof reply);
            return;
        }
        for (auto& [k, meter] : m_records)
            meter->OnReceive(data, n, out);
    }

private:
    int m_kind;
    std::uint32_t m_present;
    std::map<int, std::unique_ptr<sim::Kalvo3Meter>> m_records;
};

class ChoosingUi : public FakeUi {
public:
    bool RunChooseRecord(CChooseRecordDlg& dlg) override
    {
        const bool ok = FakeUi::RunChooseRecord(dlg);
        lines = dlg.m_Lines;
        count = dlg.m_nCount;
        return ok;
    }
    std::vector<std::string> lines;
    int count = 0;
};

}  // namespace

TEST(Kalvo3Portable, RecordChoiceThenOneRowOfTheChosenMeter)
{
    plat::ScaledClock clock{10};
    plat::ScopedClock scoped{clock};
    // Kind 1 holds 6 records; records 2 and 5 hold data, record 5 without a serial.
    Kalvo3Upd device(1, 1u << 2 | 1u << 5);
    device.Record(2).SetIdentity("222222", "A");
    device.Record(2).SetCurrentValues(7.0f);
    device.Record(5).SetIdentity("", "");
    sim::PtyServer server(device);
    ASSERT_TRUE(server.Ok());
    server.PointComPort(9);

    ChoosingUi ui;
    auto exchange = std::make_unique<CExchangeBuffer>();
    std::atomic<std::int32_t> stop{0};
    CReadSession session(ui, ui, *exchange, &stop);
    ui.TakeRowsFrom(exchange.get());
    session.m_bUpdMode = 1;
    PortSettings port{};
    port.nComPort = 9;
    port.nBaudRate = 38400;
    port.nByteSize = 8;
    port.nStopBits = 1;
    ASSERT_TRUE(session.m_Channel.Open(port));
    CKalvo3Reader reader(&session, &session.m_Channel, &stop);

    ui.m_recordAnswer = 1;  // the second line: record 2
    reader.ReadCurrent();
    session.m_Channel.Close();

    ASSERT_EQ(ui.count, 6);
    ASSERT_EQ(ui.lines.size(), 6u);
    EXPECT_EQ(ui.lines[1], "2: 222222");
    EXPECT_EQ(ui.lines[4], "5: xxxxxx");  // no serial: shown as xxxxxx
    EXPECT_EQ(ui.lines[0], "1:       ");  // absent records are not read
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(ui.Messages(WM_DEVICE_SERIAL).at(0).text, "222222");
    // Exactly one row, and no wait after it.
    ASSERT_EQ(ui.Rows().size(), 1u);
    EXPECT_EQ(ui.Rows()[0].fValue[0], 7.0f);

    // A cancelled choice reads nothing more.
    ui.Clear();
    ASSERT_TRUE(session.m_Channel.Open(port));
    ui.m_recordAnswer = -1;
    reader.ReadCurrent();
    EXPECT_EQ(ui.Count(WM_DEVICE_SERIAL), 0);
    EXPECT_TRUE(ui.Boxes().empty());
}

// A session over a choosing UI on COM9 in portable-device mode, with a
// Кальво-3 reader of its own.
struct PortableSession {
    ChoosingUi ui;
    std::unique_ptr<CExchangeBuffer> exchange = std::make_unique<CExchangeBuffer>();
    std::atomic<std::int32_t> stop{0};
    CReadSession session{ui, ui, *exchange, &stop};
    CKalvo3Reader reader{&session, &session.m_Channel, &stop};

    PortableSession()
    {
        ui.TakeRowsFrom(exchange.get());
        session.m_bUpdMode = 1;
    }
    // One reading on a freshly opened line.
    void Run(void (CKalvo3Reader::*op)())
    {
        PortSettings port{};
        port.nComPort = 9;
        port.nBaudRate = 38400;
        port.nByteSize = 8;
        port.nStopBits = 1;
        ASSERT_TRUE(session.m_Channel.Open(port));
        (reader.*op)();
        session.m_Channel.Close();
    }
};

// Only kinds 1 to 3 say how many records the device holds: any other kind,
// 0 included, is a wrong answer, said once, and no record is asked for.
TEST(Kalvo3Portable, DeviceKindsOtherThanOneToThreeAreAWrongAnswer)
{
    plat::ScaledClock clock{10};
    plat::ScopedClock scoped{clock};
    for (int kind : {0, 4}) {
        Kalvo3Upd device(kind, 1u << 2);
        device.Record(2);
        sim::PtyServer server(device);
        ASSERT_TRUE(server.Ok());
        server.PointComPort(9);
        PortableSession p;
        p.Run(&CKalvo3Reader::ReadDays);
        EXPECT_EQ(p.ui.Boxes(), std::vector<std::string>{plat::Cp("Ошибочный ответ УПД")}) << kind;
        EXPECT_EQ(p.session.m_bError.load(), 1) << kind;
        EXPECT_EQ(p.ui.count, 0) << kind;  // no choice offered
        EXPECT_TRUE(device.Record(2).Requests().empty()) << kind;
    }
}

// A stored record whose meter clock stands before its installation date
// holds no days or hours to read: the reading posts the installation date
// and hands over no rows, as for any record of an empty archive.
TEST(Kalvo3Portable, ClockBeforeTheInstallationDateHandsOverNoRows)
{
    plat::ScaledClock clock{10};
    plat::ScopedClock scoped{clock};
    Kalvo3Upd device(1, 1u << 2);
    device.Record(2).SetClock({2023, 1, 10, 14});  // installed 15.01.2023
    sim::PtyServer server(device);
    ASSERT_TRUE(server.Ok());
    server.PointComPort(9);
    for (auto op : {&CKalvo3Reader::ReadDays, &CKalvo3Reader::ReadHours}) {
        PortableSession p;
        p.ui.m_recordAnswer = 1;  // record 2
        const std::size_t before = device.Record(2).Requests().size();
        p.Run(op);
        const bool days = op == &CKalvo3Reader::ReadDays;
        EXPECT_TRUE(p.ui.Boxes().empty()) << days;
        ASSERT_EQ(p.ui.Count(WM_INSTALL_DATE), 1) << days;
        EXPECT_EQ(p.ui.Messages(WM_INSTALL_DATE)[0].wParam, 0x230115) << days;
        ASSERT_EQ(p.ui.Count(WM_ARCHIVE_RECORDS), 1) << days;
        EXPECT_EQ(p.ui.Messages(WM_ARCHIVE_RECORDS)[0].wParam, 0) << days;
        // No record is read (the rings' last slots are read as their headers).
        const std::vector<int> requests = device.Record(2).Requests();
        auto in = [](int r, int first, int n) { return r >= first && r < first + n; };
        for (std::size_t i = before; i < requests.size(); ++i) {
            const int r = requests[i];
            EXPECT_FALSE(in(r, 0x8000, 183) || in(r, 0x9000, 184) || in(r, 0xC000, 1439) || in(r, 0xD000, 1440))
                << days << " " << r;
        }
    }
}
