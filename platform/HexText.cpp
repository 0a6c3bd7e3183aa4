/*
 * Turns bytes into pairs of hexadecimal digits and back, high half first; decoding gives the whole
 * text or nothing.
 */
#include "platform/HexText.h"

namespace plat {

std::string ToHex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Without the unsigned type, bytes from 0x80 could be negative and index outside the
        // digits.
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

std::optional<std::string> FromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // "3F" gives 3 << 4 | 15 = 63.
        out += static_cast<char>(hi << 4 | lo);
    }
    return out;
}

}  // namespace plat
