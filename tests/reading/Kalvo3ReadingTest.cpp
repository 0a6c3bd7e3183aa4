// The Кальво-3 readings against the simulated meter, read from memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/CodePage.h"
#include "reading/Kalvo3Reader.h"
#include "tests/platform/TempDir.h"
#include "tests/reading/MemoryMeter.h"
#include "tests/sim/Kalvo3Meter.h"

namespace {

class SimReader : public CKalvo3Reader {
public:
    SimReader(CReadSession* session, sim::Kalvo3Meter*& meter)
        : CKalvo3Reader(session, &session->m_Channel, session->StopFlag()), m_meter(meter)
    {
    }

    // Called before every register read with its first register.
    std::function<void(int)> onRead;

protected:
    int ReadRegisters(int address, int first, int count, std::uint8_t* out) override
    {
        if (onRead)
            onRead(first);
        return m_meter->Read(address, first, count, out);
    }

private:
    // A reference to the fixture's pointer, not a copy: assigning the pointer redirects the next
    // read.
    sim::Kalvo3Meter*& m_meter;
};

// Looks for the whole text, not a part of it, after converting it to the code page the messages
// use.
bool Has(const std::vector<std::string>& texts, const char* utf8)
{
    return std::find(texts.begin(), texts.end(), plat::Cp(utf8)) != texts.end();
}

class Kalvo3Reading : public ::testing::Test {
protected:
    SessionFixture f;
    sim::Kalvo3Meter own{1, 26};
    sim::Kalvo3Meter* meter = &own;
    // Binds to the meter pointer above, so a meter local to a test must live through every reading
    // made with it.
    SimReader reader{&f.session, meter};

    void SetUp() override
    {
        sim::FillKalvo3(own);
        // Must be nonzero, or the reader refuses to start; 1 is also the address the simulated
        // meters are built with.
        f.session.m_Channel.m_nNetAddr = 1;
        f.ui.TakeRowsFrom(f.exchange.get());
    }
    // Gives the requests that start in [from, to) as offsets from the start of the range, in the
    // order they were made. For an archive ring these are slot numbers. The log belongs to the
    // current meter and is not emptied here.
    std::vector<int> Reads(int from, int to) const
    {
        std::vector<int> v;
        for (int r : meter->Requests())
            if (r >= from && r < to)
                v.push_back(r - from);
        return v;
    }
    // Gives an empty list both when no archive was sent and when the last one had no rows; tests
    // that must tell these apart count the messages.
    std::vector<ReportRecord> LastArchive() const
    {
        auto archives = f.ui.Messages(WM_ARCHIVE_RECORDS);
        return archives.empty() ? std::vector<ReportRecord>{} : archives.back().rows;
    }
    std::vector<std::string> Texts(unsigned code) const
    {
        std::vector<std::string> v;
        for (auto& m : f.ui.Messages(code))
            v.push_back(m.text);
        return v;
    }
};

}  // namespace

TEST_F(Kalvo3Reading, NoNetworkAddressIsAnError)
{
    f.session.m_Channel.m_nNetAddr = 0;
    reader.ReadCurrent();
    EXPECT_EQ(f.ui.Boxes(), std::vector<std::string>{plat::Cp("Не задан сетевой адрес ТИС")});
    EXPECT_EQ(f.session.m_bError.load(), 1);
    // The address is checked before anything is asked of the meter.
    EXPECT_TRUE(meter->Requests().empty());
}

