// The КРН-01 and КРН-01И readers against an in-memory register table.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reading/Qrn01IReader.h"
#include "reading/Qrn01Reader.h"
#include "tests/reading/MemoryMeter.h"

namespace {

// Checks the two readers first through their static conversions on literal bytes, then through
// whole readings answered from a RegisterTable. Registers are filled or made to fail beforehand,
// the MemoryReader logs what is asked, and the messages and boxes in FakeUi show the outcome. The
// onRead hook raises the stop flag at a chosen register, so readings that poll can run on the test
// thread. FloatBytes supplies the values: it copies the bits of the float and emits them low byte
// first, whatever the byte order of the host.
std::vector<std::uint8_t> FloatBytes(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return {std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16), std::uint8_t(bits >> 24)};
}

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (auto b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

TEST(Qrn01Rows, GoldenRegisterBytes)
{
    // 1.5 travels as the data bytes 00 00 C0 3F.
    EXPECT_EQ(Hex(FloatBytes(1.5f)), "0000C03F");
    const std::uint8_t value[4] = {0x00, 0x00, 0xC0, 0x3F};
    // The clock bytes are binary-coded decimal in the order second, minute, hour: 0x59 means 59,
    // not 89. They carry no date, so the date fields of the row stay zero.
    const std::uint8_t clock[4] = {0x59, 0x07, 0x23, 0x00};
    ReportRecord row = CQrn01Reader::CurrentRow(clock, value);
    EXPECT_EQ(row.fValue[0], 1.5f);
    EXPECT_EQ(row.bySecond, 59);
    EXPECT_EQ(row.byMinute, 7);
    EXPECT_EQ(row.byHour, 23);
    EXPECT_EQ(row.byDay, 0);
    EXPECT_EQ(row.byCentury, 0);
}

TEST(Qrn01Rows, TotalsCounters)
{
    struct Case {
        std::uint8_t runTime[4];
        int second, minute, hour, aux, day;
    };
    // КРН-01: N = 65535 hours -> 2730 whole days (30 + 100 x 27), hour 15.
    const Case krn[] = {
        {{0, 0, 0xFF, 0xFF}, 30, 0, 15, 27, 0},
        {{0, 12, 44, 1}, 12, 12, 12, 0, 0},  // N = 300
    };
    const std::uint8_t total[4] = {0x00, 0x00, 0xC0, 0x3F};
    for (const Case& c : krn) {
        ReportRecord row = CQrn01Reader::TotalsRow(c.runTime, total);
        // The second field carries whole days modulo 100 and the aux field the hundreds. The hour
        // count is low byte first: 44 + 256 * 1 = 300 hours, which is 12 days and 12 hours.
        EXPECT_EQ(row.bySecond, c.second);
        EXPECT_EQ(row.byMinute, c.minute);
        EXPECT_EQ(row.byHour, c.hour);
        EXPECT_EQ(row.byAux, c.aux);
        EXPECT_EQ(row.fValue[0], 1.5f);
    }
    // КРН-01И: N = 300 hours 12 minutes: hour byte 44, day byte 1.
    const std::uint8_t rt[4] = {0, 12, 44, 1};
    ReportRecord row = CQrn01IReader::TotalsRow(rt, total);
    // This reader takes the same four bytes but passes the hour count on unsplit, low byte in the
    // hour field and high byte in the day field: 44 + 256 * 1 = 300.
    EXPECT_EQ(row.byHour, 44);
    EXPECT_EQ(row.byDay, 1);
    EXPECT_EQ(row.byMinute, 12);
    EXPECT_EQ(row.bySecond, 12);
    EXPECT_EQ(row.byAux, 0);
}

TEST(Qrn01IRows, InstallDateAndRecords)
{
    const std::uint8_t date[4] = {16, 3, 25, 0};  // year, month, day
    // The bytes are plain binary while the result is packed decimal, so 16, 3, 25 becomes the
    // digits 16 03 25.
    EXPECT_EQ(CQrn01IReader::InstallDate(date), 0x160325);

    ReportRecord row;
    // Hour record: value, m = 75, u = 4, year 24, month 2, day 29, hour 23.
    std::uint8_t hour[10] = {0x00, 0x00, 0xC0, 0x3F, 75, 4, 24, 2, 29, 23};
    ASSERT_TRUE(CQrn01IReader::RecordRow(CQrn01IReader::kHourRing, hour, row));
    EXPECT_EQ(row.fValue[0], 1.5f);
    EXPECT_EQ(row.fValue[1], 4.0f);
    EXPECT_EQ(row.fValue[46], 14.0f);
    // The stored hour is raised by one, so 23 becomes 24. It stays on 29 February instead of
    // rolling over to hour 0 of the next day.
    EXPECT_EQ(row.byHour, 24);
    EXPECT_EQ(row.byDay, 29);
    EXPECT_EQ(row.byMonth, 2);
    EXPECT_EQ(row.byYear, 24);
    EXPECT_EQ(row.byCentury, 20);

    // Day record: value, operating minutes 0x0102, u = 7, year 24, month 12, day 31.
    std::uint8_t day[10] = {0x00, 0x00, 0xC0, 0x3F, 0x02, 0x01, 7, 24, 12, 31};
    ASSERT_TRUE(CQrn01IReader::RecordRow(CQrn01IReader::kDayRing, day, row));
    // The minutes take two bytes here, low byte first: 2 + 256 * 1 = 258. This moves the following
    // fields one byte further than in an hour record.
    EXPECT_EQ(row.fValue[46], 258.0f);
    EXPECT_EQ(row.fValue[1], 7.0f);
    EXPECT_EQ(row.byDay, 31);
    EXPECT_EQ(row.byMonth, 12);
    EXPECT_EQ(row.byYear, 24);
    // The row is reused and still held hour 24 from the record above, so the conversion has to
    // reset the hour itself.
    EXPECT_EQ(row.byHour, 0);

    // Records that fail the validity test.
    struct Bad {
        int at;
        std::uint8_t value;
    };
    // One byte of the valid day record is changed at a time. Offset 7 is the year, valid up to 99,
    // offset 8 the month and offset 9 the day; the values lie just outside the limits, apart from
    // 0xFF.
    for (Bad b : {Bad{7, 0xFF}, Bad{7, 100}, Bad{9, 0}, Bad{9, 32}, Bad{8, 0}, Bad{8, 13}}) {
        std::uint8_t r[10];
        std::memcpy(r, day, 10);
        r[b.at] = b.value;
        EXPECT_FALSE(CQrn01IReader::RecordRow(CQrn01IReader::kDayRing, r, row)) << b.at << "=" << int(b.value);
    }
    const std::uint8_t empty[10] = {};
    // An all-zero record must not become a row; its month and day would both be 0.
    EXPECT_FALSE(CQrn01IReader::RecordRow(CQrn01IReader::kHourRing, empty, row));
}

TEST(Qrn01IRing, WalkOrder)
{
    // The pointer is the place of the next write and a record takes 10 units. The day ring starts
    // at 7456 with 72 records; the hour ring starts at 256 with 720 and ends where the day ring
    // begins.
    const auto& days = CQrn01IReader::kDayRing;
    const auto& hours = CQrn01IReader::kHourRing;
    // Counts down with both ends included, as the walk goes from the newest record to the oldest.
    auto range = [](int from, int downTo) {
        std::vector<int> v;
        for (int i = from; i >= downTo; --i)
            v.push_back(i);
        return v;
    };
    auto concat = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        const CQrn01IReader::Ring& ring;
        int pointer;
        bool wrapped;
        bool valid;
        std::vector<int> order;
    };
    // The newest record is (pointer - base) / 10 - 1: an offset of 50 gives 4 and an offset of 7
    // gives none. A wrapped ring goes on from its last record down to the pointer, so offset 30
    // gives 2 to 0, then 71 to 3. A pointer exactly at the end is still valid.
    const Case cases[] = {
        {"days not wrapped, five written", days, 7456 + 50, false, true, range(4, 0)},
        {"days wrapped at record 3", days, 7456 + 30, true, true, concat(range(2, 0), range(71, 3))},
        {"hours wrapped at the base", hours, 256, true, true, range(719, 0)},
        {"days empty", days, 7456, false, true, {}},
        {"inside the first record, not wrapped", days, 7456 + 7, false, true, {}},
        {"days full, not yet wrapped", days, 7456 + 720, false, true, range(71, 0)},
        {"pointer below the ring", days, 7000, true, false, {}},
        {"pointer past the ring", hours, 256 + 7201, false, false, {}},
        {"pointer past the ring, wrapped", days, 65535, true, false, {}},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected result, so the function has to write the flag in
        // both outcomes.
        bool valid = !c.valid;
        EXPECT_EQ(CQrn01IReader::WalkOrder(c.ring, c.pointer, c.wrapped, &valid), c.order) << c.name;
        EXPECT_EQ(valid, c.valid) << c.name;
    }
}

