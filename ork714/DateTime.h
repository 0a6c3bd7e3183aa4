#pragma once
// Date-time values of the driver: a double counting days from 30 December
// 1899 00:00, the time of day as the fraction (zero is that very moment).

#include "ork714/Ork714Api.h"

namespace Ork714 {

struct DateTimeParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The value of a calendar moment; an impossible date or time raises a
// DriverError.
double MakeDateTime(int year, int month, int day, int hour, int minute, int second);

// The calendar parts of a value, rounded to the millisecond first (so that
// 12:00:01 stored as 0.50001157... does not come out as 12:00:00) and then
// cut to whole seconds. Values before the zero moment, after the year 9999
// or not a number raise a DriverError.
DateTimeParts SplitDateTime(double value);

// Fills a stamp from a value; century and year_short are the first and last
// two digits of the four-digit year.
void FillDateTime(SDateTime& stamp, double value);

}  // namespace Ork714