TEST_F(Kalvo3Reading, CurrentValuesByVersion)
{
    struct Case {
        int version;
        bool config, c;
        int dRegisters;
    };
    // The versions lie on both sides of the limits: 15 reads neither extra block, 18 reads the one
    // at 0x7D60, and 21 also reads the one at 0x02D2.
    for (const Case& c : {Case{15, false, false, 30}, Case{18, true, false, 30}, Case{21, true, true, 32}}) {
        sim::Kalvo3Meter m(1, c.version);
        sim::FillKalvo3(m);
        meter = &m;
        f.ui.Clear();
        f.session.m_bUpdMode = 0;
        // One poll, then the stop flag ends the pause.
        f.session.m_nCycleTime = 1;
        // Raises the stop flag while the first row is being posted, so the poll cannot deliver a
        // second one.
        f.ui.onPost = [&](const UiMessage& msg) {
            if (msg.nMessage == WM_CURRENT_RECORD)
                f.stop = 1;
        };
        reader.ReadCurrent();
        f.ui.onPost = nullptr;
        // The flag stays raised until cleared here; left at 1, it would reach the next version's
        // reading.
        f.stop = 0;
        const auto requests = m.Requests();
        EXPECT_EQ(std::count(requests.begin(), requests.end(), 0x7D60), c.config ? 1 : 0) << c.version;
        EXPECT_EQ(std::count(requests.begin(), requests.end(), 0x02D2), c.c ? 1 : 0) << c.version;
        ASSERT_EQ(f.ui.Count(WM_CURRENT_RECORD), 1) << c.version;
        const ReportRecord row = f.ui.Rows().back();
        EXPECT_EQ(row.fValue[0], 1.0f);
        // This value comes with the block at 0x02D2 and stays 0 when the version has none.
        EXPECT_EQ(row.fValue[19], c.c ? 101.0f : 0.0f);
        EXPECT_EQ(row.fValue[18], c.version >= 19 ? 41.0f : 0.0f);
        EXPECT_EQ(row.byHour, 14);
        EXPECT_EQ(row.byYear, 24);
        EXPECT_EQ(Texts(WM_DEVICE_SERIAL), std::vector<std::string>{"123456"});
        EXPECT_EQ(Texts(WM_DEVICE_OBJECT), std::vector<std::string>{plat::Cp("Котельная №1")});
        EXPECT_EQ(f.ui.Messages(WM_INSTALL_DATE).at(0).wParam, 0x230115);
        EXPECT_TRUE(Has(f.ui.Statuses(), "Идентификация прибора..."));
        EXPECT_TRUE(Has(f.ui.Statuses(), "Считывание текущих данных..."));
        EXPECT_TRUE(f.ui.Boxes().empty());
        EXPECT_EQ(reader.m_nVersion, c.version);
    }
}

TEST_F(Kalvo3Reading, CurrentValuesInAGroupReadingHandOverOneRow)
{
    f.session.m_bGroupPoll = 1;
    // Returns by itself after one row in group mode, so no stop flag is needed here.
    reader.ReadCurrent();
    EXPECT_EQ(f.ui.Count(WM_CURRENT_RECORD), 0);
    auto archives = f.ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_EQ(archives[0].wParam, 1);
    ASSERT_EQ(archives[0].rows.size(), 1u);
    EXPECT_EQ(archives[0].rows[0].fValue[0], 1.0f);
}

TEST_F(Kalvo3Reading, TotalsHistoryOfOneMeter)
{
    // Makes one reading on a cleared UI and returns the number of rows handed over, or -1 if no
    // archive was sent.
    auto totals = [&] {
        f.ui.Clear();
        reader.ReadTotals();
        auto a = f.ui.Messages(WM_ARCHIVE_RECORDS);
        return a.empty() ? -1 : static_cast<int>(a.back().wParam);
    };
    EXPECT_EQ(totals(), 1);
    own.SetTotals(2000.0f);
    EXPECT_EQ(totals(), 2);
    // Newest first, handed over as a copy of the reader's own history.
    ASSERT_EQ(LastArchive().size(), 2u);
    EXPECT_EQ(LastArchive()[0].fValue[0], 2000.0f);
    EXPECT_EQ(LastArchive()[1].fValue[0], 1000.0f);
    EXPECT_EQ(f.ui.Messages(WM_ARCHIVE_RECORDS).back().lParam, 1);
    // Another family's archive in the shared area leaves the history alone.
    f.exchange->m_Archive[0].fValue[0] = -5;
    EXPECT_EQ(totals(), 3);
    // The history is now 2000, 2000, 1000. Row 1 is the former newest, and the -5 written to the
    // shared area has not come back.
    EXPECT_EQ(LastArchive()[1].fValue[0], 2000.0f);

    // A current-values reading in between starts a new history.
    f.session.m_bGroupPoll = 1;
    // Group mode makes this reading end after one row.
    reader.ReadCurrent();
    f.session.m_bGroupPoll = 0;
    EXPECT_EQ(totals(), 1);
    EXPECT_EQ(totals(), 2);

    // Another meter starts its own history, and so does the first one again.
    sim::Kalvo3Meter other(1, 26);
    sim::FillKalvo3(other);
    other.SetIdentity("654321", "B");
    meter = &other;
    EXPECT_EQ(totals(), 1);
    meter = &own;
    // Only one history is kept, so returning to the first meter finds its earlier rows gone.
    EXPECT_EQ(totals(), 1);

    // Block A fails after block D: the error, then the history as it was.
    own.KillRegister(0x0200);
    // The history held one row before the failure and is handed over with that row. The next good
    // reading makes it two, so the failed one neither added a row nor cleared the history.
    EXPECT_EQ(totals(), 1);
    EXPECT_EQ(f.ui.Boxes(), std::vector<std::string>{plat::Cp("Нет ответа от ТИС")});
    own.ReviveRegister(0x0200);
    EXPECT_EQ(totals(), 2);
}

