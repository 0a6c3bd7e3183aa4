#pragma once
// The Кальво-1 memory image: the upper 32 KiB of the meter's memory
// (offset = meter address - 0x8000), and what is decoded from it: the day
// table, the day and hour archives and the totals. Pure functions on the
// image bytes; the reader downloads the image and hands the results over.
//
// Layout (little-endian, dates in packed BCD):
//   0   word   non-zero in a downloaded image
//   2   word   model: 0x100 (250 day records of 48 bytes at 0x400, totals 3
//              and 4), 0x200 (hour records of 16 bytes, 46 days), others
//              (384 day records of 32 bytes at 0x300, 12-byte hour records,
//              62 days)
//   4   word   meter address of the newest day record
//   6,7 bytes  scale exponents e1, e2
//   32  16     device name, DOS Cyrillic text
//   96  3 x int32 totals 0-2; 816, 820: totals 3, 4 (model 0x100)
//   128 3      installation date (day, month, year); 131: the current date
//   134 word   N, days recorded; the newest day is number N - 1
//   136 byte   1 when the image came through the portable device (set by
//              the reader)
//   0x3300     hour ring, 24 records per day slot

#include <cstdint>

#include "reading/Records.h"

// One day of the day table: its day number and its date.
struct Kalvo1DayDate {
    std::int32_t nDayNumber;
    std::uint8_t bDay;      // 0 when the day record holds no valid date
    std::uint8_t bMonth;
    std::uint8_t bYear;     // two-digit
    std::uint8_t bCentury;
};

class CKalvo1Image {
public:
    static constexpr int kSize = 32768;
    static constexpr int kNameOffset = 32;
    static constexpr int kNameLength = 16;
    static constexpr int kInstallDateOffset = 128;
    static constexpr int kCurrentDateOffset = 131;
    static constexpr int kDayCountOffset = 134;
    static constexpr int kUpdMarkOffset = 136;
    static constexpr int kMaxDays = 384;
    static constexpr int kHourRingOffset = 0x3300;

    explicit CKalvo1Image(const std::uint8_t* image) : m_p(image) {}

    std::uint16_t Word(int offset) const;
    std::int16_t Int16(int offset) const;
    std::int32_t Int32(int offset) const;
    std::uint32_t Uint32(int offset) const;
    std::uint8_t Byte(int offset) const { return m_p[offset]; }

    int Model() const { return Word(2); }
    // Day ring: records, record size and offset of record 0.
    int DayRingSize() const { return Model() == 0x100 ? 250 : 384; }
    int DayRecordSize() const { return Model() == 0x100 ? 48 : 32; }
    int DayRingOffset() const { return Model() == 0x100 ? 0x400 : 0x300; }
    // Hour ring: days it holds and record size.
    int HourDays() const { return Model() == 0x200 ? 46 : 62; }
    int HourRecordSize() const { return Model() == 0x200 ? 16 : 12; }

    // 10^-e1, 10^-e2, 0.01 x 10^-e1 and 0.01 x 10^-e2 (repeated x 0.1).
    double K1() const;
    double K2() const;
    double D1() const;
    double D2() const;

    // The year of the meter's current date (offset 133), four digits.
    int CurrentYear() const;

    // The day ring slots from the newest record backwards, every slot once.
    int DaySlots(int* slots) const;
    // Day rows, newest first, into `rows` (room for kMaxDays); the count.
    int DecodeDays(ReportRecord* rows) const;
    // The day table, oldest day at index 0 and the newest at count - 1;
    // the count of entries (N, at most the ring size).
    int BuildDayTable(Kalvo1DayDate* table) const;
    // Hour rows of the newest days of the table, oldest first; the count
    // (at most 62 x 24).
    int DecodeHours(const Kalvo1DayDate* table, int count, ReportRecord* rows) const;
    // The totals row, dated by the meter's current date.
    ReportRecord TotalsRow() const;
    // A day record (at image offset `offset`) as a row; false when its date
    // is empty or not a valid date.
    bool DayRow(int offset, ReportRecord& row) const;

    // A packed BCD byte as day 1-31 / month 1-12 / year 0-99; -1 when the
    // byte is no BCD number of that range.
    static int BcdDay(std::uint8_t b);
    static int BcdMonth(std::uint8_t b);
    static int BcdYear(std::uint8_t b);

private:
    // The first year of the meter's two-digit clock (90-99 are 1990-1999).
    static constexpr int kFirstYear = 1990;
    // Going back in time: the year of a date (day, month) of a record older
    // than the date (newerDay, newerMonth) of year `year`. A later date of
    // the year lies in the year before only when that is a step back of
    // less than half a year; else the clock was set back and the year stays.
    static int YearBefore(int year, int day, int month, int newerDay, int newerMonth);

    const std::uint8_t* m_p;
};
