// The Кальво-2 reader's rows from bytes: current values, totals, day and
// hour records, bank images of portable-device mode, the hour pointer, the
// archive volumes by device type.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "reading/Kalvo2Reader.h"
#include "reading/WaterVolume.h"

namespace {

// Copies the bytes instead of writing through a float pointer, since the byte buffers give no
// promise of alignment for a float.
void PutFloat(std::uint8_t* p, float f) { std::memcpy(p, &f, 4); }

// Packs 0 to 99 as two decimal digits, tens in the high half: 89 becomes 0x89, not 0x59.
std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); }

// BCD with the smallest unit first: bytes 0 to 2 are 12:34:56 and bytes 4 to 6 are 15.03.24.
const std::uint8_t kClock[8] = {0x56, 0x34, 0x12, 0, 0x15, 0x03, 0x24, 0};

TEST(Kalvo2Rows, CurrentRowTakesAllValuesAndTheClock)
{
    // 192 bytes are 48 floats, one for each value of a row; the last is 47 * 1.5 = 70.5.
    std::uint8_t values[192];
    for (int i = 0; i < 48; ++i)
        PutFloat(values + 4 * i, i * 1.5f);
    const ReportRecord row = CKalvo2Reader::CurrentRow(values, kClock);
    EXPECT_EQ(row.fValue[0], 0.0f);
    EXPECT_EQ(row.fValue[47], 70.5f);
    EXPECT_EQ(row.bySecond, 56);
    EXPECT_EQ(row.byMinute, 34);
    EXPECT_EQ(row.byHour, 12);
    EXPECT_EQ(row.byAux, 0);
    EXPECT_EQ(row.byDay, 15);
    EXPECT_EQ(row.byMonth, 3);
    EXPECT_EQ(row.byYear, 24);
    EXPECT_EQ(row.byCentury, 20);
}

TEST(Kalvo2Rows, TotalsRowTimeBytesFromTheValuesNamedByTheCount)
{
    std::uint8_t totals[128] = {};
    for (int i = 0; i < 32; ++i)
        PutFloat(totals + 4 * i, 1000.0f + i);
    // The fraction is dropped, not rounded: 754 = 12 * 60 + 34, whereas 755 would give minute 35.
    // In the same way 17.7 gives 17. The second also shows the source of the time, as the clock
    // itself says 56.
    PutFloat(totals + 4 * 1, 754.9f);  // value n - 4 for n = 5: 12 h 34 min
    PutFloat(totals + 4 * 2, 17.7f);   // value n - 3: second 17
    ReportRecord row = CKalvo2Reader::TotalsRow(totals, kClock, 5);
    EXPECT_EQ(row.byMinute, 34);
    EXPECT_EQ(row.byHour, 12);
    EXPECT_EQ(row.bySecond, 17);
    EXPECT_EQ(row.byDay, 15);
    EXPECT_EQ(row.fValue[31], 1031.0f);
    // The totals fill 32 of the row's 48 values, and the rest must be 0.
    for (int k = 32; k < 48; ++k)
        EXPECT_EQ(row.fValue[k], 0.0f);

    // A value that is no number, or beyond the integer range, is not converted.
    PutFloat(totals + 4 * 1, std::numeric_limits<float>::quiet_NaN());
    PutFloat(totals + 4 * 2, 1e20f);
    row = CKalvo2Reader::TotalsRow(totals, kClock, 5);
    EXPECT_EQ(row.byMinute, 0);
    EXPECT_EQ(row.byHour, 0);
    EXPECT_EQ(row.bySecond, 0);
    EXPECT_TRUE(std::isnan(row.fValue[1]));
}

