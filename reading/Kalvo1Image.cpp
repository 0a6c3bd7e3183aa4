/*
 * Turns the raw bytes of a meter's memory image into report rows for days, hours and running
 * totals. Day records carry only a day and a month, so the year is worked out by walking from the
 * newest record back, starting at the meter's own date and letting each dated record become the
 * reference for the next older one. Hour rows take their dates from the day table, so
 * BuildDayTable must run first and its table and count go to DecodeHours. DecodeDays and TotalsRow
 * need no such preparation.
 */
#include "reading/Kalvo1Image.h"

#include <algorithm>

namespace {

// Divides by ten `exponent` times: start 0.01 with exponent 2 gives 0.0001, and exponent 0 returns
// `start` unchanged.
double Scale(double start, int exponent)
{
    double v = start;
    for (int i = 0; i < exponent; ++i)
        v *= 0.1;
    return v;
}

bool IsBcd(std::uint8_t b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }

// Does not check its input: 0x27 gives 27, but 0xFF gives 165. Call IsBcd first where a wrong
// digit matters.
int Bcd(std::uint8_t b) { return 10 * (b >> 4) + (b & 0x0F); }

// Days from a fixed origin to a date of the Gregorian calendar; a day past
// its month's end counts on into the next month.
long DayNumber(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    // Counts months from March (March is 0, February 11), so the leap day falls at the end of the
    // counted year and needs no special case.
    const int dayOfYear = (153 * ((month + 9) % 12) + 2) / 5 + day - 1;
    return era * 146097L + yearOfEra * 365L + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
}

void SetDate(ReportRecord& row, int day, int month, int year)
{
    row.byDay = static_cast<std::uint8_t>(day);
    row.byMonth = static_cast<std::uint8_t>(month);
    row.byYear = static_cast<std::uint8_t>(year % 100);
    row.byCentury = static_cast<std::uint8_t>(year / 100);
}

}  // namespace

std::uint16_t CKalvo1Image::Word(int offset) const
{
    // Low byte first. There is no range check here or in the other readers, so the offset must lie
    // inside the image.
    return static_cast<std::uint16_t>(m_p[offset] | m_p[offset + 1] << 8);
}

std::int16_t CKalvo1Image::Int16(int offset) const { return static_cast<std::int16_t>(Word(offset)); }

std::uint32_t CKalvo1Image::Uint32(int offset) const
{
    // Each byte is widened to unsigned before the shift; otherwise a top byte of 0x80 or more
    // would be shifted into the sign bit of an int.
    return std::uint32_t(m_p[offset]) | std::uint32_t(m_p[offset + 1]) << 8 |
           std::uint32_t(m_p[offset + 2]) << 16 | std::uint32_t(m_p[offset + 3]) << 24;
}

std::int32_t CKalvo1Image::Int32(int offset) const { return static_cast<std::int32_t>(Uint32(offset)); }

double CKalvo1Image::K1() const { return Scale(1.0, m_p[6]); }
double CKalvo1Image::K2() const { return Scale(1.0, m_p[7]); }
double CKalvo1Image::D1() const { return Scale(0.01, m_p[6]); }
double CKalvo1Image::D2() const { return Scale(0.01, m_p[7]); }

// -1 for a byte that is not BCD or is out of range: 0x31 gives 31, while 0x00, 0x1A and 0x32 give
// -1.
int CKalvo1Image::BcdDay(std::uint8_t b)
{
    const int v = IsBcd(b) ? Bcd(b) : -1;
    return v >= 1 && v <= 31 ? v : -1;
}

int CKalvo1Image::BcdMonth(std::uint8_t b)
{
    const int v = IsBcd(b) ? Bcd(b) : -1;
    return v >= 1 && v <= 12 ? v : -1;
}

int CKalvo1Image::BcdYear(std::uint8_t b) { return IsBcd(b) ? Bcd(b) : -1; }

int CKalvo1Image::CurrentYear() const
{
    // A year byte that is no BCD number is read digit by digit all the same:
    // the meter's own clock, nothing better is known.
    const int y = Bcd(m_p[kCurrentDateOffset + 2]);
    return y < 90 ? 2000 + y : 1900 + y;
}

int CKalvo1Image::YearBefore(int year, int day, int month, int newerDay, int newerMonth)
{
    // An equal date keeps the year, so two records of the same day do not push the walk back a
    // year.
    if (month < newerMonth || (month == newerMonth && day <= newerDay))
        return year;
    // A date later in the year than the newer one is either a step back into
    // the year before (over New Year, or across a gap) or, after the meter's
    // clock was set back, a step forward in the same year: the nearer of the
    // two readings holds, so the year before only for a step back of less
    // than half a year.
    const long newer = DayNumber(year, newerMonth, newerDay);
    // Newer 5 January 2024, record 28 December: back is 8 days, forward 358, so 2023. Newer 10 May
    // 2024, record 20 May: back is 356, forward 10, so the year stays 2024.
    const long back = newer - DayNumber(year - 1, month, day);
    const long forward = DayNumber(year, month, day) - newer;
    return back < forward ? year - 1 : year;
}

