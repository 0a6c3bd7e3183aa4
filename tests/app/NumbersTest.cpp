// Leading numbers of cell texts: what request building reads from a cell.

#include "app/Numbers.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Runs tables of cell texts through app::LeadingInt and app::LeadingDouble: a text with no leading
// number gives zero, and whatever follows the number is ignored.
TEST(NumbersTest, LeadingInt)
{
    // 2147483648 is one above the 32-bit maximum and has to stop at 2147483647 instead of
    // wrapping. The minimum is spelled -2147483647 - 1 because the literal 2147483648 does not fit
    // in int.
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
        EXPECT_EQ(app::LeadingInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumbersTest, LeadingDoubleIsDecimalOnly)
{
    // An exponent counts only when digits follow it: "1e+" stops at 1, while " -2.5e1x" gives -2.5
    // * 10 = -25.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"", 0.0},     {"x", 0.0},     {"7.5", 7.5},   {" -2.5e1x", -25.0}, {".5", 0.5}, {"5.", 5.0},
        {"1e", 1.0},   {"1e+", 1.0},   {"+3", 3.0},    {"inf", 0.0},        {"nan", 0.0}, {"0x10", 0.0},
        {".", 0.0},    {"-", 0.0},     {"1,5", 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(app::LeadingDouble(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
