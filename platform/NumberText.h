#pragma once
// Leading numbers of texts and fixed-point number texts, independent of the
// process locale (the GUI may run with a decimal comma).
//
// The readers differ where their callers' texts do: cell and form texts
// allow blanks and either sign before an integer, the profile functions take
// an integer only from the first character on, and the numeric edit reads
// "inf" and "nan" as well.

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// The decimal value of the text's leading integer: blanks, an optional sign,
// digits, up to the first other character; 0 when there are no digits.
// Values beyond the 32-bit range are held at its ends.
std::int32_t LeadingInt(std::string_view text);

// As LeadingInt, but the digits start right at the beginning with at most a
// '-' before them: no blanks and no '+' (" 5" and "+5" read as 0).
std::int32_t LeadingIntMinusOnly(std::string_view text);

// The value of the text's leading decimal number with an optional fraction
// and exponent ("7.5", "-1e3", ".5"); 0 when there is none. Only decimal
// forms: "inf", "nan" and hexadecimal texts read as 0.
double LeadingDouble(std::string_view text);

// As LeadingDouble, but "inf", "infinity" and "nan" (any case) are read as
// such after the blanks and the sign.
double LeadingDoubleOrInfNan(std::string_view text);

// x with `decimals` digits after the point, right-aligned to `width`
// characters, padded with '0' (zeroPad) or blanks, as printf's "%0W.Df" /
// "%W.Df" in the C locale.
std::string FormatFixed(double x, int width, int decimals, bool zeroPad);

}  // namespace plat
