/*
 * Turns column masks into decimal text and back by bit pattern, so ColumnMaskOf recovers exactly
 * the mask that ColumnMaskText wrote.
 */
#include "report/ColumnMask.h"

#include <cstdint>

std::uint32_t ColumnMaskOf(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Beyond these the digits only say "more than 32 bits".
    constexpr std::uint64_t kMaxUnsigned = 0xFFFFFFFFu;
    constexpr std::uint64_t kMaxNegative = 0x80000000u;
    const std::uint64_t limit = negative ? kMaxNegative : kMaxUnsigned;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Clamping after each digit keeps value * 10 + 9 well inside 64 bits, so even a very long
        // run of digits cannot wrap round.
        if (value > limit)
            value = limit;
    }
    // A negative number is its two's complement pattern.
    return static_cast<std::uint32_t>(negative ? (~value + 1) : value);
}

std::string ColumnMaskText(std::uint32_t mask)
{
    // With bit 31 set the text is negative: 0x80000000 gives "-2147483648", which the negative
    // limit in ColumnMaskOf just admits.
    return std::to_string(static_cast<std::int32_t>(mask));
}
