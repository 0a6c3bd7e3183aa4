/*
 * Formats and reads numbers with to_chars and from_chars, which ignore the process locale, and
 * adds by hand the padding and the leading blanks and sign that they do not handle.
 */
#include "reading/NumberText.h"

#include <charconv>
#include <cmath>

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
    // Zeros go between the sign and the digits: -5 with width 4 and no decimals becomes "-005".
    const std::size_t signLen = (!digits.empty() && digits[0] == '-') ? 1 : 0;
    return digits.substr(0, signLen) + std::string(pad, '0') + digits.substr(signLen);
}

double ParseLeadingDouble(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    // from_chars does not accept a plus sign, so the sign is consumed here.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    double value = 0;
    auto res = std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
    if (res.ec != std::errc())
        return 0;
    return negative ? -value : value;
}
