/*
 * Converts between text and numbers without throwing: the parsers read the number at the start of
 * a text, ignore what follows it and give 0 when there is none. Both skip blanks and take one
 * optional sign before the digits.
 */
#include "app/Numbers.h"

#include <charconv>
#include <limits>

namespace app {

namespace {

std::string_view SkipBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

}  // namespace

std::int32_t LeadingInt(std::string_view text)
{
    std::string_view s = SkipBlanks(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
    constexpr long long kMin = std::numeric_limits<std::int32_t>::min();
    long long value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            break;
        // Growth stops past 2147483648, so long long cannot overflow however many digits follow;
        // "99999999999" stops after ten nines and is clamped to 2147483647 below.
        if (value <= -kMin)  // stop growing once beyond the range
            value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    if (value > kMax)
        return static_cast<std::int32_t>(kMax);
    if (value < kMin)
        return static_cast<std::int32_t>(kMin);
    return static_cast<std::int32_t>(value);
}

double LeadingDouble(std::string_view text)
{
    std::string_view s = SkipBlanks(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Only decimal forms: no "inf", "nan" or hexadecimal texts.
    if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.'))
        return 0.0;
    double value = 0.0;
    // The sign is taken off beforehand because from_chars rejects a leading plus. It stops at the
    // first unusable character, so "12.5abc" gives 12.5.
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // Unlike LeadingInt, a value out of range becomes 0 instead of the nearest limit.
    if (result.ec == std::errc::result_out_of_range)
        return 0.0;
    if (result.ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}

std::string DecimalText(long long value)
{
    // A long long needs at most 20 characters with its sign, so the conversion cannot fail.
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

}  // namespace app
