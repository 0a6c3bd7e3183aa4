/*
 * Converts between calendar moments and day-count doubles by way of whole day numbers.
 * MakeDateTime checks the parts, subtracts the zero day and adds the time as a fraction;
 * SplitDateTime goes back through whole milliseconds, and FillDateTime copies its result into a
 * stamp. Both directions share one zero day, so they have to change together.
 */
#include "ork714/DateTime.h"

#include <cmath>
#include <cstdint>

#include "ork714/DriverError.h"

namespace Ork714 {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// Days from 1 March of year 0 in the proleptic Gregorian calendar, and back.
std::int64_t DaysFromCivil(int y, int m, int d)
{
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps the month formula free of leap years.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = static_cast<int>(y - era * 400);
    // Days since 1 March: 1 April gives (153 + 2) / 5 = 31, and 29 February gives 337 + 28 = 365.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d)
{
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = static_cast<int>(z - era * 146097);
    // Takes the leap days out before dividing; the last day of an era, 146096, gives 145999 / 365
    // = 399 and not 400.
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe + era * 400) + (m <= 2);
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

const std::int64_t kZeroDay = DaysFromCivil(1899, 12, 30);
// The first value past the range, midnight after 31 December 9999. It needs kZeroDay to be set
// before it.
const double kLastValue = static_cast<double>(DaysFromCivil(9999, 12, 31) - kZeroDay + 1);

[[noreturn]] void BadDateTime() { throw DriverError(Cp("Неверные дата или время")); }

}  // namespace

double MakeDateTime(int year, int month, int day, int hour, int minute, int second)
{
    // The month is tested before DaysInMonth uses it as an index.
    if (year < 1899 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        BadDateTime();
    // Of the year 1899 only 30 and 31 December pass, as days 0 and 1.
    const double days = static_cast<double>(DaysFromCivil(year, month, day) - kZeroDay);
    if (days < 0)
        BadDateTime();
    return days + (hour * 3600 + minute * 60 + second) / 86400.0;
}

DateTimeParts SplitDateTime(double value)
{
    // Written as negations so that NaN, which fails every comparison, is refused before the
    // rounding.
    if (!(value >= 0.0) || !(value < kLastValue))
        BadDateTime();
    const auto ms = static_cast<std::int64_t>(std::llround(value * static_cast<double>(kMsPerDay)));
    const std::int64_t days = ms / kMsPerDay;
    const int seconds = static_cast<int>((ms % kMsPerDay) / 1000);
    DateTimeParts parts;
    CivilFromDays(kZeroDay + days, parts.year, parts.month, parts.day);
    // A value just under the limit can round up to midnight of the year 10000.
    if (parts.year > 9999)
        BadDateTime();
    parts.hour = seconds / 3600;
    parts.minute = seconds / 60 % 60;
    parts.second = seconds % 60;
    return parts;
}

void FillDateTime(SDateTime& stamp, double value)
{
    const DateTimeParts p = SplitDateTime(value);
    stamp.century = static_cast<uint16_t>(p.year / 100);
    stamp.year_short = static_cast<uint16_t>(p.year % 100);
    stamp.year = static_cast<uint16_t>(p.year);
    stamp.month = static_cast<uint16_t>(p.month);
    stamp.day = static_cast<uint16_t>(p.day);
    stamp.hour = static_cast<uint16_t>(p.hour);
    stamp.minute = static_cast<uint16_t>(p.minute);
    stamp.second = static_cast<uint16_t>(p.second);
}

}  // namespace Ork714