// Lists the ring's slots from newest to oldest, starting at the one word 4 points to. With 32-byte
// records 0x8340 gives slot 2, then 1, 0, ring - 1 and so on. `slots` needs room for DayRingSize()
// entries.
int CKalvo1Image::DaySlots(int* slots) const
{
    const std::uint32_t w = Word(4);
    const int ring = DayRingSize();
    const std::uint32_t newest =
        Model() == 0x100 ? (w - 0x8400u) / 48u : (w - 0x8300u) >> 5;
    // Adding ring - k instead of subtracting k keeps the unsigned sum from dropping below zero,
    // and the modulo keeps even a pointer below the ring's base within the ring.
    for (int k = 0; k < ring; ++k)
        slots[k] = static_cast<int>((newest + static_cast<std::uint32_t>(ring - k)) % static_cast<std::uint32_t>(ring));
    return ring;
}

// Decodes one record except for its year, which the caller must add. On an invalid date the row is
// left cleared and false is returned.
bool CKalvo1Image::DayRow(int offset, ReportRecord& row) const
{
    const bool big = DayRecordSize() == 48;
    const int day = BcdDay(m_p[offset + (big ? 39 : 23)]);
    const int month = BcdMonth(m_p[offset + (big ? 38 : 22)]);
    row.Clear();
    if (day < 0 || month < 0)
        return false;
    row.byDay = static_cast<std::uint8_t>(day);
    row.byMonth = static_cast<std::uint8_t>(month);
    const double d1 = D1(), d2 = D2();
    const int w = Int16(offset + (big ? 36 : 20));
    // A zero divisor gives 0 instead of infinity or NaN.
    auto perW = [&](int at) { return w == 0 ? 0.0 : Int32(offset + at) * 0.01 / w; };
    row.fValue[0] = static_cast<float>(Int32(offset + 0) * d2);
    row.fValue[1] = static_cast<float>(Int32(offset + 4) * d1);
    row.fValue[2] = static_cast<float>(Int32(offset + 8) * d1);
    row.fValue[3] = static_cast<float>(perW(12));
    row.fValue[4] = static_cast<float>(perW(16));
    if (big) {
        row.fValue[5] = static_cast<float>(Int32(offset + 20) * d2);
        row.fValue[6] = static_cast<float>(Int32(offset + 24) * d1);
        row.fValue[7] = static_cast<float>(perW(28));
    }
    // Minutes of operation in the day: 1440 less the minutes without.
    const int t = std::clamp(1440 - Int16(offset + (big ? 40 : 24)), 0, 1440);
    row.byHour = static_cast<std::uint8_t>(t / 60);
    row.byMinute = static_cast<std::uint8_t>(t % 60);
    return true;
}

// Rows come out newest first. `rows` needs room for the whole ring, and only the returned count of
// rows is valid: a skipped record's row is reused by the next one.
int CKalvo1Image::DecodeDays(ReportRecord* rows) const
{
    int slots[kMaxDays];
    const int ring = DaySlots(slots);
    int year = CurrentYear();
    // The newest record is compared with the meter's date at the download.
    int newerDay = BcdDay(m_p[kCurrentDateOffset]);
    int newerMonth = BcdMonth(m_p[kCurrentDateOffset + 1]);
    if (newerDay < 0 || newerMonth < 0)
        newerDay = 31, newerMonth = 12;
    int count = 0;
    for (int k = 0; k < ring; ++k) {
        ReportRecord& row = rows[count];
        if (!DayRow(DayRingOffset() + DayRecordSize() * slots[k], row))
            continue;
        year = YearBefore(year, row.byDay, row.byMonth, newerDay, newerMonth);
        if (year < kFirstYear)
            break;  // garbled dates: this record and all older ones lie before the clock's years
        newerDay = row.byDay;
        newerMonth = row.byMonth;
        SetDate(row, row.byDay, row.byMonth, year);
        ++count;
    }
    return count;
}

