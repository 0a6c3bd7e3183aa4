#pragma once
// Locale-independent fixed-point formatting and decimal reading for the
// dialogs (the process locale may use a decimal comma).

#include <string>
#include <string_view>

// x with `decimals` digits after the point, right-aligned to `width`
// characters, padded with '0' (zeroPad) or blanks, as printf's "%0W.Df" /
// "%W.Df" in the C locale.
std::string FormatFixed(double x, int width, int decimals, bool zeroPad);
// The decimal number at the start of `text` (0 when there is none), as
// atof in the C locale.
double ParseLeadingDouble(std::string_view text);
