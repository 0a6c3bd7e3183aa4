// The Кальво-1 printout parse and everything decoded from a memory image,
// on bytes laid out by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "reading/Kalvo1Image.h"
#include "reading/Kalvo1Reader.h"

namespace {

// A memory image written byte by byte.
struct Image {
    // Zero-filled, so any record a test does not write counts as empty. The vector keeps its size
    // from here on, which keeps the pointer given out by View() valid while the Image lives.
    std::vector<std::uint8_t> m = std::vector<std::uint8_t>(CKalvo1Image::kSize, 0);

    // The exponents are powers of ten by which stored integers are divided: 2 and 3 give K1 = 0.01
    // and K2 = 0.001, and D1 and D2 are a hundred times finer.
    Image(int model, int e1 = 2, int e2 = 3)
    {
        Put16(0, 1);
        Put16(2, model);
        m[6] = static_cast<std::uint8_t>(e1);
        m[7] = static_cast<std::uint8_t>(e2);
    }
    // Low byte first. Only the low 16 bits are kept, so negative values are stored in two's
    // complement: -150 becomes the bytes 6A FF.
    void Put16(int at, int v)
    {
        m[at] = static_cast<std::uint8_t>(v);
        m[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    // The cast to unsigned comes before the shift, so a negative value is split by its bit
    // pattern: -30000 is stored as D0 8A FF FF.
    void Put32(int at, std::int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    }
    // Current date (BCD bytes as given), newest record address, day count.
    void Today(std::uint8_t d, std::uint8_t mo, std::uint8_t y)
    {
        // These bytes are BCD, so year 2024 is passed as 0x24, not as 24.
        m[131] = d;
        m[132] = mo;
        m[133] = y;
    }
    // A 32-byte day record in slot `slot` (model other than 0x100).
    void Day32(int slot, std::uint8_t day, std::uint8_t month, int s = 0, std::int32_t q = 0)
    {
        // The newest-record address at offset 4 counts from 0x8000 above this offset: slot 4 lies
        // at 0x380 in the image and is addressed as 0x8380.
        const int at = 0x300 + 32 * slot;
        Put32(at, q);
        m[at + 22] = month;
        m[at + 23] = day;
        // The decoder subtracts s from the 1440 minutes of a day and shows the rest as hour and
        // minute.
        Put16(at + 24, s);
    }
    CKalvo1Image View() const { return CKalvo1Image(m.data()); }
};

// Pads to exactly the 100 bytes the parser demands. A body that is already longer is left as it
// is.
std::string Printout(const std::string& body)
{
    std::string t = "?" + body;
    while (t.size() < 100)
        t += ' ';
    return t;
}

TEST(Kalvo1Printout, ParseTable)
{
    const std::string good = " KALVO-1\r\ng/t: 1.5 2 3 4 5 6\r\n21.03.16 14:07:05\r\nm/q: 7 8 9 10 11\r\n";
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    // Each failing text breaks one condition. The 99-byte case loses only a padding blank, so
    // length alone refuses it. In "date before the start" the first colon after "g/t:" is at index
    // 6, and the 11 characters of date and hour before it would begin at -5. "Seconds cut off"
    // puts m/q first so that its 112 bytes pass the length check and still end inside the time.
    const Case cases[] = {
        {"the example", Printout(good), true},
        {"99 bytes", Printout(good).substr(0, 99), false},
        {"no question mark", "!" + Printout(good).substr(1), false},
        {"no g/t", Printout(" KALVO-1\r\ng-t: 1.5 2 3 4 5 6\r\n21.03.16 14:07:05\r\nm/q: 7 8 9 10 11\r\n"), false},
        {"no m/q", Printout(" KALVO-1\r\ng/t: 1.5 2 3 4 5 6\r\n21.03.16 14:07:05\r\nm-q: 7 8 9 10 11\r\n"), false},
        {"no colon after the numbers", Printout(" x\r\ng/t: 1 2 3 4 5 6 21.03.16 14.07.05 m/q: 7\r\n"), false},
        {"date before the start", Printout("g/t:1:07:05\r\nm/q: 7 8 9 10 11"), false},
        {"seconds cut off", "?" + std::string(70, ' ') + "m/q: 7 g/t: 1 2 3 4 5 6\r\n21.03.16 14:07:0", false},
        {"day 32", Printout(" KALVO-1\r\ng/t: 1 2 3 4 5 6\r\n32.03.16 14:07:05\r\nm/q: 7 8 9 10 11\r\n"), false},
        {"month 13", Printout(" KALVO-1\r\ng/t: 1 2 3 4 5 6\r\n21.13.16 14:07:05\r\nm/q: 7 8 9 10 11\r\n"), false},
        {"hour xx", Printout(" KALVO-1\r\ng/t: 1 2 3 4 5 6\r\n21.03.16 x4:07:05\r\nm/q: 7 8 9 10 11\r\n"), false},
    };
    for (const Case& c : cases) {
        ReportRecord row;
        EXPECT_EQ(CKalvo1Reader::ParsePrintout(c.text.data(), static_cast<int>(c.text.size()), row), c.ok)
            << c.name;
    }

    const std::string text = Printout(good);
    ReportRecord row;
    ASSERT_TRUE(CKalvo1Reader::ParsePrintout(text.data(), static_cast<int>(text.size()), row));
    // Six g/t numbers followed by five m/q numbers. All of them are exact in a float, so they can
    // be compared without a tolerance; the twelfth value has no source in the text and must read
    // 0.
    const float expected[11] = {1.5f, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(row.fValue[i], expected[i]) << i;
    EXPECT_EQ(row.fValue[11], 0.0f);
    EXPECT_EQ(row.byDay, 21);
    EXPECT_EQ(row.byMonth, 3);
    EXPECT_EQ(row.byYear, 16);
    EXPECT_EQ(row.byCentury, 20);
    EXPECT_EQ(row.byHour, 14);
    EXPECT_EQ(row.byMinute, 7);
    EXPECT_EQ(row.bySecond, 5);

    // Year 95 is of the last century; a value that is no number reads 0.
    const std::string old = Printout(" K\r\ng/t: 1 x 3 4 5 6\r\n01.02.95 00:00:00\r\nm/q: 7 8 9 10 11\r\n");
    // The row still holds the first printout here, so the 0 expected in value 1 and the century 19
    // also show that old contents (2 and 20) are overwritten.
    ASSERT_TRUE(CKalvo1Reader::ParsePrintout(old.data(), static_cast<int>(old.size()), row));
    EXPECT_EQ(row.byYear, 95);
    EXPECT_EQ(row.byCentury, 19);
    EXPECT_EQ(row.fValue[0], 1.0f);
    EXPECT_EQ(row.fValue[1], 0.0f);
}

TEST(Kalvo1Image, ScalesAndRingWalks)
{
    Image img(0x100, 2, 3);
    EXPECT_DOUBLE_EQ(img.View().K1(), 0.01);
    EXPECT_DOUBLE_EQ(img.View().K2(), 0.001);
    EXPECT_DOUBLE_EQ(img.View().D1(), 0.0001);
    EXPECT_DOUBLE_EQ(img.View().D2(), 0.00001);

    int slots[CKalvo1Image::kMaxDays];
    // Points at slot 5 of a ring of 250 records of 48 bytes. The walk runs from newest to oldest
    // and wraps from slot 0 to 249, so it ends on slot 6, the one just after the newest.
    img.Put16(4, 0x8400 + 48 * 5);
    ASSERT_EQ(img.View().DaySlots(slots), 250);
    EXPECT_EQ(std::vector<int>(slots, slots + 8), (std::vector<int>{5, 4, 3, 2, 1, 0, 249, 248}));
    EXPECT_EQ(slots[249], 6);

    Image other(0x300);
    // Slot 0 is the newest, so the wrap to the last slot, 383, comes at the very first step back.
    other.Put16(4, 0x8300);
    ASSERT_EQ(other.View().DaySlots(slots), 384);
    EXPECT_EQ(std::vector<int>(slots, slots + 3), (std::vector<int>{0, 383, 382}));
    EXPECT_EQ(slots[383], 1);
    // An address below the ring still walks every slot once.
    other.Put16(4, 0x10);
    ASSERT_EQ(other.View().DaySlots(slots), 384);
    // Sorting drops the order of the walk and leaves the claim that matters: each slot from 0 to
    // 383 occurs exactly once. Where such a walk starts is left open.
    std::vector<int> sorted(slots, slots + 384);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 384; ++i)
        ASSERT_EQ(sorted[i], i);
}

TEST(Kalvo1Image, DaysCrossNewYearAndSkipBadDates)
{
    Image img(0x300);
    img.Today(0x05, 0x01, 0x16);
    // The walk visits slots 4, 3, 2, 1, 0 and then the zero-filled rest of the ring. Only slots 4,
    // 3 and 1 carry usable dates, hence three rows.
    img.Put16(4, 0x8300 + 32 * 4);  // newest in slot 4
    img.Day32(4, 0x03, 0x01, 60, 123456);
    img.Day32(3, 0x31, 0x12, 0);
    img.Day32(2, 0x1A, 0x12);  // no BCD day: skipped
    img.Day32(1, 0x30, 0x12);
    img.Day32(0, 0x00, 0x12);  // empty
    std::vector<ReportRecord> rows(CKalvo1Image::kMaxDays);
    ASSERT_EQ(img.View().DecodeDays(rows.data()), 3);
    EXPECT_EQ(rows[0].byDay, 3);
    EXPECT_EQ(rows[0].byMonth, 1);
    EXPECT_EQ(rows[0].byYear, 16);
    EXPECT_EQ(rows[0].byCentury, 20);
    EXPECT_EQ(rows[0].byHour, 23);  // 1440 - 60 minutes
    EXPECT_EQ(rows[0].byMinute, 0);
    // 123456 times D2, which is 0.00001 for the default exponents.
    EXPECT_FLOAT_EQ(rows[0].fValue[0], 1.23456f);
    EXPECT_EQ(rows[1].byDay, 31);
    EXPECT_EQ(rows[1].byYear, 15);
    // A full day stays 24:00 of the same date; it does not turn into hour 0.
    EXPECT_EQ(rows[1].byHour, 24);  // s = 0
    EXPECT_EQ(rows[2].byDay, 30);
    EXPECT_EQ(rows[2].byMonth, 12);
    EXPECT_EQ(rows[2].byYear, 15);

    // The newest record itself may lie in the old year.
    img.Today(0x02, 0x01, 0x16);
    img.Day32(4, 0x31, 0x12);
    img.Day32(3, 0x30, 0x12);
    img.Day32(1, 0x00, 0x00);
    ASSERT_EQ(img.View().DecodeDays(rows.data()), 2);
    EXPECT_EQ(rows[0].byYear, 15);
    EXPECT_EQ(rows[1].byYear, 15);

    // Year 95 of the meter's clock: 1995.
    img.Today(0x31, 0x12, 0x95);
    ASSERT_EQ(img.View().DecodeDays(rows.data()), 2);
    EXPECT_EQ(rows[0].byYear, 95);
    EXPECT_EQ(rows[0].byCentury, 19);
}

// Walking back, a date later in the year than its newer neighbour lies in
// the year before only when that is the nearer reading, a step back of less
// than half a year; otherwise the meter's clock was set back.
TEST(Kalvo1Image, YearOfAnOlderDayIsTheNearerReading)
{
    struct Case {
        const char* name;
        std::uint8_t newerDay, newerMonth, olderDay, olderMonth;
        int olderYear;
    };
    // From 01.03.24, 15.10 is 138 days back or 228 days ahead, so it is taken as 2023. 15.08 is
    // 199 days back but only 167 ahead, so it stays in 2024 as a clock set back.
    const Case cases[] = {
        {"over New Year", 0x02, 0x01, 0x31, 0x12, 23},
        {"across a gap of four months", 0x01, 0x03, 0x15, 0x10, 23},
        {"clock set back two days", 0x01, 0x03, 0x03, 0x03, 24},
        {"clock set back five months", 0x01, 0x03, 0x15, 0x08, 24},
        {"an earlier day of the year", 0x10, 0x03, 0x09, 0x03, 24},
    };
    for (const Case& c : cases) {
        Image img(0x300);
        img.Today(c.newerDay, c.newerMonth, 0x24);
        img.Put16(4, 0x8300 + 32 * 1);  // newest in slot 1
        // BuildDayTable takes the number of days from this word, so it must agree with the two
        // records written below.
        img.Put16(134, 2);
        img.Day32(1, c.newerDay, c.newerMonth);
        img.Day32(0, c.olderDay, c.olderMonth);
        std::vector<ReportRecord> rows(CKalvo1Image::kMaxDays);
        ASSERT_EQ(img.View().DecodeDays(rows.data()), 2) << c.name;
        EXPECT_EQ(rows[0].byYear, 24) << c.name;
        EXPECT_EQ(rows[1].byYear, c.olderYear) << c.name;
        // The table runs oldest first and the decoded rows newest first, so table[0] and rows[1]
        // describe the same day. Both paths must settle on the same year.
        Kalvo1DayDate table[CKalvo1Image::kMaxDays];
        ASSERT_EQ(img.View().BuildDayTable(table), 2) << c.name;
        EXPECT_EQ(table[1].bYear, 24) << c.name;
        EXPECT_EQ(table[0].bYear, c.olderYear) << c.name;
    }
}

// The ring ran 01.03 to 03.03.24, then the clock was set back to 01.03 and
// recording went on to 10.03.24: every day and every hour stays in 2024.
TEST(Kalvo1Image, AClockSetBackKeepsTheDaysAndHoursInTheirYear)
{
    Image img(0x300);
    img.Today(0x10, 0x03, 0x24);
    const std::uint8_t days[] = {0x01, 0x02, 0x03, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x10};
    for (int slot = 0; slot < 13; ++slot) {
        img.Day32(slot, days[slot], 0x03);
        // Every hour gets a non-zero value, because an all-zero hour record counts as empty and
        // would yield no row.
        for (int h = 0; h < 24; ++h)
            img.Put16(CKalvo1Image::kHourRingOffset + (24 * slot + h) * 12, 100 + h);
    }
    img.Put16(4, 0x8300 + 32 * 12);
    img.Put16(134, 13);
    // The same buffer takes days and hours. The longest hour ring in these tests covers 62 days,
    // or 1488 rows, so 1500 is enough.
    std::vector<ReportRecord> rows(1500);
    ASSERT_EQ(img.View().DecodeDays(rows.data()), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(rows[i].byYear, 24) << i;
    Kalvo1DayDate table[CKalvo1Image::kMaxDays];
    ASSERT_EQ(img.View().BuildDayTable(table), 13);
    const int hours = img.View().DecodeHours(table, 13, rows.data());
    // Thirteen days are fewer than the hour ring holds, so no day has been overwritten and day
    // number and hour slot are the same.
    ASSERT_EQ(hours, 13 * 24);
    for (int i = 0; i < hours; ++i) {
        EXPECT_EQ(rows[i].byYear, 24) << i;
        EXPECT_EQ(rows[i].byCentury, 20) << i;
    }
}

TEST(Kalvo1Image, DaysBeforeTheClockWindowAreLeftOut)
{
    // Garbled dates that alternate 01.01 and 31.12 walk back one year every
    // second record; the meter's two-digit years reach back to 1990 only.
    Image img(0x300);
    img.Today(0x10, 0x01, 0x24);
    img.Put16(4, 0x8300 + 32 * 383);  // newest in slot 383, day number 383
    img.Put16(134, 384);
    // k counts back from the newest record. Even k is 01.01 of year 2024 - k/2, and the odd k
    // after it is 31.12 of the year before that.
    for (int k = 0; k < 384; ++k) {
        const bool jan = k % 2 == 0;
        img.Day32(383 - k, jan ? 0x01 : 0x31, jan ? 0x01 : 0x12);
    }
    std::vector<ReportRecord> rows(CKalvo1Image::kMaxDays);
    const int n = img.View().DecodeDays(rows.data());
    // k = 68 gives 01.01.1990, the last date inside the window; k = 69 would be 31.12.1989.
    // Decoding keeps k = 0 to 68, which makes 69 rows.
    ASSERT_EQ(n, 69);  // 01.01.2024 back to 01.01.1990
    EXPECT_EQ(rows[n - 1].byDay, 1);
    EXPECT_EQ(rows[n - 1].byYear, 90);
    EXPECT_EQ(rows[n - 1].byCentury, 19);
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(rows[i].byCentury == 19 || rows[i].byCentury == 20) << i;

    Kalvo1DayDate table[CKalvo1Image::kMaxDays];
    // Unlike DecodeDays, the table keeps an entry for every day number and marks an undated one
    // with day 0. Dropping entries would break the tie between day numbers and hour slots.
    ASSERT_EQ(img.View().BuildDayTable(table), 384);
    const int dated = static_cast<int>(
        std::count_if(table, table + 384, [](const Kalvo1DayDate& e) { return e.bDay != 0; }));
    EXPECT_EQ(dated, 69);
    EXPECT_EQ(table[384 - 69].bYear, 90);
    EXPECT_EQ(table[384 - 70].bDay, 0);
    EXPECT_EQ(table[0].nDayNumber, 0);
}

TEST(Kalvo1Image, DayRecordValuesOfBothSizes)
{
    Image small(0x300, 2, 3);
    small.Put16(4, 0x8300);
    // DayRow takes the offset in the image, without the 0x8000 of the address word.
    const int a = 0x300;
    small.Put32(a + 0, 100000);  // x d2
    small.Put32(a + 4, 20000);   // x d1
    small.Put32(a + 8, -30000);
    small.Put32(a + 12, 14400);  // x 0.01 / w
    small.Put32(a + 16, 7200);
    // The divisor w of values 3 and 4: 14400 x 0.01 / 2 = 72 and 7200 x 0.01 / 2 = 36.
    small.Put16(a + 20, 2);
    small.m[a + 22] = 0x07;
    small.m[a + 23] = 0x15;
    small.Put16(a + 24, 125);
    ReportRecord row;
    ASSERT_TRUE(small.View().DayRow(a, row));
    EXPECT_FLOAT_EQ(row.fValue[0], 1.0f);
    EXPECT_FLOAT_EQ(row.fValue[1], 2.0f);
    EXPECT_FLOAT_EQ(row.fValue[2], -3.0f);
    EXPECT_FLOAT_EQ(row.fValue[3], 72.0f);
    EXPECT_FLOAT_EQ(row.fValue[4], 36.0f);
    EXPECT_EQ(row.fValue[5], 0.0f);
    EXPECT_EQ(row.byHour, 21);  // 1315 minutes
    EXPECT_EQ(row.byMinute, 55);
    // A zero divisor does not reject the record: the row is still returned, with 0 in the two
    // divided values.
    small.Put16(a + 20, 0);  // no divisor: those values are 0
    ASSERT_TRUE(small.View().DayRow(a, row));
    EXPECT_EQ(row.fValue[3], 0.0f);
    EXPECT_EQ(row.fValue[4], 0.0f);

    // Equal exponents make both fine scales 0.001, so value i reads i + 1 whichever scale applies.
    // The larger record has eight values, and its divisor, month, day and minutes sit at 36, 38,
    // 39 and 40.
    Image big(0x100, 1, 1);
    const int b = 0x400;
    for (int i = 0; i < 8; ++i)
        big.Put32(b + 4 * i, 1000 * (i + 1));
    big.Put16(b + 36, 10);
    big.m[b + 38] = 0x12;
    big.m[b + 39] = 0x31;
    big.Put16(b + 40, 0);
    ASSERT_TRUE(big.View().DayRow(b, row));
    EXPECT_FLOAT_EQ(row.fValue[0], 1.0f);  // 1000 x 0.001
    EXPECT_FLOAT_EQ(row.fValue[1], 2.0f);
    EXPECT_FLOAT_EQ(row.fValue[3], 4.0f);  // 4000 x 0.01 / 10
    EXPECT_FLOAT_EQ(row.fValue[5], 6.0f);
    EXPECT_FLOAT_EQ(row.fValue[6], 7.0f);
    EXPECT_FLOAT_EQ(row.fValue[7], 8.0f);
    EXPECT_EQ(row.byDay, 31);
    EXPECT_EQ(row.byMonth, 12);
}

// Day records for every day number of the table, dated backwards from the
// current date 10.01.24 (day n - 1 is yesterday).
Image WithDays(int model, int n)
{
    Image img(model);
    img.Today(0x10, 0x01, 0x24);
    img.Put16(134, n);
    const CKalvo1Image v(img.m.data());
    const int ring = v.DayRingSize();
    const int size = v.DayRecordSize();
    const bool big = size == 48;
    // Once n exceeds the ring, only the last `ring` day numbers still exist. With 500 days and 250
    // slots these are 250 to 499.
    for (int d = std::max(0, n - ring); d < n; ++d) {
        const int at = v.DayRingOffset() + size * (d % ring);
        // The day cycles through 01 to 09 with the day number, one digit that is the same in BCD
        // and binary. Tests built on this image check day numbers and hours, not these dates.
        img.m[at + (big ? 39 : 23)] = static_cast<std::uint8_t>(0x01 + (d % 9));
        img.m[at + (big ? 38 : 22)] = 0x01;
    }
    return img;
}

TEST(Kalvo1Image, DayTableAndHourCoverage)
{
    struct Case {
        const char* name;
        int model;
        int n;
        // The range is the last HourDays() days before n, or all of them if there are fewer: 46
        // days for model 0x200, so N 100 starts at day 54, in slot 54 % 46 = 8.
        int firstDay, lastDay;  // day numbers the hours cover
        int firstSlot;
    };
    const Case cases[] = {
        {"N 100, model 0x200", 0x200, 100, 54, 99, 8},
        {"N 47, model 0x200", 0x200, 47, 1, 46, 1},
        {"N 63, model 0x300", 0x300, 63, 1, 62, 1},
        {"N 10", 0x300, 10, 0, 9, 0},
        {"N 500, model 0x100", 0x100, 500, 438, 499, 438 % 62},
    };
    for (const Case& c : cases) {
        Image img = WithDays(c.model, c.n);
        // The view is made before the hour records are written and must still see them, so it has
        // to read the image's own bytes.
        const CKalvo1Image v(img.m.data());
        // Every hour record present: one row per hour of every covered day.
        const int days = v.HourDays();
        // The value names its slot and hour, so a row taken from the wrong place shows up. The + 1
        // keeps hour 0 of slot 0 from being zero and thus empty.
        for (int slot = 0; slot < days; ++slot)
            for (int h = 0; h < 24; ++h)
                img.Put16(CKalvo1Image::kHourRingOffset + (24 * slot + h) * v.HourRecordSize(), 100 * slot + h + 1);
        Kalvo1DayDate table[CKalvo1Image::kMaxDays];
        const int count = v.BuildDayTable(table);
        ASSERT_EQ(count, std::min(c.n, v.DayRingSize())) << c.name;
        EXPECT_EQ(table[count - 1].nDayNumber, c.n - 1) << c.name;
        EXPECT_EQ(table[0].nDayNumber, c.n - count) << c.name;
        std::vector<ReportRecord> rows(1500);
        const int hours = v.DecodeHours(table, count, rows.data());
        ASSERT_EQ(hours, 24 * (c.lastDay - c.firstDay + 1)) << c.name;
        // Oldest first: the first row is hour 1 of the first covered day's slot.
        EXPECT_FLOAT_EQ(rows[0].fValue[0], (100 * c.firstSlot + 1) * 0.01f) << c.name;
        EXPECT_EQ(rows[0].byHour, 1) << c.name;
        EXPECT_EQ(rows[hours - 1].byHour, 24) << c.name;
        // Compared exactly, so the expected value is scaled in double and narrowed last, unlike
        // the tolerant check of the first row. For N 100 the last day is in slot 99 % 46 = 7,
        // which gives 7.24.
        EXPECT_EQ(rows[hours - 1].fValue[0], static_cast<float>((100 * ((c.n - 1) % days) + 24) * 0.01)) << c.name;
    }
    // N 500 with model 0x100: the table holds day numbers 250 to 499.
    Image img = WithDays(0x100, 500);
    Kalvo1DayDate table[CKalvo1Image::kMaxDays];
    ASSERT_EQ(img.View().BuildDayTable(table), 250);
    EXPECT_EQ(table[0].nDayNumber, 250);
    EXPECT_EQ(table[249].nDayNumber, 499);
}

TEST(Kalvo1Image, HourRecordsOfBothSizesAndEmptyOnes)
{
    Image img(0x200, 2, 3);
    img.Today(0x02, 0x01, 0x16);
    img.Put16(134, 2);
    img.Day32(0, 0x31, 0x12);
    img.Day32(1, 0x01, 0x01);
    // Model 0x200 has hour records of 16 bytes, so this one starts 29 x 16 = 464 bytes into the
    // ring. Hour index 5 is reported as hour 6, the end of the hour.
    const int at = CKalvo1Image::kHourRingOffset + (24 * 1 + 5) * 16;  // day 1, hour 5
    img.Put16(at + 0, 7012);
    img.Put16(at + 2, -150);
    img.Put16(at + 4, 300);
    img.Put16(at + 6, 400);
    img.Put16(at + 8, 1500);
    img.Put16(at + 10, 2500);
    // All six values of this record are zero, yet the one non-zero byte makes it a record, so a
    // row for hour 1 is expected.
    img.m[CKalvo1Image::kHourRingOffset + 14] = 1;  // day 0, hour 0: only the tested byte 14
    Kalvo1DayDate table[CKalvo1Image::kMaxDays];
    ASSERT_EQ(img.View().BuildDayTable(table), 2);
    EXPECT_EQ(table[0].bYear, 15);  // 31.12 before 01.01.16
    EXPECT_EQ(table[1].bYear, 16);
    std::vector<ReportRecord> rows(1500);
    // Of the 48 hour records of the two days only two are non-empty; the others produce no rows.
    ASSERT_EQ(img.View().DecodeHours(table, 2, rows.data()), 2);
    EXPECT_EQ(rows[0].byDay, 31);
    EXPECT_EQ(rows[0].byYear, 15);
    EXPECT_EQ(rows[0].byHour, 1);
    EXPECT_EQ(rows[1].byDay, 1);
    EXPECT_EQ(rows[1].byHour, 6);
    EXPECT_FLOAT_EQ(rows[1].fValue[0], 70.12f);
    EXPECT_FLOAT_EQ(rows[1].fValue[1], -1.5f);
    EXPECT_FLOAT_EQ(rows[1].fValue[2], 3.0f);
    EXPECT_FLOAT_EQ(rows[1].fValue[3], 4.0f);
    EXPECT_FLOAT_EQ(rows[1].fValue[4], 1.5f);
    EXPECT_FLOAT_EQ(rows[1].fValue[5], 2.5f);
    EXPECT_EQ(rows[1].byCentury, 20);
}

TEST(Kalvo1Image, TotalsOfBothModels)
{
    Image img(0x100, 2, 3);
    img.Today(0x09, 0x01, 0x24);
    img.Put32(96, 12345678);
    img.Put32(100, 987654);
    img.Put32(104, -100);
    // In model 0x100 the day ring starts at 0x400, so offsets 816 and 820 lie below it and hold
    // two more totals, scaled by 0.001 and 0.01.
    img.Put32(816, 5000);
    img.Put32(820, 300);
    ReportRecord row = img.View().TotalsRow();
    EXPECT_FLOAT_EQ(row.fValue[0], 12345.678f);
    EXPECT_FLOAT_EQ(row.fValue[1], 9876.54f);
    EXPECT_FLOAT_EQ(row.fValue[2], -1.0f);
    EXPECT_FLOAT_EQ(row.fValue[3], 5.0f);
    EXPECT_FLOAT_EQ(row.fValue[4], 3.0f);
    EXPECT_EQ(row.byDay, 9);
    EXPECT_EQ(row.byMonth, 1);
    EXPECT_EQ(row.byYear, 24);
    EXPECT_EQ(row.byCentury, 20);
    EXPECT_EQ(row.byHour + row.byMinute + row.bySecond, 0);

    // With this model the day ring starts at 0x300, so the same offsets fall inside the day record
    // of slot 1. They must not be read as totals.
    img.Put16(2, 0x300);
    row = img.View().TotalsRow();
    EXPECT_EQ(row.fValue[3], 0.0f);
    EXPECT_EQ(row.fValue[4], 0.0f);
}

TEST(Kalvo1Upd, SelectionBytes)
{
    // The second character is '0' plus the record number, not a decimal number: 10 gives ':', 12
    // gives '<' and 24 gives 'H'. The command thus stays two bytes long.
    const struct {
        int record;
        std::string bytes;
    } cases[] = {{1, "I1"}, {5, "I5"}, {9, "I9"}, {10, "I:"}, {12, "I<"}, {24, "IH"}};
    for (const auto& c : cases)
        EXPECT_EQ(CKalvo1Reader::SelectCommand(c.record), c.bytes) << c.record;
}

}  // namespace
