// Current values, totals and the archive walk of the driver against the
// simulated device.

#include <gtest/gtest.h>

#include "ork714/DateTime.h"
#include "ork714/Ork714Driver.h"
#include "tests/ork714/Ork714TestSupport.h"

using namespace Ork714;
using Sim = sim::Ork714Sim;

namespace {

// Runs whole readings against the simulated device and checks the stored values, the requests sent
// and the messages shown. A value reading asks for the clock first and then sends one request per
// channel. An archive walk reads the structure, then the clock, and then record after record, each
// answer naming the next, earlier moment to ask for. The walk ends after a run of empty records,
// at 999 stored records, at an unreadable answer or at a moment that is not earlier.
class Ork714Values : public ork714test::DriverOnSim {
protected:
    void SetUp() override
    {
        DriverOnSim::SetUp();
        for (int ch = 1; ch <= 5; ++ch)
            for (int p : {156, 155, 150, 157, 158, 160, 161, 163})
                device.SetParameter(ch, p, std::to_string(ch) + "." + std::to_string(p));
    }
    // Goes through the same text the device sends, so both sides round to the same float. Channel
    // 2, parameter 155 gives 2.155, a value no other pair has, so a misplaced value shows.
    static float Expected(int ch, int p) { return std::stof(std::to_string(ch) + "." + std::to_string(p)); }
};

TEST_F(Ork714Values, CurrentValuesOfFiveChannelsStampedByTheDeviceClock)
{
    SDataStruct record;
    EXPECT_EQ(driver->GetCurrentData(&record), 0);
    // The order is that of the groups in the record: parameter 155 is group 1, so its value for
    // channel 2 sits at index 1 * 5 + 2 - 1 = 6.
    const int params[] = {156, 155, 150, 157, 158};
    for (int g = 0; g < 5; ++g)
        for (int ch = 1; ch <= 5; ++ch)
            EXPECT_FLOAT_EQ(record.data[g * 5 + ch - 1], Expected(ch, params[g])) << g << " " << ch;
    EXPECT_EQ(record.date_time.year, 2024);
    EXPECT_EQ(record.date_time.month, 3);
    EXPECT_EQ(record.date_time.hour, 12);
    EXPECT_EQ(record.date_time.second, 5);
    const auto requests = device.Requests();
    // One clock request and five channel requests.
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].text, "\t0\t60\f\t0\t61\f");
    EXPECT_EQ(requests[1].text, "\t1\t156\f\t1\t155\f\t1\t150\f\t1\t157\f\t1\t158\f");
    EXPECT_EQ(requests[5].text, "\t5\t156\f\t5\t155\f\t5\t150\f\t5\t157\f\t5\t158\f");
}

TEST_F(Ork714Values, TotalsAfterCurrentValuesCarryNoLeftovers)
{
    SDataStruct record;
    ASSERT_EQ(driver->GetCurrentData(&record), 0);
    device.ClearRequests();
    // The record is reused on purpose: groups 3 and 4 still hold parameters 157 and 158, and the
    // totals give just three groups.
    ASSERT_EQ(driver->GetTotalData(&record), 0);
    const int params[] = {160, 161, 163};
    for (int ch = 1; ch <= 5; ++ch) {
        for (int g = 0; g < 3; ++g)
            EXPECT_FLOAT_EQ(record.data[g * 5 + ch - 1], Expected(ch, params[g]));
        EXPECT_EQ(record.data[15 + ch - 1], 0.0f);
        EXPECT_EQ(record.data[20 + ch - 1], 0.0f);
    }
    // With the list cleared before the reading, request 0 is the clock and request 1 is channel 1.
    EXPECT_EQ(device.Requests()[2].text, "\t2\t160\f\t2\t161\f\t2\t163\f");
}