class Qrn01IReading : public ::testing::Test {
protected:
    SessionFixture f;
    RegisterTable t;
    MemoryReader<CQrn01IReader> reader{&f.session, t};

    void SetUp() override
    {
        // This reader refuses address 0, so the readings need some other value.
        f.session.m_Channel.m_nNetAddr = 5;
        // The serial is stored low byte first: 0x3039 is 12345.
        t.Put(196, {0x39, 0x30, 0, 0});          // serial 12345
        t.Put(192, {16, 3, 25, 0});              // installed 25.03.16
        t.Put(129, {0x59, 0x07, 0x23, 0});
        t.Put(112, FloatBytes(2.5f));
        t.Put(124, {0, 12, 44, 1});
        t.Put(120, FloatBytes(1.5f));
    }
    // The record number doubles as the value, so a row shows which record it came from. Whole
    // blocks are used because neighbouring records start one register apart but hold six registers
    // of data, and would overwrite one another in the plain table. The last two bytes only pad the
    // reply.
    void PutDay(int index, int day)
    {
        auto v = FloatBytes(float(index));
        std::vector<std::uint8_t> r = {v[0], v[1], v[2], v[3], 0, 0, 0, 24, 1, std::uint8_t(day), 0, 0};
        t.blocks[0x8000 + index] = r;
    }
    // The table logs a read before deciding whether it fails, so repeated attempts appear here
    // too.
    std::vector<int> RecordReads() const
    {
        std::vector<int> v;
        for (int r : t.log)
            if (r >= 0x8000)
                v.push_back(r - 0x8000);
        return v;
    }
};