TEST(Kalvo2Rows, DayRowTimeOfDayRoundsAndWrapsAtMidnight)
{
    struct Case {
        float minutes;
        // Day records round to the nearest minute, unlike the totals. 1439.6 becomes 1440, a whole
        // day, and wraps to 0:00; 719.5 goes up to 720, or 12:00; 2000 - 1440 = 560 gives 9:20.
        int hour, minute;
    } cases[] = {{1439.6f, 0, 0}, {90.4f, 1, 30}, {0.0f, 0, 0}, {719.5f, 12, 0}, {2000.0f, 9, 20}};
    const std::uint8_t entry[4] = {Bcd(5), Bcd(11), Bcd(89), 0};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> record(4 * 26, 0);
        // Word 1 of a day record holds the minutes since midnight; the date comes from the
        // separate 4-byte entry.
        PutFloat(record.data() + 4, c.minutes);
        // Each word holds its own number, so fValue[k] must read k + 4. Words 4 to 25 fill values
        // 0 to 21; value 22 would lie past the 26-word record and stays 0.
        for (int w = 4; w < 26; ++w)
            PutFloat(record.data() + 4 * w, static_cast<float>(w));
        const ReportRecord row = CKalvo2Reader::DayRow(entry, record.data(), 26);
        EXPECT_EQ(row.byHour, c.hour) << c.minutes;
        EXPECT_EQ(row.byMinute, c.minute) << c.minutes;
        EXPECT_EQ(row.fValue[0], 4.0f);
        EXPECT_EQ(row.fValue[21], 25.0f);
        EXPECT_EQ(row.fValue[22], 0.0f);
        EXPECT_EQ(row.byDay, 5);
        EXPECT_EQ(row.byMonth, 11);
        EXPECT_EQ(row.byCentury, 20);  // year 89
    }
}

TEST(Kalvo2Rows, HourRowClosingHourAndCentury)
{
    std::vector<std::uint8_t> record(4 * 20, 0);
    // An hour record opens with hour, day, month and year in BCD. The stored hour is the one that
    // begins, the row shows the one that closes: 23 becomes 24 and 0 becomes 1.
    record[0] = 0x23;
    record[1] = 0x31;
    record[2] = 0x12;
    record[3] = 0x90;
    PutFloat(record.data() + 16, 7.25f);
    ReportRecord row = CKalvo2Reader::HourRow(record.data(), 20);
    EXPECT_EQ(row.byHour, 24);
    EXPECT_EQ(row.byDay, 31);
    EXPECT_EQ(row.byMonth, 12);
    EXPECT_EQ(row.byYear, 90);
    // The century turns at 90: years 90 to 99 belong to 19xx, lower ones to 20xx. The second half
    // of the test checks the other side with 89.
    EXPECT_EQ(row.byCentury, 19);
    EXPECT_EQ(row.fValue[0], 7.25f);
    record[0] = 0x00;
    record[3] = 0x89;
    row = CKalvo2Reader::HourRow(record.data(), 20);
    EXPECT_EQ(row.byHour, 1);
    EXPECT_EQ(row.byCentury, 20);
}

// A pointer holds the bank, 1 to 3, in its top two bits and the record index in the lower 14.
// Stepping back from index 0 goes to the last used record of the bank before, and from bank 1
// round to bank 3. That record is 8192 / S - 2 for a bank of 8192 words: 315 - 2 = 313 for S = 26,
// and 819 - 2 = 817 for S = 10.
TEST(Kalvo2Pointer, PrevHourPointerAndTheBankOrders)
{
    struct Case {
        int bank, index, S, wantBank, wantIndex;
    } cases[] = {
        {1, 0, 26, 3, 313}, {2, 5, 26, 2, 4}, {2, 0, 26, 1, 313}, {3, 0, 26, 2, 313}, {3, 0, 10, 2, 817},
    };
    for (const Case& c : cases) {
        const std::uint16_t p = CKalvo2Reader::PrevHourPointer(static_cast<std::uint16_t>(c.bank << 14 | c.index), c.S);
        EXPECT_EQ(p >> 14, c.wantBank) << c.bank << "/" << c.index;
        EXPECT_EQ(p & 0x3FFF, c.wantIndex) << c.bank << "/" << c.index;
    }
    // The order starts at the bank the pointer names and goes backwards, so newer hours come
    // first. The pairs sit on both sides of each bank border: 0x7FFF is still bank 1, 0x8000 is
    // bank 2.
    struct Order {
        std::uint16_t P;
        std::vector<int> banks;
    } orders[] = {{0x4005, {1, 3, 2}}, {0x7FFF, {1, 3, 2}}, {0x8000, {2, 1, 3}},
                  {0xBFFF, {2, 1, 3}}, {0xC000, {3, 2, 1}}, {0xFFFF, {3, 2, 1}}};
    for (const Order& o : orders)
        EXPECT_EQ(CKalvo2Reader::HourBankOrder(o.P), o.banks) << std::hex << o.P;
}