TEST_F(Ork714Values, AChannelWithoutAnAnswerFailsTheReading)
{
    SDataStruct record;
    device.FaultsAfter(3);  // clock, channels 1 and 2 answer
    // Five bad answers use up the five tries of one request, so channel 4 gets good answers again.
    device.BadCrcFor(5);    // channel 3 never gives a good frame
    EXPECT_EQ(driver->GetCurrentData(&record), -2);
    EXPECT_FLOAT_EQ(record.data[1], Expected(2, 156));
    EXPECT_EQ(record.data[2], 0.0f);  // channel 3 untouched
    // The reading goes on after a failed channel, so a failing result can come with a partly
    // filled record.
    EXPECT_FLOAT_EQ(record.data[3], Expected(4, 156));
    EXPECT_TRUE(owner.boxes.empty());
}

TEST_F(Ork714Values, ClockFailuresFailTheReadingBeforeAnyChannel)
{
    SDataStruct record;
    device.SetClockTexts("1x.03.24", "12:30:05");
    EXPECT_EQ(driver->GetCurrentData(&record), 1);
    // A well-framed answer with unreadable text is not asked for again; the five tries are for
    // answers that fail the CRC.
    EXPECT_EQ(device.Requests().size(), 1u);
    EXPECT_TRUE(owner.boxes.empty());  // malformed: no message

    device.SetClock({2024, 3, 15, 12, 30, 5});
    device.ClearRequests();
    device.BadCrcFor(5);  // no usable clock answer
    EXPECT_EQ(driver->GetTotalData(&record), 1);
    // All five tries go to the clock. No channel is asked, and the record stays as it was.
    EXPECT_EQ(device.Requests().size(), 5u);
    ASSERT_EQ(owner.boxes.size(), 1u);
    EXPECT_EQ(owner.boxes[0],
              std::make_pair(Cp("Не удалось прочитать дату и время прибора"), Cp("Чтение даты и времени прибора")));
    for (float v : record.data)
        EXPECT_EQ(v, 0.0f);
}

TEST_F(Ork714Values, DleInsideTheDeviceTexts)
{
    device.SetDleInTexts(true);
    SDataStruct record;
    EXPECT_EQ(driver->GetCurrentData(&record), 0);
    EXPECT_FLOAT_EQ(record.data[24], Expected(5, 158));
}

// The archive walk.
class Ork714Walk : public ork714test::DriverOnSim {
protected:
    SArcStruct cache;
    // Midnight of the day the fixture's clock shows, so the newest record is earlier than the
    // 12:30:05 the walk starts from.
    const sim::Ork714Time yesterday{2024, 3, 15, 0, 0, 0};
    // Leaves out the structure and clock requests, which makes the counts below count walk steps.
    int RecordRequests() const { return device.CountRequests(Sim::kArchiveRecord); }
};

TEST_F(Ork714Walk, DaysRecordsThenEightEmptiesEndTheWalk)
{
    device.SetDays(ork714test::DaysArchive(10, yesterday));
    EXPECT_EQ(driver->GetDaysData(cache), 0);
    ASSERT_EQ(cache.records.size(), 10u);
    EXPECT_EQ(cache.kind, 1);
    // Ten records and the eight empty answers in a row that end a days walk.
    EXPECT_EQ(RecordRequests(), 18);
    for (int i = 0; i < 10; ++i) {
        const SDataStruct& r = cache.records[i];  // newest first
        EXPECT_EQ(r.date_time.day, 15 - i);
        EXPECT_EQ(r.date_time.hour, 0);
        EXPECT_FLOAT_EQ(r.data[0], i + 0.25f);  // channel 1, parameter 201
        EXPECT_FLOAT_EQ(r.data[1], i + 0.5f);   // channel 2, parameter 201
        EXPECT_FLOAT_EQ(r.data[5], 1.0f);       // channel 1, parameter 206
        EXPECT_FLOAT_EQ(r.data[6], 2.0f);
    }
    // Every step posts its status, the empty ones too.
    ASSERT_EQ(owner.statuses.size(), 18u);
    EXPECT_EQ(owner.statuses.front(), Cp("Считываются сутки 1"));
    EXPECT_EQ(owner.statuses.back(), Cp("Считываются сутки 18"));
    EXPECT_TRUE(owner.boxes.empty());
    // The first request asks for the device's clock moment, the next for the
    // newest record's stamp; years from 2000 on go as two digits.
    const auto requests = device.Requests();
    // Request 0 reads the structure and request 1 the clock, so the walk's own requests start at
    // index 2.
    EXPECT_EQ(requests[0].text, "\t0\t65532\f");
    EXPECT_EQ(requests[2].text, "\t0\t65532\f\t15\t3\t24\t12\t30\t5\t0\t\f");
    EXPECT_EQ(requests[3].text, "\t0\t65532\f\t15\t3\t24\t0\t0\t0\t0\t\f");
}