TEST_F(Qrn01IReading, DayArchiveWrappedNewestFirst)
{
    // The value 0x10 in register 180 marks the day ring as wrapped; the tests below that put 0
    // there get the unwrapped walk.
    t.Put(180, {0x10, 0});
    // Register 178 holds the day pointer, low byte first; register 176 does the same for hours.
    t.Put(178, {std::uint8_t((7456 + 30) & 0xFF), std::uint8_t((7456 + 30) >> 8)});
    for (int i = 0; i < 72; ++i)
        PutDay(i, 1 + i % 28);
    reader.ReadDays();

    std::vector<int> expected = {2, 1, 0};
    for (int i = 71; i >= 3; --i)
        expected.push_back(i);
    EXPECT_EQ(RecordReads(), expected);
    auto archives = f.ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_EQ(archives[0].wParam, 72);
    EXPECT_EQ(archives[0].lParam, 1);
    ASSERT_EQ(archives[0].rows.size(), 72u);
    EXPECT_EQ(archives[0].rows[0].fValue[0], 2.0f);
    // Three records precede the jump to the top of the ring, so the fourth row comes from record
    // 71.
    EXPECT_EQ(archives[0].rows[3].fValue[0], 71.0f);
    auto statuses = f.ui.Statuses();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                        plat::Cp("Прочитано суточных записей: 72 из 72 (100%)")),
              statuses.end());
    EXPECT_EQ(statuses.back(), plat::Cp("Копирование записей: 72"));
    // Serial, then the installation date, before the rows.
    auto all = f.ui.Messages();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0].nMessage, WM_DEVICE_SERIAL);
    EXPECT_EQ(all[0].text, "012345");
    EXPECT_EQ(all[1].nMessage, WM_INSTALL_DATE);
    EXPECT_EQ(all[1].wParam, 0x160325);
    EXPECT_TRUE(f.ui.Boxes().empty());
}

