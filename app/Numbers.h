#pragma once
// Leading numbers of cell texts, independent of the process locale.

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// The decimal value of the text's leading integer: blanks, an optional sign,
// digits, up to the first other character; 0 when there are no digits.
// Values beyond the 32-bit range are held at its ends.
std::int32_t LeadingInt(std::string_view text);

// The value of the text's leading decimal number with an optional fraction
// and exponent ("7.5", "-1e3", ".5"); 0 when there is none.
double LeadingDouble(std::string_view text);

// The decimal text of a number.
std::string DecimalText(long long value);

}  // namespace app
