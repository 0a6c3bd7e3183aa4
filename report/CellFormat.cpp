#include "report/CellFormat.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <string_view>
#include <vector>

namespace {

// One conversion of a format text, as our formatter accepts it.
struct Conversion {
    std::string flags;
    int width = -1;      // -1: none
    int precision = -1;  // -1: none
    char type = 0;
};

// A format text split into literal parts around its conversions.
struct ParsedFormat {
    std::vector<std::string> literals;  // literals.size() == conversions.size() + 1
    std::vector<Conversion> conversions;
};

// Widths and precisions above this are not accepted (they would only make
// a cell text of unbounded length).
constexpr int kMaxField = 99;

bool ParseNumber(const std::string& f, std::size_t& i, int& value)
{
    value = 0;
    std::size_t start = i;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        value = value * 10 + (f[i] - '0');
        if (value > kMaxField)
            return false;
        ++i;
    }
    return i > start;
}

// Splits `f` into literals and conversions whose type is one of `types`;
// length modifiers "l" and "ll" are allowed and dropped. False for anything
// else (a '*', another type, a '%' at the end).
bool Parse(const std::string& f, const char* types, ParsedFormat& out)
{
    out.literals.assign(1, std::string());
    out.conversions.clear();
    for (std::size_t i = 0; i < f.size();) {
        char c = f[i++];
        if (c != '%') {
            out.literals.back() += c;
            continue;
        }
        if (i < f.size() && f[i] == '%') {
            out.literals.back() += '%';
            ++i;
            continue;
        }
        Conversion conv;
        while (i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos) {
            if (conv.flags.size() >= 5)
                return false;
            conv.flags += f[i++];
        }
        int n = 0;
        if (i < f.size() && f[i] >= '0' && f[i] <= '9') {
            if (!ParseNumber(f, i, n))
                return false;
            conv.width = n;
        }
        if (i < f.size() && f[i] == '.') {
            ++i;
            conv.precision = 0;
            if (i < f.size() && f[i] >= '0' && f[i] <= '9') {
                if (!ParseNumber(f, i, n))
                    return false;
                conv.precision = n;
            }
        }
        if (i < f.size() && f[i] == 'l') {
            ++i;
            if (i < f.size() && f[i] == 'l')
                ++i;
        }
        if (i >= f.size() || std::string_view(types).find(f[i]) == std::string_view::npos)
            return false;
        conv.type = f[i++];
        out.conversions.push_back(conv);
        out.literals.emplace_back();
    }
    return true;
}

// The printf text of a conversion, with `length` as its length modifier.
std::string ConversionText(const Conversion& c, const char* length)
{
    std::string s = "%" + c.flags;
    if (c.width >= 0)
        s += std::to_string(c.width);
    if (c.precision >= 0)
        s += "." + std::to_string(c.precision);
    return s + length + c.type;
}

// printf in the C locale, whatever locale the process runs in (the
// decimal point is always '.').
template <class T>
std::string CFormat(const std::string& fmt, T value)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(nullptr);
    std::string out;
    int n = std::snprintf(nullptr, 0, fmt.c_str(), value);
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n) + 1);
        std::snprintf(out.data(), out.size(), fmt.c_str(), value);
        out.resize(static_cast<std::size_t>(n));
    }
    if (previous)
        uselocale(previous);
    return out;
}

std::string Fixed(const char* fmt, int a)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a);
    return buf;
}

std::string Fixed(const char* fmt, int a, int b)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

bool FitsInt(double x) { return std::isfinite(x) && x > -2147483649.0 && x < 2147483648.0; }

std::string FloatCell(const std::string& format, float v) { return FormatFloat(format, static_cast<double>(v)); }

// The "h:m" codes: x is an operating time; "---" when below 0 or unprintable.
std::string HoursCell(const std::string& format, float x)
{
    if (!(x >= 0) || !FitsInt(x))
        return kNoValueText;
    int h = static_cast<int>(x);
    float minutes = (x - static_cast<float>(h)) * 60.0f;
    return FormatTwoInts(format, h, static_cast<int>(minutes));
}

std::string MinutesCell(const std::string& format, float x)
{
    if (!(x >= 0) || !FitsInt(x))
        return kNoValueText;
    const float kOneSixtieth = 1.0f / 60.0f;
    int hours = static_cast<int>(x * kOneSixtieth);
    int minutes = static_cast<int>(x) % 60;
    return FormatTwoInts(format, hours, minutes);
}

}  // namespace

std::string FormatFloat(const std::string& format, double value)
{
    if (!std::isfinite(value))
        return kNoValueText;
    ParsedFormat p;
    if (!Parse(format, "fFeEgG", p) || p.conversions.size() != 1)
        return FormatFloat(kDefaultFloatFormat, value);
    return p.literals[0] + CFormat(ConversionText(p.conversions[0], ""), value) + p.literals[1];
}

std::string FormatTwoInts(const std::string& format, long long a, long long b)
{
    ParsedFormat p;
    if (!Parse(format, "di", p) || p.conversions.size() != 2)
        return FormatTwoInts(kDefaultTwoIntFormat, a, b);
    return p.literals[0] + CFormat(ConversionText(p.conversions[0], "ll"), a) + p.literals[1] +
           CFormat(ConversionText(p.conversions[1], "ll"), b) + p.literals[2];
}

bool IsCellCode(int code) { return (code >= 1 && code <= 48) || (code >= -18 && code <= -1); }

std::string CellText(const ReportRecord& r, int code, const std::string& format, bool& endsRow)
{
    endsRow = false;
    if (code >= 1 && code <= 48)
        return FloatCell(format, r.fValue[code - 1]);
    const int hour = r.byHour, minute = r.byMinute, second = r.bySecond;
    switch (code) {
    case -1:
        return Fixed("%02d:", hour) + Fixed("%02d:%02d", minute, second);
    case -2:
        return Fixed("%02d.%02d.", r.byDay, r.byMonth) + Fixed("%02d%02d", r.byCentury, r.byYear);
    case -3:
        return Fixed("%02d-%02d", hour - 1, hour);
    case -4:
        return Fixed("%02d.%02d.", r.byDay, r.byMonth) + Fixed("%02d%02d ", r.byCentury, r.byYear) +
               Fixed("%02d:", hour) + Fixed("%02d:%02d", minute, second);
    case -5:
    case -8:
        return Fixed("%02d:%02d", hour, minute);
    case -6:
        return Fixed("%02d:%02d", r.byDay * 256 + hour, minute);
    case -7:
        return Fixed("%2d", r.byAux * 100 + second);
    case -9:
        return Fixed("%02d", minute);
    case -10:
        if (!FitsInt(r.fValue[47]))
            return kNoValueText;
        return Fixed("%03d:%02d", static_cast<int>(r.fValue[47]), r.byAux);
    case -11:
    case -16:
        return HoursCell(format, r.fValue[46]);
    case -12:
        return FloatCell(format, r.fValue[0] - r.fValue[1]);
    case -13:
        return FloatCell(format, r.fValue[6] - r.fValue[7]);
    case -14:
        return FloatCell(format, r.fValue[8] - r.fValue[9]);
    case -15:
        return MinutesCell(format, r.fValue[46]);
    case -17:
        return FloatCell(format, r.fValue[20] - r.fValue[21]);
    case -18:
        return FloatCell(format, r.fValue[22] - r.fValue[23]);
    default:
        endsRow = true;
        return {};
    }
}