TEST_F(Ork714Walk, EmptyRecordsInsideTheArchiveResetTheCount)
{
    Sim::Archive a = ork714test::DaysArchive(20, yesterday);
    // Seven is one short of the eight that end a days walk, so records 3 to 9 are skipped and the
    // walk goes on.
    for (int i = 3; i < 10; ++i)
        a.records[i].values = {"-1"};  // seven empty days
    a.records[12].values = {"-1", "-1"};  // two values: not empty
    a.records[13].values = {"unreadable"};  // one unreadable value: empty
    device.SetDays(a);
    driver->GetDaysData(cache);
    // Seven empty days and the unreadable one at index 13 are not stored.
    ASSERT_EQ(cache.records.size(), 20u - 8u);
    EXPECT_EQ(cache.records[2].date_time.day, 13);
    // Archive record 10, ten days before the 15th.
    EXPECT_EQ(cache.records[3].date_time.day, 5);  // the walk went on after seven empties
    // Archive record 12 is the sixth one stored: 0, 1, 2, 10 and 11 come before it. Two values of
    // -1 are kept as data, because a record counts as empty when it has a single value that reads
    // -1.
    EXPECT_FLOAT_EQ(cache.records[5].data[0], -1.0f);
    EXPECT_FLOAT_EQ(cache.records[5].data[1], -1.0f);
    // The empty count starts again at each stored record, so after the last of the 20 a full run
    // of eight is still needed.
    EXPECT_EQ(RecordRequests(), 20 + 8);
}

TEST_F(Ork714Walk, HoursStoreTheSecondStampAndEndAfter49Empties)
{
    Sim::Archive a{{{1, 200}, {3, 205}, {5, 215}, {2, 231}}, {}};
    for (int i = 0; i < 5; ++i)
        a.records.push_back({sim::Ork714FromSeconds(sim::Ork714Seconds({2024, 3, 15, 12, 0, 0}) - i * 3600),
                             {"1", "2", "3", "4"}});
    device.SetHours(a);
    EXPECT_EQ(driver->GetHoursData(cache), 0);
    ASSERT_EQ(cache.records.size(), 5u);
    EXPECT_EQ(cache.kind, 2);
    EXPECT_EQ(cache.records[0].date_time.hour, 12);
    // The stored time is the record's full hour, not the clock's 12:30:05 that the first request
    // named.
    EXPECT_EQ(cache.records[0].date_time.minute, 0);
    EXPECT_EQ(cache.records[4].date_time.hour, 8);
    const SDataStruct& r = cache.records[0];
    EXPECT_FLOAT_EQ(r.data[0 * 5 + 0], 1.0f);
    // Parameter 205 is group 1 of the hours and channel 3 is column 2, so the value sits at index
    // 7.
    EXPECT_FLOAT_EQ(r.data[1 * 5 + 2], 2.0f);
    EXPECT_FLOAT_EQ(r.data[4 * 5 + 4], 3.0f);
    float sum = 0;
    for (float v : r.data)
        sum += v;
    // 1 + 2 + 3: the fourth value was stored nowhere.
    EXPECT_FLOAT_EQ(sum, 6.0f);  // 231 is no hours column
    // Hours need 49 empty answers in a row, where days need eight.
    EXPECT_EQ(RecordRequests(), 5 + 49);
    EXPECT_EQ(owner.statuses.back(), Cp("Считывается час 54"));
}