// Fills the table oldest first but walks it from the end, since years are found from newest to
// oldest. With a day count of 100 and a ring of 60, say, table[0] is day 40 in slot 40 and
// table[59] is day 99 in slot 39.
int CKalvo1Image::BuildDayTable(Kalvo1DayDate* table) const
{
    std::fill(table, table + kMaxDays, Kalvo1DayDate{});
    const int n = Word(kDayCountOffset);
    const int ring = DayRingSize();
    const int count = std::min(n, ring);
    int year = CurrentYear();
    int newerDay = BcdDay(m_p[kCurrentDateOffset]);
    int newerMonth = BcdMonth(m_p[kCurrentDateOffset + 1]);
    if (newerDay < 0 || newerMonth < 0)
        newerDay = 31, newerMonth = 12;
    const bool big = DayRecordSize() == 48;
    for (int j = count - 1; j >= 0; --j) {
        Kalvo1DayDate& e = table[j];
        // Set before the date checks, so undated entries keep their day number too.
        e.nDayNumber = n - count + j;
        const int offset = DayRingOffset() + DayRecordSize() * (e.nDayNumber % ring);
        const int day = BcdDay(m_p[offset + (big ? 39 : 23)]);
        const int month = BcdMonth(m_p[offset + (big ? 38 : 22)]);
        if (day < 0 || month < 0 || year < kFirstYear)
            continue;  // a day without a valid date dates no hours
        year = YearBefore(year, day, month, newerDay, newerMonth);
        if (year < kFirstYear)
            continue;  // before the clock's years: this day and all older ones stay undated
        newerDay = day;
        newerMonth = month;
        e.bDay = static_cast<std::uint8_t>(day);
        e.bMonth = static_cast<std::uint8_t>(month);
        e.bYear = static_cast<std::uint8_t>(year % 100);
        e.bCentury = static_cast<std::uint8_t>(year / 100);
    }
    return count;
}

int CKalvo1Image::DecodeHours(const Kalvo1DayDate* table, int count, ReportRecord* rows) const
{
    const int days = HourDays();
    const int size = HourRecordSize();
    const double k1 = K1();
    const int tested = size == 16 ? 12 : 8;
    int n = 0;
    // The hour ring holds only the last `days` days; slots of older days have been reused, so
    // those entries are passed over.
    for (int i = std::max(0, count - days); i < count; ++i) {
        const Kalvo1DayDate& e = table[i];
        if (e.bDay == 0)
            continue;
        const int slot = e.nDayNumber % days;
        for (int h = 0; h < 24; ++h) {
            // Day number 99 in a ring of 45 days, say, has slot 9, and its hour h = 5 is record 24
            // * 9 + 5 = 221.
            const int at = kHourRingOffset + (24 * slot + h) * size;
            if (Int16(at) == 0 && Int16(at + 2) == 0 && Int16(at + 4) == 0 && Int16(at + 6) == 0 &&
                m_p[at + tested] == 0 && m_p[at + tested + 2] == 0)
                continue;
            ReportRecord& row = rows[n++];
            row.Clear();
            row.fValue[0] = static_cast<float>(Int16(at) * 0.01);
            row.fValue[1] = static_cast<float>(Int16(at + 2) * 0.01);
            row.fValue[2] = static_cast<float>(Int16(at + 4) * k1);
            row.fValue[3] = static_cast<float>(Int16(at + 6) * k1);
            if (size == 16) {
                row.fValue[4] = static_cast<float>(Int16(at + 8) * 0.001);
                row.fValue[5] = static_cast<float>(Int16(at + 10) * 0.001);
            }
            // Hours are numbered 1 to 24, so the record at h = 0 becomes hour 1.
            row.byHour = static_cast<std::uint8_t>(h + 1);
            row.byDay = e.bDay;
            row.byMonth = e.bMonth;
            row.byYear = e.bYear;
            row.byCentury = e.bCentury;
        }
    }
    return n;
}

ReportRecord CKalvo1Image::TotalsRow() const
{
    ReportRecord row;
    row.Clear();
    const double k1 = K1(), k2 = K2();
    row.fValue[0] = static_cast<float>(Int32(96) * k2);
    row.fValue[1] = static_cast<float>(Int32(100) * k1);
    row.fValue[2] = static_cast<float>(Int32(104) * k1);
    if (Model() == 0x100) {
        row.fValue[3] = static_cast<float>(Int32(816) * k2);
        row.fValue[4] = static_cast<float>(Int32(820) * k1);
    }
    // The date is taken without a validity check, so a garbled clock still yields a row. The
    // century follows the same split at 90 as CurrentYear.
    row.byDay = static_cast<std::uint8_t>(Bcd(m_p[kCurrentDateOffset]));
    row.byMonth = static_cast<std::uint8_t>(Bcd(m_p[kCurrentDateOffset + 1]));
    const int year = Bcd(m_p[kCurrentDateOffset + 2]);
    row.byYear = static_cast<std::uint8_t>(year);
    row.byCentury = year < 90 ? 20 : 19;
    return row;
}
