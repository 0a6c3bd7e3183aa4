// Number, text and date-time rules of the driver's parsers.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "ork714/DateTime.h"
#include "ork714/DriverError.h"

using namespace Ork714;

namespace {

TEST(Ork714Numbers, IntegersAreStrict)
{
    // The whole text has to be a decimal number. A minus sign and a leading zero are accepted, so
    // "04" reads as 4.
    EXPECT_EQ(ParseInt("0"), 0);
    EXPECT_EQ(ParseInt("65532"), 65532);
    EXPECT_EQ(ParseInt("-7"), -7);
    EXPECT_EQ(ParseInt("04"), 4);
    // Reading does not stop at the first bad character: "1x" and "1.5" raise instead of giving 1,
    // and a leading blank is refused too. The last text has only digits but exceeds a 32-bit int,
    // so overflow raises rather than wraps or clamps.
    for (const char* bad : {"", "x", "1x", " 1", "1.5", "99999999999"})
        EXPECT_THROW(ParseInt(bad), DriverError) << bad;
}

TEST(Ork714Numbers, ValuesReadWithFullStopInAnyLocale)
{
    // A locale with a decimal comma, when the machine has one, must not
    // change how the device's texts read.
    const char* locales[] = {"ru_RU.UTF-8", "de_DE.UTF-8", "C"};
    for (const char* name : locales) {
        // setlocale returns null for a locale that is not installed, and that name is skipped. "C"
        // exists everywhere, so the checks run at least once.
        if (!std::setlocale(LC_ALL, name))
            continue;
        EXPECT_FLOAT_EQ(ParseValue("12.5"), 12.5f) << name;
        EXPECT_FLOAT_EQ(ParseValue(" -0.25 "), -0.25f) << name;
        EXPECT_FLOAT_EQ(ParseValue("1e3"), 1000.0f) << name;
        EXPECT_FLOAT_EQ(ParseValue("-1"), -1.0f) << name;
        // Unreadable text gives -1 without raising, the same result as the valid text "-1" above,
        // so a caller cannot tell the two apart. "12,5" is unreadable even under a decimal-comma
        // locale and does not become 12.
        for (const char* bad : {"", "abc", "12,5", "1.2.3", "nan", "inf"})
            EXPECT_FLOAT_EQ(ParseValue(bad), -1.0f) << name << " " << bad;
    }
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_ALL, "C");
}

TEST(Ork714Numbers, PositionsBeyondTheTextRaise)
{
    EXPECT_EQ(CharAt("ab", 1), 'b');
    // Positions count from 0, so 2 is one past the last letter and raises instead of giving the
    // terminator.
    EXPECT_THROW(CharAt("ab", 2), DriverError);
    EXPECT_EQ(FindChar("a\tb", '\t', 0), 1u);
    // The search starts after the only tab, at position 1. A character that is not found raises,
    // so callers have no "not found" value to test for.
    EXPECT_THROW(FindChar("a\tb", '\t', 2), DriverError);
    EXPECT_THROW(FindChar("a", '\t', 5), DriverError);
}

TEST(Ork714Texts, SystemTextsAreCp1251)
{
    EXPECT_EQ(Cp("Ok"), "Ok");
    EXPECT_EQ(Cp("Ая"), "\xC0\xFF");
    EXPECT_EQ(Cp("Ёё№"), "\xA8\xB8\xB9");
    // The euro sign becomes a question mark here, whereas plat::Cp gives it the byte 0x88; the two
    // converters are not interchangeable.
    EXPECT_EQ(Cp("€"), "?");
}