// A 16 kB day bank image with `n` days of records of S words.
std::vector<std::uint8_t> DayImage(int S, int n, bool current)
{
    // The 4-byte date entries start at 0x80 and the records at 0xC00, which leaves room for 736
    // entries. Entries left at 0xFF hold no date, so decoding ends after n days.
    std::vector<std::uint8_t> image(16384, 0xFF);
    // The record area is zeroed, so words read past the last stored record give 0 and not the 0xFF
    // filling.
    std::fill(image.begin() + 0xC00, image.end(), 0);
    for (int i = 0; i < n; ++i) {
        std::uint8_t* e = image.data() + 0x80 + 4 * i;
        e[0] = Bcd(1 + i % 28);
        e[1] = Bcd(2);
        e[2] = Bcd(24);
        // The letter in the first entry marks the bank now in use; CurrentDayBank looks for it.
        e[3] = (i == 0 && current) ? 'U' : 0;
        std::uint8_t* r = image.data() + 0xC00 + 4 * S * i;
        for (int w = 4; w < S; ++w)
            PutFloat(r + 4 * w, 1000.0f * i + w);
    }
    return image;
}

TEST(Kalvo2BankImages, DayBankDecodingPerRecordSize)
{
    // S = 40: words 35 and 36 lie in the record itself.
    {
        const auto image = DayImage(40, 5, true);
        std::vector<ReportRecord> rows;
        CKalvo2Reader::DecodeDayBank(image.data(), 40, rows);
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows[4].fValue[0], 4004.0f);
        EXPECT_EQ(rows[4].fValue[31], 4035.0f);
        EXPECT_EQ(rows[4].fValue[32], 4036.0f);
        EXPECT_EQ(rows[4].byDay, 5);
    }
    // S = 26: words 35 and 36 lie in the next record (its words 9 and 10).
    {
        const auto image = DayImage(26, 3, false);
        std::vector<ReportRecord> rows;
        CKalvo2Reader::DecodeDayBank(image.data(), 26, rows);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].fValue[21], 25.0f);
        // Word 35 counted from the start of a 26-word record is word 35 - 26 = 9 of the next one,
        // hence 1000 + 9.
        EXPECT_EQ(rows[0].fValue[31], 1009.0f);
        EXPECT_EQ(rows[0].fValue[32], 1010.0f);
        EXPECT_EQ(rows[2].fValue[31], 0.0f);  // the next record is empty
    }
    // S = 5: a full bank ends at 3328 / 5 - 1 = 664 records; the last one's
    // words 35 and 36 lie beyond the image and stay 0.
    {
        std::vector<std::uint8_t> image(16384, 0);
        // All 736 entries carry a date, so it is the space for records and not the list of dates
        // that sets the limit.
        for (int i = 0; i < 736; ++i)
            image[0x80 + 4 * i] = 0x01;
        // A marker in the very last word of the image: code that pulled an address beyond the end
        // back to the end would pick up this 9 instead of leaving 0.
        PutFloat(image.data() + 16384 - 4, 9.0f);
        std::vector<ReportRecord> rows;
        CKalvo2Reader::DecodeDayBank(image.data(), 5, rows);
        ASSERT_EQ(rows.size(), 664u);
        EXPECT_EQ(rows.back().fValue[31], 0.0f);
    }
    const auto a = DayImage(26, 1, false), b = DayImage(26, 1, true), c = DayImage(26, 1, false);
    // Only b carries the mark, so the answer is the index at which b stands: 2 here and 0 in the
    // second array.
    const std::uint8_t* images[4] = {a.data(), c.data(), b.data(), c.data()};
    EXPECT_EQ(CKalvo2Reader::CurrentDayBank(images), 2);
    const std::uint8_t* none[4] = {b.data(), a.data(), a.data(), a.data()};
    EXPECT_EQ(CKalvo2Reader::CurrentDayBank(none), 0);
}

TEST(Kalvo2BankImages, HourBankDecodingSkipsEmptyRecordsAndKeepsToTheBank)
{
    const int S = 20;
    std::vector<std::uint8_t> image(32768, 0);
    // Record 2 and the others not named here stay zero and must be skipped. 32768 bytes hold 409
    // whole records of 80 bytes, and the last of them is left out, as in the pointer test.
    for (int i : {0, 1, 3, 407, 408}) {  // 408 is the unused last slot of S = 20
        std::uint8_t* r = image.data() + 4 * S * i;
        r[0] = 0x05;
        r[1] = 0x10;
        r[2] = 0x03;
        r[3] = 0x24;
        PutFloat(r + 16, static_cast<float>(i));
    }
    std::vector<ReportRecord> rows;
    // The upper limit is far beyond the bank, so the decoder itself must stop at its end.
    CKalvo2Reader::DecodeHourBank(image.data(), S, 0, 1 << 30, rows);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].fValue[0], 3.0f);
    EXPECT_EQ(rows[3].fValue[0], 407.0f);
    EXPECT_EQ(rows[0].byHour, 6);
    rows.clear();
    // The limits take in the first index and leave out the last: from 1 up to 3 only record 1 is
    // left, since 2 is empty and 3 is outside.
    CKalvo2Reader::DecodeHourBank(image.data(), S, 1, 3, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fValue[0], 1.0f);
}