TEST_F(Ork714Walk, ColumnsOutsideTheChannelsAndTheSixthDayGroup)
{
    // Channels 0 and 6 lie outside 1 to 5. Without a range check, channel 0 would write to index
    // -1, and channel 6 of group 0 to index 5, which belongs to channel 1 of group 1.
    Sim::Archive a{{{0, 201}, {6, 201}, {3, 231}, {1, 999}, {2, 216}}, {}};
    a.records.push_back({yesterday, {"1", "2", "3", "4", "5", "6"}});  // one value more than columns
    device.SetDays(a);
    driver->GetDaysData(cache);
    ASSERT_EQ(cache.records.size(), 1u);
    const SDataStruct& r = cache.records[0];
    EXPECT_FLOAT_EQ(r.data[5 * 5 + 2], 3.0f);  // 231 on channel 3: group 5
    EXPECT_FLOAT_EQ(r.data[4 * 5 + 1], 5.0f);  // 216 on channel 2: group 4
    float sum = 0;
    for (float v : r.data)
        sum += v;
    // 3 + 5: the values 1, 2 and 4 have no valid column, and 6 has no column at all.
    EXPECT_FLOAT_EQ(sum, 8.0f);
}

TEST_F(Ork714Walk, MoreThan999RecordsStopAtTheBuffersSize)
{
    device.SetDays(ork714test::DaysArchive(1100, yesterday));
    driver->GetDaysData(cache);
    ASSERT_EQ(cache.records.size(), 999u);
    // The walk stops as soon as the 999th record is stored, without one more request.
    EXPECT_EQ(RecordRequests(), 999);
    EXPECT_EQ(cache.records[998].data[0], 998.25f);
}

TEST_F(Ork714Walk, ANextMomentNotEarlierEndsTheWalkWithoutDuplicates)
{
    Sim::Archive a = ork714test::DaysArchive(6, yesterday);
    // Record 2 sends the walk back to record 1. Without the check that moments go backwards, the
    // walk would circle between the two until the cache was full.
    a.records[2].next = a.records[1].time;  // names a moment it came from
    device.SetDays(a);
    driver->GetDaysData(cache);
    // Three answers are read but two are stored: the record that names the bad moment is dropped
    // as well.
    ASSERT_EQ(cache.records.size(), 2u);
    EXPECT_EQ(RecordRequests(), 3);
}

TEST_F(Ork714Walk, AnUnreadableAnswerEndsTheWalk)
{
    Sim::Archive a = ork714test::DaysArchive(6, yesterday);
    a.records[3].badStamp = true;
    device.SetDays(a);
    driver->GetDaysData(cache);
    EXPECT_EQ(cache.records.size(), 3u);
    // The fourth answer arrives in a good frame, so it is not asked for again. The three records
    // read before it are kept.
    EXPECT_EQ(RecordRequests(), 4);
    ASSERT_EQ(owner.boxes.size(), 1u);
    EXPECT_TRUE(owner.HasBox("Не удалось разобрать данные"));
}

TEST_F(Ork714Walk, NoStructureNoWalk)
{
    device.SetDays(ork714test::DaysArchive(6, yesterday));
    // Uses up the five tries of the structure request. Without the columns no value could be
    // placed, so neither the clock nor a record is asked for.
    device.BadCrcFor(5);
    driver->GetDaysData(cache);
    EXPECT_TRUE(cache.records.empty());
    EXPECT_EQ(RecordRequests(), 0);
    EXPECT_EQ(device.CountRequests(Sim::kReadParameters), 0);
    ASSERT_EQ(owner.boxes.size(), 1u);
    EXPECT_EQ(owner.boxes[0],
              std::make_pair(Cp("Не удалось прочитать структуру архива"), Cp("Чтение структуры архива")));
}

