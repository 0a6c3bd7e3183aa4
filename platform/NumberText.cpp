#include "platform/NumberText.h"

#include <charconv>
#include <limits>

namespace plat {

namespace {

std::string_view SkipBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// Takes an optional '+' or '-' off the front; true when it was '-'.
bool TakeSign(std::string_view& s)
{
    if (s.empty() || (s.front() != '+' && s.front() != '-'))
        return false;
    const bool negative = s.front() == '-';
    s.remove_prefix(1);
    return negative;
}

// The leading decimal digits of s with the sign applied, held at the ends of
// the 32-bit range.
std::int32_t ClampedDigits(std::string_view s, bool negative)
{
    constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
    constexpr long long kMin = std::numeric_limits<std::int32_t>::min();
    long long value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > -kMin)
            value = -kMin;  // already beyond the range either way: stop growing
    }
    if (negative)
        value = -value;
    if (value > kMax)
        return static_cast<std::int32_t>(kMax);
    if (value < kMin)
        return static_cast<std::int32_t>(kMin);
    return static_cast<std::int32_t>(value);
}

// The number std::from_chars reads at the start of s with the sign applied;
// 0 when it reads none or the number is out of range.
double SignedFromChars(std::string_view s, bool negative)
{
    double value = 0.0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (result.ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}

}  // namespace

std::int32_t LeadingInt(std::string_view text)
{
    std::string_view s = SkipBlanks(text);
    const bool negative = TakeSign(s);
    return ClampedDigits(s, negative);
}

std::int32_t LeadingIntMinusOnly(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    return ClampedDigits(text, negative);
}

double LeadingDouble(std::string_view text)
{
    std::string_view s = SkipBlanks(text);
    const bool negative = TakeSign(s);
    if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.'))
        return 0.0;
    return SignedFromChars(s, negative);
}

double LeadingDoubleOrInfNan(std::string_view text)
{
    std::string_view s = SkipBlanks(text);
    const bool negative = TakeSign(s);
    return SignedFromChars(s, negative);
}

std::string FormatFixed(double x, int width, int decimals, bool zeroPad)
{
    char buf[128];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    std::string digits(buf, res.ec == std::errc() ? res.ptr : buf);
    if (static_cast<int>(digits.size()) >= width)
        return digits;
    const std::size_t pad = static_cast<std::size_t>(width) - digits.size();
    if (!zeroPad)
        return std::string(pad, ' ') + digits;
    const std::size_t signLen = (!digits.empty() && digits[0] == '-') ? 1 : 0;
    return digits.substr(0, signLen) + std::string(pad, '0') + digits.substr(signLen);
}

}  // namespace plat