TEST_F(Qrn01IReading, FailedRecordIsRetriedAndReported)
{
    t.Put(180, {0x00, 0});
    t.Put(178, {std::uint8_t((7456 + 30) & 0xFF), std::uint8_t((7456 + 30) >> 8)});
    for (int i = 0; i < 3; ++i)
        PutDay(i, 10 + i);
    t.failures[0x8001] = 2;  // answers at the third attempt
    t.dead.insert(0x8000);   // never answers
    reader.ReadDays();

    // A record gets three attempts at most. One that never answers is skipped and counted, and the
    // rows read before it are still delivered.
    EXPECT_EQ(RecordReads(), (std::vector<int>{2, 1, 1, 1, 0, 0, 0}));
    auto archives = f.ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_EQ(archives[0].wParam, 2);
    auto statuses = f.ui.Statuses();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), plat::Cp("Нет ответа на запрос записи 0")),
              statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), plat::Cp("Не прочитано записей: 1 из 3")),
              statuses.end());
}

TEST_F(Qrn01IReading, BadPointerIsAnErrorAndReadsNothing)
{
    t.Put(180, {0x00, 0});
    // 65535 lies far beyond the hour ring. It must not pass for an empty archive, which would post
    // a message with zero rows.
    t.Put(176, {0xFF, 0xFF});
    reader.ReadHours();
    EXPECT_TRUE(RecordReads().empty());
    EXPECT_EQ(f.ui.Count(WM_ARCHIVE_RECORDS), 0);
    EXPECT_EQ(f.ui.Boxes(), (std::vector<std::string>{plat::Cp("Неверный указатель архива прибора")}));
    EXPECT_EQ(f.session.m_bError.load(), 1);
}

TEST_F(Qrn01IReading, EmptyRingPostsZeroRows)
{
    t.Put(180, {0x00, 0});
    t.Put(176, {0x00, 0x01});  // 256, the hour ring's base
    reader.ReadHours();
    auto archives = f.ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_EQ(archives[0].wParam, 0);
}

TEST_F(Qrn01IReading, StopHandsOverWhatWasRead)
{
    t.Put(180, {0x00, 0});
    t.Put(178, {std::uint8_t((7456 + 30) & 0xFF), std::uint8_t((7456 + 30) >> 8)});
    for (int i = 0; i < 3; ++i)
        PutDay(i, 10 + i);
    // The hook runs before the table answers, so the stop arrives while record 1 is being
    // requested. That record is dropped although it answers, and record 2 is handed over alone.
    reader.onRead = [&](int first) {
        if (first == 0x8001)
            f.stop = 1;
    };
    reader.ReadDays();
    auto archives = f.ui.Messages(WM_ARCHIVE_RECORDS);
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_EQ(archives[0].wParam, 1);
    // A stop by the user is not an error, so no box appears.
    EXPECT_TRUE(f.ui.Boxes().empty());
}

TEST_F(Qrn01IReading, UnansweredSerialIsAnErrorWithoutSerialMessage)
{
    t.dead.insert(196);
    reader.ReadCurrent();
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), 196), 3);
    EXPECT_EQ(f.ui.Count(WM_DEVICE_SERIAL), 0);
    EXPECT_EQ(f.ui.Boxes(), (std::vector<std::string>{plat::Cp("Нет ответа от ТИС")}));
    // Three attempts at the serial and nothing after them: without a serial the reading ends
    // before any measured value is asked for.
    EXPECT_EQ(t.log.size(), 3u);
}

TEST_F(Qrn01IReading, AddressZeroIsAnErrorAndReadsNothing)
{
    // A station without a network address cannot be read; the reading must
    // not end as if it had succeeded.
    f.session.m_Channel.m_nNetAddr = 0;
    // The refusal comes before the first request, whereas the КРН-01 reader below passes address 0
    // on.
    reader.ReadTotals();
    EXPECT_TRUE(t.log.empty());
    EXPECT_EQ(f.ui.Count(WM_CURRENT_RECORD), 0);
    EXPECT_EQ(f.ui.Boxes(), (std::vector<std::string>{plat::Cp("Не задан сетевой адрес ТИС")}));
}

