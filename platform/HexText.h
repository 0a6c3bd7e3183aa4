#pragma once
// Hexadecimal digits and texts, strictly decoded.

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The value of one hexadecimal digit (either case), -1 for anything else.
constexpr int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Bytes as upper-case hexadecimal text, and back (strictly: an even count
// of hexadecimal digits, either case; nullopt otherwise).
std::string ToHex(std::string_view bytes);
std::optional<std::string> FromHex(std::string_view hex);

}  // namespace plat