// A totals reading of another meter that the operator stops leaves the
// first meter's history and its counters as they were.
TEST_F(Kalvo3Reading, AStoppedTotalsReadingLeavesTheHistoryAlone)
{
    reader.ReadTotals();
    ASSERT_EQ(reader.TotalsHistory().size(), 1u);
    sim::Kalvo3Meter other(1, 26);
    sim::FillKalvo3(other);
    other.SetIdentity("654321", "B");
    meter = &other;
    reader.onRead = [&](int first) {
        if (first == 0x4000)
            f.stop = 1;  // stopped while on block D
    };
    f.ui.Clear();
    reader.ReadTotals();
    reader.onRead = nullptr;
    f.stop = 0;
    EXPECT_EQ(f.ui.Count(WM_ARCHIVE_RECORDS), 0);
    EXPECT_TRUE(f.ui.Boxes().empty());
    EXPECT_EQ(reader.TotalsHistory().size(), 1u);
    EXPECT_EQ(reader.m_CurRec, 1);
    EXPECT_EQ(reader.m_nLastSerial, 123456);

    meter = &own;
    own.SetTotals(2000.0f);
    reader.ReadTotals();
    ASSERT_EQ(LastArchive().size(), 2u);
    EXPECT_EQ(LastArchive()[0].fValue[0], 2000.0f);
    EXPECT_EQ(LastArchive()[1].fValue[0], 1000.0f);
}

TEST_F(Kalvo3Reading, TotalsHistoryKeepsTheNewest1500)
{
    for (int i = 0; i < 1501; ++i)
        reader.ReadTotals();
    // The 1501st reading leaves the size at the limit, and the record counter stays equal to it.
    EXPECT_EQ(reader.TotalsHistory().size(), 1500u);
    EXPECT_EQ(f.ui.Messages(WM_ARCHIVE_RECORDS).back().wParam, 1500);
    EXPECT_EQ(reader.m_CurRec, 1500);
}

TEST_F(Kalvo3Reading, DaysWrappedNewestFirst)
{
    f.ui.m_depthAnswer = 30;
    reader.ReadDays();
    // 400 days on a 184-slot ring: the newest in slot (400 - 1) % 184 = 31.
    std::vector<int> expected;
    for (int k = 0; k < 30; ++k)
        expected.push_back((31 - k + 184) % 184);
    // With 30 days the reads run from slot 31 down to slot 2, so this depth does not cross the
    // start of the ring.
    std::vector<int> reads = Reads(0x8000, 0x8000 + 183);
    EXPECT_EQ(reads, expected);
    const auto rows = LastArchive();
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows[0].byDay, 4);  // 2024-02-04, the newest
    EXPECT_EQ(rows[0].byMonth, 2);
    EXPECT_EQ(rows[29].byDay, 6);  // 29 days earlier: 2024-01-06
    EXPECT_EQ(rows[29].byMonth, 1);
    EXPECT_EQ(rows[0].fValue[42], 2.0f);
    EXPECT_EQ(f.ui.Messages(WM_ARCHIVE_RECORDS).back().lParam, 1);
    EXPECT_TRUE(Has(f.ui.Statuses(), "Прочитано дней: 30 из 30 (100%)"));
    EXPECT_EQ(Texts(WM_FORMULA_TEXT), (std::vector<std::string>{"Q1=M1(h1-h2)", "Q2=M3(h2-hx)"}));
    EXPECT_EQ(f.ui.Messages(WM_INSTALL_DATE).back().wParam, 0x230115);
    EXPECT_TRUE(f.ui.Boxes().empty());
    EXPECT_EQ(reader.m_nLastOp, 2);
}