TEST(Ork714DateTime, SplitTable)
{
    // A value counts days from 1899-12-30, and its fraction is the time of day: 36526.75 is
    // 2000-01-01 plus three quarters of a day, 18:00.
    struct Case {
        double value;
        DateTimeParts parts;
    } cases[] = {
        {0.0, {1899, 12, 30, 0, 0, 0}},
        {36526.0, {2000, 1, 1, 0, 0, 0}},
        {36526.75, {2000, 1, 1, 18, 0, 0}},
        {MakeDateTime(2004, 2, 29, 23, 59, 59), {2004, 2, 29, 23, 59, 59}},
        // 14:56:59.9996 rounds to 14:57:00.000 before the seconds are cut.
        {38000.0 + (14 * 3600 + 56 * 60 + 59.9996) / 86400.0, {2004, 1, 14, 14, 57, 0}},
        // 0.6227 days is 14:56:41.28: the fraction of a second is dropped.
        {38000.6227, {2004, 1, 14, 14, 56, 41}},
    };
    for (const Case& c : cases) {
        const DateTimeParts p = SplitDateTime(c.value);
        EXPECT_EQ(p.year, c.parts.year) << c.value;
        EXPECT_EQ(p.month, c.parts.month) << c.value;
        EXPECT_EQ(p.day, c.parts.day) << c.value;
        EXPECT_EQ(p.hour, c.parts.hour) << c.value;
        EXPECT_EQ(p.minute, c.parts.minute) << c.value;
        EXPECT_EQ(p.second, c.parts.second) << c.value;
    }
}

TEST(Ork714DateTime, EveryWholeSecondOfADaySurvivesTheRoundTrip)
{
    // Truncating value * 86400 loses a second on many of these.
    int truncationWouldFail = 0;
    for (int s = 0; s < 86400; ++s) {
        const double v = MakeDateTime(2010, 6, 1, s / 3600, s / 60 % 60, s % 60);
        const DateTimeParts p = SplitDateTime(v);
        ASSERT_EQ(p.hour * 3600 + p.minute * 60 + p.second, s);
        const double frac = v - std::floor(v);
        // Counts the seconds whose stored fraction lies slightly under s / 86400, where plain
        // truncation gives s - 1. The final check needs at least one, or the loop would not show
        // that rounding matters.
        if (static_cast<int>(frac * 86400.0) != s)
            ++truncationWouldFail;
    }
    EXPECT_GT(truncationWouldFail, 0);
}

TEST(Ork714DateTime, StampFromValue)
{
    SDateTime zero;
    FillDateTime(zero, 0.0);
    // The century is the year divided by 100, not the ordinal century: 1899 splits into 18 and 99,
    // and 2004 into 20 and 4.
    EXPECT_EQ(zero.century, 18);
    EXPECT_EQ(zero.year_short, 99);
    EXPECT_EQ(zero.year, 1899);
    EXPECT_EQ(zero.month, 12);
    EXPECT_EQ(zero.day, 30);
    EXPECT_EQ(zero.hour + zero.minute + zero.second, 0);

    SDateTime t;
    FillDateTime(t, MakeDateTime(2004, 3, 5, 6, 7, 8));
    EXPECT_EQ(t.century, 20);
    EXPECT_EQ(t.year_short, 4);
    EXPECT_EQ(t.year, 2004);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 5);
    EXPECT_EQ(t.hour, 6);
    EXPECT_EQ(t.minute, 7);
    EXPECT_EQ(t.second, 8);
}

TEST(Ork714DateTime, ImpossibleMomentsRaise)
{
    EXPECT_THROW(MakeDateTime(2003, 2, 29, 0, 0, 0), DriverError);
    EXPECT_THROW(MakeDateTime(2004, 13, 1, 0, 0, 0), DriverError);
    // Hour 24 is not carried into the next day.
    EXPECT_THROW(MakeDateTime(2004, 1, 1, 24, 0, 0), DriverError);
    EXPECT_THROW(MakeDateTime(2004, 1, 1, 0, 60, 0), DriverError);
    // This is the day before day zero, so its value would be negative.
    EXPECT_THROW(MakeDateTime(1899, 12, 29, 0, 0, 0), DriverError);
    EXPECT_THROW(SplitDateTime(-0.5), DriverError);
    // NaN compares false with every number, so a range check that only asks "too small or too
    // large" would let it through.
    EXPECT_THROW(SplitDateTime(std::nan("")), DriverError);
    // Three million days from 1899 end after the year 9999.
    EXPECT_THROW(SplitDateTime(3e6), DriverError);
}

}  // namespace