TEST_F(Ork714Walk, EmptyArchiveAndTheYear2000)
{
    device.SetClock({2000, 1, 10, 0, 0, 0});
    device.SetDays(Sim::Archive{{{1, 201}}, {}});
    driver->GetDaysData(cache);
    EXPECT_TRUE(cache.records.empty());
    // With no record at all the walk still makes its eight steps, and then tells the user that
    // nothing was found.
    EXPECT_EQ(RecordRequests(), 8);
    EXPECT_EQ(device.Requests()[2].text, "\t0\t65532\f\t10\t1\t0\t0\t0\t0\t0\t\f");
    ASSERT_EQ(owner.boxes.size(), 1u);
    EXPECT_EQ(owner.boxes[0],
              std::make_pair(Cp("Интересующие данные в памяти прибора не найдены"), Cp("Чтение данных")));
}

TEST_F(Ork714Walk, RecordRequestsCarryTheYearAsTheDeviceCountsIt)
{
    struct Case {
        double moment;
        // After the header come day, month, year, hour, minute, second and a closing 0. Years from
        // 2000 on are sent less 2000, so 2004 goes as 4, while 1999 goes in full.
        const char* text;
    } cases[] = {
        {0.0, "\t0\t65532\f\t30\t12\t1899\t0\t0\t0\t0\t\f"},  // the zero moment: the full year
        {MakeDateTime(1999, 12, 31, 23, 59, 59), "\t0\t65532\f\t31\t12\t1999\t23\t59\t59\t0\t\f"},
        {MakeDateTime(2000, 1, 1, 0, 0, 0), "\t0\t65532\f\t1\t1\t0\t0\t0\t0\t0\t\f"},
        {MakeDateTime(2004, 2, 29, 7, 5, 9), "\t0\t65532\f\t29\t2\t4\t7\t5\t9\t0\t\f"},
    };
    for (const Case& c : cases) {
        device.ClearRequests();
        // Called without the walk, so each moment makes exactly one request. No archive is set
        // here and the result is still a read record: finding it empty is left to the walk.
        EXPECT_EQ(driver->ReadArchiveRecord(c.moment, ARCHIVE_DAYS), ARCHIVE_RECORD_READ) << c.text;
        ASSERT_EQ(device.Requests().size(), 1u);
        EXPECT_EQ(device.Requests()[0].text, c.text);
    }
    EXPECT_TRUE(owner.boxes.empty());
}

TEST_F(Ork714Walk, DleInsideTheColumnNames)
{
    device.SetDleInTexts(true);
    device.SetDays(ork714test::DaysArchive(3, yesterday));
    driver->GetDaysData(cache);
    ASSERT_EQ(cache.records.size(), 3u);
    // Index 6 is parameter 206 on channel 2. It is right only if the DLE bytes in the names did
    // not shift the columns.
    EXPECT_FLOAT_EQ(cache.records[2].data[6], 2.0f);
}

TEST(Ork714Columns, GroupsOfTheKinds)
{
    // A group is the place in this list, not the numeric order: 221 is group 2 and comes before
    // 211, which is group 3.
    const int days[] = {201, 206, 221, 211, 216, 231};
    const int hours[] = {200, 205, 220, 210, 215};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(archive_column_group(1, days[i]), i);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(archive_column_group(2, hours[i]), i);
    // The same parameter can belong to one kind and not to the other. An unknown column or an
    // unknown kind, such as 3, gives -1, and the caller must then drop the value.
    EXPECT_EQ(archive_column_group(2, 231), -1);
    EXPECT_EQ(archive_column_group(1, 200), -1);
    EXPECT_EQ(archive_column_group(3, 201), -1);
    // Counts from one, with 0 for not found, while archive_column_group counts from zero: 221 is 3
    // here and group 2 there.
    EXPECT_EQ(find_parameter(221, days, 6), 3);
    EXPECT_EQ(find_parameter(7, days, 6), 0);
}

}  // namespace