TEST(Kalvo2Rows, SortNewestFirstByDateAndTime)
{
    std::vector<ReportRecord> rows(4);
    for (auto& r : rows)
        r.Clear();
    // The value v serves as a tag that shows where each row went. The dates are picked so that
    // year 99 must come last because of its century, and hour 24 must come before hour 5 of the
    // same day.
    auto set = [](ReportRecord& r, int c, int y, int m, int d, int h, float v) {
        r.byCentury = static_cast<std::uint8_t>(c);
        r.byYear = static_cast<std::uint8_t>(y);
        r.byMonth = static_cast<std::uint8_t>(m);
        r.byDay = static_cast<std::uint8_t>(d);
        r.byHour = static_cast<std::uint8_t>(h);
        r.fValue[0] = v;
    };
    set(rows[0], 20, 24, 3, 1, 5, 1);
    set(rows[1], 19, 99, 12, 31, 24, 2);
    set(rows[2], 20, 24, 3, 1, 24, 3);
    set(rows[3], 20, 24, 2, 29, 1, 4);
    CKalvo2Reader::SortNewestFirst(rows);
    std::vector<float> order;
    for (auto& r : rows)
        order.push_back(r.fValue[0]);
    EXPECT_EQ(order, (std::vector<float>{3, 1, 4, 2}));
}

// --- Archive volumes.

struct Circuits {
    float T[5], P[5], M[5];
};

// A record of 21 words laid out for the codes 2032-2038 or for 2027.
std::vector<std::uint8_t> VolumeRecord(const Circuits& c, bool code2027)
{
    std::vector<std::uint8_t> r(4 * 21, 0);
    for (int w = 4; w < 21; ++w)
        PutFloat(r.data() + 4 * w, 999.0f);  // nothing the rules should pick up
    if (code2027) {
        // The 2027 layout has no circuit 0. Temperatures are words 5 to 8, masses words 15 to 18,
        // and there are just two pressures: word 11 for circuit 1 and word 12 for circuits 2 to 4.
        for (int i = 1; i <= 4; ++i) {
            PutFloat(r.data() + 4 * (4 + i), c.T[i]);
            PutFloat(r.data() + 4 * (14 + i), c.M[i]);
        }
        PutFloat(r.data() + 4 * 11, c.P[1]);
        PutFloat(r.data() + 4 * 12, c.P[2]);
    } else {
        // In the other layout each quantity has five words in a row, from words 4, 10 and 16, so
        // the last mass is word 20, the end of the record.
        for (int i = 0; i < 5; ++i) {
            PutFloat(r.data() + 4 * (4 + i), c.T[i]);
            PutFloat(r.data() + 4 * (10 + i), c.P[i]);
            PutFloat(r.data() + 4 * (16 + i), c.M[i]);
        }
    }
    return r;
}