TEST_F(Qrn01IReading, TotalsPollUntilStopped)
{
    int polls = 0;
    reader.onRead = [&](int first) {
        // Register 120 is the last read of a poll, so counting it counts polls. The third poll
        // still delivers its row although the stop is raised during that read.
        if (first == 120 && ++polls == 3)
            f.stop = 1;
    };
    reader.ReadTotals();
    // Each poll: operating time, installation date, total.
    std::vector<int> expected = {196};
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), {124, 192, 120});
    EXPECT_EQ(t.log, expected);
    EXPECT_EQ(f.ui.Count(WM_CURRENT_RECORD), 3);
    EXPECT_EQ(f.ui.Count(WM_INSTALL_DATE), 3);
    for (int a : reader.addresses)
        EXPECT_EQ(a, 5);
}

TEST(Qrn01Reading, CurrentPollAndNoAnswer)
{
    SessionFixture f;
    RegisterTable t;
    MemoryReader<CQrn01Reader> reader{&f.session, t};
    f.session.m_Request.nTisId = 42;
    f.session.m_Channel.m_nNetAddr = 0;  // sent as it is
    t.Put(129, {0x59, 0x07, 0x23, 0});
    t.dead.insert(112);
    reader.ReadCurrent();
    EXPECT_EQ(t.log, (std::vector<int>{129, 112, 112, 112}));
    auto serial = f.ui.Messages(WM_DEVICE_SERIAL);
    ASSERT_EQ(serial.size(), 1u);
    // No serial register is read here: the text is the station id from the request, padded to six
    // digits.
    EXPECT_EQ(serial[0].text, "000042");
    EXPECT_EQ(f.ui.Count(WM_CURRENT_RECORD), 0);
    EXPECT_EQ(f.ui.Boxes(), (std::vector<std::string>{plat::Cp("Нет ответа от ТИС")}));
    for (int a : reader.addresses)
        EXPECT_EQ(a, 0);
}

TEST(Qrn01Reading, PortableModeAndArchivesRefused)
{
    SessionFixture f;
    RegisterTable t;
    MemoryReader<CQrn01Reader> reader{&f.session, t};
    // In normal mode an archive request to this reader does nothing and says nothing; in portable
    // mode the same kind of request gets the refusal box.
    reader.ReadDays();
    EXPECT_TRUE(f.ui.Messages().empty());
    EXPECT_TRUE(f.ui.Boxes().empty());
    f.session.m_bUpdMode = 1;
    reader.ReadCurrent();
    reader.ReadHours();
    MemoryReader<CQrn01IReader> readerI{&f.session, t};
    readerI.ReadDays();
    EXPECT_EQ(f.ui.Boxes(), std::vector<std::string>(3, plat::Cp("УПД не поддерживает этот прибор!")));
    EXPECT_TRUE(t.log.empty());
}

TEST(Qrn01Reading, PollPauseCountsCycleSteps)
{
    // CycleTime 3 -> 10 steps of 100 ms between polls; a stop in the pause
    // ends the reading before the next poll.
    struct CountingClock : plat::Clock {
        std::atomic<int> sleeps{0};
        std::atomic<std::int32_t>* stop = nullptr;
        std::int64_t MonotonicMs() override { return 0; }
        std::time_t WallSeconds() override { return 0; }
        void Sleep(int ms) override
        {
            // The first pause takes 10 steps and the second poll follows, so step 15 falls in the
            // middle of the second pause. That gives two rows, and a count of exactly 15 shows
            // that the stop is noticed before another step.
            if (ms == 100 && ++sleeps == 15)
                *stop = 1;
        }
        int WaitMs(int ms) override { return ms; }
    } clock;
    // Installed before the reading starts, so its pauses are counted instead of really waited for.
    plat::ScopedClock scoped(clock);
    SessionFixture f;
    clock.stop = &f.stop;
    RegisterTable t;
    t.Put(129, {0, 0, 0, 0});
    t.Put(112, FloatBytes(1.0f));
    MemoryReader<CQrn01Reader> reader{&f.session, t};
    // The fixture sets the cycle time to 0, so it has to be set again here to get a pause.
    f.session.m_nCycleTime = 3;
    reader.ReadCurrent();
    EXPECT_EQ(f.ui.Count(WM_CURRENT_RECORD), 2);
    EXPECT_EQ(clock.sleeps.load(), 15);
}

}  // namespace