TEST_F(Kalvo3Reading, DaysNotWrappedOfferTheWrittenDays)
{
    own.SetVersion(26);
    sim::FillKalvo3(own);
    own.SetVersion(26);
    // Comes after the fill, which writes 400 days. Twelve days leave the ring unwrapped, with the
    // newest in slot 11.
    own.WriteDays(12, {2024, 1, 1, 0});
    f.ui.m_depthAnswer = 365;  // more than the meter holds
    reader.ReadDays();
    // The depth of 365 is cut to the 12 written days, and the reading stops at slot 0 instead of
    // going round to slot 183.
    EXPECT_EQ(Reads(0x8000, 0x8000 + 183), (std::vector<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(LastArchive().size(), 12u);
}

TEST_F(Kalvo3Reading, DaysWithGapsAndASilentMeter)
{
    f.ui.m_depthAnswer = 10;
    own.KillRegister(0x8000 + 29);
    reader.ReadDays();
    // Slot 29 is the third of the ten asked for. A single failure is skipped and counted, and the
    // reading goes on to slot 22.
    EXPECT_EQ(LastArchive().size(), 9u);
    EXPECT_EQ(f.ui.Boxes(), std::vector<std::string>{plat::Cp("Не прочитано записей: 1 из 10")});
    EXPECT_EQ(f.ui.Statuses().back(), plat::Cp("Не прочитано записей: 1 из 10"));

    // Three records in a row without an answer: the meter is silent.
    f.ui.Clear();
    for (int slot : {26, 25, 24})
        own.KillRegister(0x8000 + slot);
    reader.ReadDays();
    EXPECT_EQ(f.ui.Boxes(), std::vector<std::string>{plat::Cp("Нет ответа от ТИС")});
    // Slot 29 is still dead, but the answer from slot 28 restarts the count of failures. Slots 26
    // to 24 then end the reading before 23 and 22, and the rows already read are still handed
    // over.
    EXPECT_EQ(LastArchive().size(), 4u);  // slots 31, 30, 28 and 27
}

TEST_F(Kalvo3Reading, OneBadLrcIsRetried)
{
    f.ui.m_depthAnswer = 5;
    // One damaged answer costs a repeat, not a record: all five rows arrive and no error is shown.
    own.CorruptLrc(1);
    reader.ReadDays();
    EXPECT_TRUE(f.ui.Boxes().empty());
    EXPECT_EQ(LastArchive().size(), 5u);
}

TEST_F(Kalvo3Reading, RingPointerPastTheRingIsAnError)
{
    f.ui.m_depthAnswer = 5;
    own.SetPositions(0xFFF0, 0, false);
    reader.ReadDays();
    EXPECT_EQ(f.ui.Boxes(), std::vector<std::string>{plat::Cp("Неверный указатель архива прибора")});
    // The pointer is checked before any record is read, and unlike a silent meter, a bad one
    // produces no archive message at all.
    EXPECT_EQ(f.ui.Count(WM_ARCHIVE_RECORDS), 0);
    EXPECT_TRUE(Reads(0x8000, 0x8000 + 183).empty());
}

TEST_F(Kalvo3Reading, DescriptorThatFailsHoldsTheComposedTextsBack)
{
    sim::Kalvo3Meter m(1, 20);
    sim::FillKalvo3(m);
    meter = &m;
    f.ui.m_depthAnswer = 1;
    reader.ReadDays();
    EXPECT_EQ(Texts(WM_FORMULA_TEXT), (std::vector<std::string>{"Q1=M1(h1-h2)", "Q2=M3(h2-hx)"}));
    f.ui.Clear();
    // Killed between two readings of the same meter by the same reader, so the test also shows
    // that the descriptors are read again each time.
    m.KillRegister(0x0C04);
    reader.ReadDays();
    EXPECT_EQ(f.ui.Count(WM_FORMULA_TEXT), 0);
    // Losing the texts does not stop the reading; the day record still arrives.
    EXPECT_EQ(LastArchive().size(), 1u);
}

TEST_F(Kalvo3Reading, OperatingTimeFromTheHourRecords)
{
    sim::Kalvo3Meter m(1, 7);
    sim::FillKalvo3(m);
    meter = &m;
    f.session.m_Channel.m_bRunTimeFromHours = 1;
    f.ui.m_depthAnswer = 10;
    reader.ReadDays();
    // At most the hours of the days read plus one day.
    EXPECT_EQ(Reads(0xC000, 0xC000 + 1079).size(), 264u);
    const auto rows = LastArchive();
    ASSERT_EQ(rows.size(), 10u);
    // Day 2024-02-04 has 24 hours; hour record i has i % 5 minutes without operation.
    EXPECT_GT(rows[0].fValue[46], 23.0f);
    EXPECT_LT(rows[0].fValue[46], 24.0f);
    EXPECT_TRUE(f.ui.Boxes().empty());

    // A pass that fails keeps the days, their operating time unknown.
    f.ui.Clear();
    m.KillRegister(0xC000 + 1079);
    reader.ReadDays();
    EXPECT_EQ(f.ui.Boxes(), std::vector<std::string>{plat::Cp("Нет ответа от ТИС")});
    ASSERT_EQ(LastArchive().size(), 10u);
    // -1 marks the time as unknown, which 0 could not do, since 0 is also a real operating time.
    for (const ReportRecord& row : LastArchive())
        EXPECT_EQ(row.fValue[46], -1.0f);
}

// Firmware 8 to 20 keeps a day's minutes without operation in an extra
// block. One that does not answer leaves that day's operating time unknown,
// and the reading ends on saying for how many days it is missing.
TEST_F(Kalvo3Reading, DayExtraBlockThatDoesNotAnswer)
{
    sim::Kalvo3Meter m(1, 20);
    sim::FillKalvo3(m);
    meter = &m;
    f.ui.m_depthAnswer = 10;
    m.KillRegister(0x9000 + 33);  // the second newest day (the newest is in slot 34)
    reader.ReadDays();
    const auto rows = LastArchive();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].fValue[46], 22.0f);  // 1440 - 120 minutes
    EXPECT_EQ(rows[0].fValue[12], 2.5f);
    EXPECT_EQ(rows[1].fValue[46], -1.0f);
    EXPECT_EQ(rows[1].fValue[12], 0.0f);
    std::uint8_t a2[4];
    std::memcpy(a2, &rows[1].fValue[41], 4);
    EXPECT_EQ(a2[0], 0);
    EXPECT_EQ(rows[2].fValue[46], 22.0f);
    const std::string missing = plat::Cp("Не прочитано время работы суток: 1 из 10");
    EXPECT_EQ(f.ui.Boxes(), std::vector<std::string>{missing});
    EXPECT_EQ(f.ui.Statuses().back(), missing);
    EXPECT_EQ(f.session.m_bError.load(), 1);
}