TEST(Kalvo2Volumes, RulesPerDeviceTypeWithTheFlagSetAndClear)
{
    // P2 = P3 = P4 so that the 2027 layout (one pressure for circuits 2-4)
    // gives the same figures.
    const Circuits c{{70, 60, 45.5f, 20, 5}, {0.6f, 0.55f, 0.3f, 0.3f, 0.3f}, {12.5f, 10.25f, 3.125f, 2.75f, 1.5f}};
    // The volume of mass m at the temperature and pressure of circuit i; the mass may come from
    // another circuit.
    auto V = [&](float m, int i) { return WaterVolume(m, c.T[i], c.P[i]); };
    // Rounds a partial result to float and widens it again. The results are compared exactly
    // below, so the expected figures must round at the same points as the reader does.
    auto F = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    // With the flag set, the masses of circuits 4, 3 and 2 are added first and turned into one
    // volume at the conditions of circuit 1. With it clear, each mass is converted at its own
    // circuit's conditions and the volumes are added.
    const float setSum = static_cast<float>(V(static_cast<float>(double(c.M[4]) + c.M[3] + c.M[2]), 1));
    const float clearSum = static_cast<float>(V(c.M[4], 4) + F(V(c.M[3], 3)) + F(V(c.M[2], 2)));
    // Types 2033 and 2034 have fewer circuits: 2033 counts mass 4 as 0, and 2034 counts masses 4
    // and 3 as 0.
    const float clear2033 = static_cast<float>(V(0, 4) + F(V(c.M[3], 3)) + F(V(c.M[2], 2)));
    const float set2034 = static_cast<float>(V(c.M[2], 1));
    const float clear2034 = static_cast<float>(V(0, 4) + F(V(0, 3)) + F(V(c.M[2], 2)));
    // Type 2035 gives the volume of circuit 2 less that of circuit 3 whatever the flag. For 2036
    // the flag chooses between the difference of circuits 0 and 1 and the two volumes side by side
    // in fValue[39] and fValue[40].
    const float diff2035 = static_cast<float>(F(V(c.M[2], 2)) - V(c.M[3], 3));
    const float diff2036 = static_cast<float>(F(V(c.M[0], 0)) - V(c.M[1], 1));

    struct Case {
        int type;
        bool flag;
        float r1, r2;
    } cases[] = {
        {2027, true, setSum, 0},           {2027, false, clearSum, 0},
        {2032, true, setSum, 0},           {2032, false, clearSum, 0},
        {2033, true, static_cast<float>(V(static_cast<float>(double(0) + c.M[3] + c.M[2]), 1)), 0},
        {2033, false, clear2033, 0},       {2034, true, set2034, 0},
        {2034, false, clear2034, 0},       {2035, true, diff2035, 0},
        {2035, false, diff2035, 0},        {2036, true, diff2036, 0},
        {2036, false, static_cast<float>(V(c.M[0], 0)), static_cast<float>(V(c.M[1], 1))},
        {2037, true, 0, 0},                {2038, false, 0, 0},
        {2000, true, 0, 0},                {2500, false, 0, 0},
    };
    for (const Case& k : cases) {
        const auto record = VolumeRecord(c, k.type == 2027);
        ReportRecord row;
        row.Clear();
        row.fValue[39] = 77;  // whatever the record copy left there
        row.fValue[40] = 88;
        // Both result fields start non-zero, so an expected 0 also proves that the call clears
        // what the type does not use.
        CKalvo2Reader::ArchiveVolumes(record.data(), 21, k.flag, row, k.type);
        EXPECT_EQ(row.fValue[39], k.r1) << k.type << " flag " << k.flag;
        EXPECT_EQ(row.fValue[40], k.r2) << k.type << " flag " << k.flag;
    }
    // Sanity of the figures themselves: about a cubic metre per tonne.
    EXPECT_NEAR(clearSum, 3.125 * 1.0099 + 2.75 * 1.0017 + 1.5 * 0.99996, 0.01);
}

TEST(Kalvo2Volumes, MassZeroGivesZeroAndSizesTheRulesNeed)
{
    const Circuits c{{70, 60, 45, 20, 5}, {0.6f, 0.5f, 0.3f, 0.3f, 0.3f}, {0, 0, 0, 0, 0}};
    const auto record = VolumeRecord(c, false);
    ReportRecord row;
    row.Clear();
    CKalvo2Reader::ArchiveVolumes(record.data(), 21, false, row, 2032);
    EXPECT_EQ(row.fValue[39], 0.0f);
    // The size needed reaches just past the highest word a rule reads: mass word 20 gives 21, and
    // word 18 of the 2027 layout gives 19. Types without a volume rule need 5.
    EXPECT_EQ(CKalvo2Reader::VolumeRecordWords(2032), 21);
    EXPECT_EQ(CKalvo2Reader::VolumeRecordWords(2038), 21);
    EXPECT_EQ(CKalvo2Reader::VolumeRecordWords(2027), 19);
    EXPECT_EQ(CKalvo2Reader::VolumeRecordWords(2000), 5);
    EXPECT_EQ(CKalvo2Reader::VolumeRecordWords(2500), 5);
}

TEST(Kalvo2Serial, ThousandsFromTheStationLastDigitsFromTheMeter)
{
    struct Case {
        std::uint16_t word;
        std::int32_t id;
        const char* serial;
    } cases[] = {{981, 17000, "017981"}, {981, 17555, "017981"}, {1000, 17555, "017000"},
                 {1023, 5, "000023"},    {1024 + 7, 123456, "123007"}, {0xFFFF, 2000000, "2000023"}};
    for (const Case& c : cases)
        EXPECT_EQ(CKalvo2Reader::SerialFromWord(c.word, c.id), c.serial) << c.word << " " << c.id;
}

}  // namespace
