// The report column masks as decimal texts: every one of the 32 columns
// survives the text, whichever way an earlier program wrote it.

#include "report/ColumnMask.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ColumnMask, TextsReadAsTheir32Bits)
{
    struct Case {
        const char* text;
        std::uint32_t mask;
    };
    const Case cases[] = {
        {"0", 0},
        {"7", 7},
        {"2147483647", 0x7FFFFFFFu},
        // Column 32 written as an unsigned number and as a signed one.
        {"4294967295", 0xFFFFFFFFu},
        {"-1", 0xFFFFFFFFu},
        {"2147483648", 0x80000000u},
        {"-2147483648", 0x80000000u},
        {"3221225473", 0xC0000001u},
        {"-1073741823", 0xC0000001u},
        // The cell rules: blanks and a sign before the digits, text after them.
        {" 6", 6},
        {"+6", 6},
        {"\t-1", 0xFFFFFFFFu},
        {"12.7", 12},
        {"6 columns", 6},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        // Beyond both ranges: held at their ends.
        {"4294967296", 0xFFFFFFFFu},
        {"99999999999999999999999", 0xFFFFFFFFu},
        {"-2147483649", 0x80000000u},
        {"-99999999999999999999999", 0x80000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColumnMaskOf(c.text), c.mask) << '"' << c.text << '"';
}

TEST(ColumnMask, MasksAreWrittenAsSignedNumbersAndReadBackBitForBit)
{
    struct Case {
        std::uint32_t mask;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {0x7FFFFFFFu, "2147483647"},
        {0x80000000u, "-2147483648"},
        {0xFFFFFFFFu, "-1"},
        {0x80000006u, "-2147483642"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColumnMaskText(c.mask), c.text) << c.mask;
        EXPECT_EQ(ColumnMaskOf(ColumnMaskText(c.mask)), c.mask) << c.mask;
    }
    for (int bit = 0; bit < 32; ++bit) {
        const std::uint32_t mask = std::uint32_t{1} << bit;
        EXPECT_EQ(ColumnMaskOf(ColumnMaskText(mask)), mask) << bit;
        EXPECT_EQ(ColumnMaskOf(ColumnMaskText(~mask)), ~mask) << bit;
    }
}

}  // namespace
