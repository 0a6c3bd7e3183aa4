/*
 * Turns message texts into CP1251 and reads numbers and positions out of device answers.
 * Structural faults, such as a bad integer or a missing separator, raise a DriverError, while a
 * bad measured value only becomes -1, so one unreadable value does not cost the whole record.
 */
#include "ork714/DriverError.h"

#include <charconv>
#include <cmath>

namespace Ork714 {

std::string Cp(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        }
        unsigned code = 0;
        std::size_t len = 0;
        if ((b0 & 0xE0) == 0xC0) {
            code = b0 & 0x1F;
            len = 2;
        } else if ((b0 & 0xF0) == 0xE0) {
            code = b0 & 0x0F;
            len = 3;
        } else {
            // One '?' stands for each byte here, so a four-byte character gives four of them.
            out += '?';
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text gives a single '?' and ends the conversion.
        if (i + len > utf8.size()) {
            out += '?';
            break;
        }
        for (std::size_t k = 1; k < len; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += len;
        // The 64 letters from U+0410 to U+044F are in the same order in CP1251, from 0xC0 up:
        // U+0427 becomes 0xC0 + 0x17 = 0xD7. The other three characters lie outside that run.
        if (code >= 0x410 && code <= 0x44F)
            out += static_cast<char>(0xC0 + (code - 0x410));
        else if (code == 0x401)
            out += static_cast<char>(0xA8);
        else if (code == 0x451)
            out += static_cast<char>(0xB8);
        else if (code == 0x2116)
            out += static_cast<char>(0xB9);
        else
            out += '?';
    }
    return out;
}

int ParseInt(std::string_view text)
{
    // from_chars does not accept a leading plus, so it is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Covers empty text, a number too large for int, and leftovers such as the "a" of "12a".
    if (text.empty() || ec != std::errc() || ptr != end)
        throw DriverError(Cp("Неверный формат числа"));
    return value;
}

float ParseValue(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    float value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // from_chars also reads "inf" and "nan", hence the finite test. A real reading of -1 looks the
    // same as this marker.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        return -1.0f;
    return value;
}

char CharAt(std::string_view text, std::size_t pos)
{
    if (pos >= text.size())
        throw DriverError(Cp("Выход за границу строки"));
    return text[pos];
}

// Raising instead of returning npos lets callers add 1 to the result untested; npos + 1 would wrap
// to 0 and restart a parser at the beginning.
std::size_t FindChar(std::string_view text, char c, std::size_t from)
{
    const std::size_t pos = from < text.size() ? text.find(c, from) : std::string_view::npos;
    if (pos == std::string_view::npos)
        throw DriverError(Cp("Выход за границу строки"));
    return pos;
}

}  // namespace Ork714