TEST_F(Kalvo3Reading, HoursExtraNumberByVersionAndTrace)
{
    testutil::TempDir dir;
    const std::string trace = dir.Path() + "/dump_kalvo3";
    ASSERT_TRUE(OpenKalvo3Trace(trace));
    for (int version : {20, 21}) {
        sim::Kalvo3Meter m(1, version);
        sim::FillKalvo3(m);
        meter = &m;
        f.ui.Clear();
        f.ui.m_depthAnswer = 3;
        reader.ReadHours();
        const auto rows = LastArchive();
        ASSERT_EQ(rows.size(), 3u) << version;
        EXPECT_EQ(rows[0].byHour, 13);
        EXPECT_EQ(rows[0].byDay, 5);
        const auto requests = m.Requests();
        // Version 20 makes one extra read per hour record, so three rows need three; version 21
        // makes none.
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](int r) { return r >= 0xD000; }),
                  version == 20 ? 3 : 0);
        // The newest hour record is number 1499, and 1499 % 3 is 2, so version 20 also gives 2.5.
        // The request count above is what tells the versions apart.
        EXPECT_EQ(rows[0].fValue[12], version == 20 ? 0.5f + 1499 % 3 : 2.5f);
        EXPECT_TRUE(Has(f.ui.Statuses(), "Прочитано часов: 3 из 3 (100%)"));
    }
    // Must come before the file is opened below, so that the whole trace has been written.
    CloseKalvo3Trace();
    // Binary mode keeps the \r\n line ends that the searches below look for.
    std::ifstream in(trace, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    EXPECT_NE(text.find("m_LastDay (m_LastHour) = -1\r\n"), std::string::npos);
    EXPECT_NE(text.find("0000__05.02.2024_13\t"), std::string::npos) << text;
    EXPECT_NE(text.find(plat::Cp("Прочитано часов: 3 из 3 (100%)\r\n")), std::string::npos);
    EXPECT_NE(text.find("m_LastRecord = "), std::string::npos);
}
