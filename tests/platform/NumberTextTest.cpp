// Leading numbers of texts: what request building reads from a cell, and
// what the other readers of numbers take differently.

#include "platform/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

TEST(NumberText, LeadingInt)
{
    // Leading blanks and one sign are skipped, then digits are read up to the first other
    // character: "12.9" gives 12 and "0x10" gives 0. Values outside 32 bits stop at the nearest
    // limit. The lowest limit is written as a difference because 2147483648 alone does not fit an
    // int.
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"", 0},           {"abc", 0},        {"12", 12},           {"  12x", 12},
        {"\t-7", -7},      {"+4", 4},         {"+-4", 0},           {"- 4", 0},
        {"0x10", 0},       {"007", 7},        {"12.9", 12},         {"2147483647", 2147483647},
        {"2147483648", 2147483647},           {"-2147483648", -2147483647 - 1},
        {"99999999999999999999", 2147483647}, {"-99999999999999999999", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::LeadingInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberText, LeadingDoubleIsDecimalOnly)
{
    // An exponent counts only when digits follow it, so "1e+" is 1. A comma ends the number, so
    // "1,5" is 1.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"", 0.0},     {"x", 0.0},     {"7.5", 7.5},   {" -2.5e1x", -25.0}, {".5", 0.5}, {"5.", 5.0},
        {"1e", 1.0},   {"1e+", 1.0},   {"+3", 3.0},    {"inf", 0.0},        {"nan", 0.0}, {"0x10", 0.0},
        {".", 0.0},    {"-", 0.0},     {"1,5", 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(plat::LeadingDouble(c.text), c.value) << '"' << c.text << '"';
}

// The profile functions' integer and the numeric edit's number keep rules of
// their own; the fixed-point text pads as printf does.
TEST(NumberText, ProfileIntNumericEditAndFixedText)
{
    const struct {
        const char* text;
        std::int32_t value;
    } ints[] = {
        {"25", 25}, {"-42abc", -42}, {"", 0}, {"+5", 0}, {" 5", 0},
        {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
    };
    // Unlike LeadingInt, this one takes neither a plus sign nor a leading blank: both give 0.
    for (const auto& c : ints)
        EXPECT_EQ(plat::LeadingIntMinusOnly(c.text), c.value) << '"' << c.text << '"';

    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(plat::LeadingDoubleOrInfNan("0030."), 30.0);
    EXPECT_EQ(plat::LeadingDoubleOrInfNan(" +2.5x"), 2.5);
    EXPECT_EQ(plat::LeadingDoubleOrInfNan("abc"), 0.0);
    EXPECT_EQ(plat::LeadingDoubleOrInfNan("0x10"), 0.0);
    // Here the words for infinity and NaN count as numbers, whereas LeadingDouble gives 0 for
    // them.
    EXPECT_EQ(plat::LeadingDoubleOrInfNan("inf"), inf);
    EXPECT_EQ(plat::LeadingDoubleOrInfNan("\t-Infinity"), -inf);
    EXPECT_TRUE(std::isnan(plat::LeadingDoubleOrInfNan("nan")));

    EXPECT_EQ(plat::FormatFixed(30, 4, 0, true), "0030");
    // The width counts the sign and the point: -1.50 has five characters, so one zero goes in
    // after the sign to make six.
    EXPECT_EQ(plat::FormatFixed(-1.5, 6, 2, true), "-01.50");
    EXPECT_EQ(plat::FormatFixed(2.5, 6, 1, false), "   2.5");
    // The width is a minimum, so a longer number is not cut.
    EXPECT_EQ(plat::FormatFixed(1234.5, 3, 1, false), "1234.5");
    // 29 / 24 is 1.2083..., rounded to two places, not truncated.
    EXPECT_EQ(plat::FormatFixed(29.0 / 24, 3, 2, false), "1.21");
}

}  // namespace
