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
// decimal point is always '.'). `fmt` is one conversion the parser built.
template <class T>
std::string CFormat(const std::string& fmt, T value)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(nullptr);
    // Widths and precisions are at most 99, so one pass into this buffer
    // fits every conversion but a huge %f; that one takes a second pass.
    char buf[256];
    std::string out;
    const int n = std::snprintf(buf, sizeof buf, fmt.c_str(), value);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) {
        out.assign(buf, static_cast<std::size_t>(n));
    } else if (n > 0) {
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

// The pieces of a float format; false when it is not of that shape.
bool FloatPieces(const std::string& format, std::string& before, std::string& conv, std::string& after)
{
    ParsedFormat p;
    if (!Parse(format, "fFeEgG", p) || p.conversions.size() != 1)
        return false;
    before = p.literals[0];
    conv = ConversionText(p.conversions[0], "");
    after = p.literals[1];
    return true;
}

bool TwoIntPieces(const std::string& format, std::string (&lit)[3], std::string (&conv)[2])
{
    ParsedFormat p;
    if (!Parse(format, "di", p) || p.conversions.size() != 2)
        return false;
    for (int i = 0; i < 3; ++i)
        lit[i] = p.literals[static_cast<std::size_t>(i)];
    for (int i = 0; i < 2; ++i)
        conv[i] = ConversionText(p.conversions[static_cast<std::size_t>(i)], "ll");
    return true;
}

}  // namespace

CCellFormat::CCellFormat(const std::string& format)
{
    if (!FloatPieces(format, m_floatBefore, m_floatConv, m_floatAfter))
        FloatPieces(kDefaultFloatFormat, m_floatBefore, m_floatConv, m_floatAfter);
    if (!TwoIntPieces(format, m_intLit, m_intConv))
        TwoIntPieces(kDefaultTwoIntFormat, m_intLit, m_intConv);
}

std::string CCellFormat::Float(double value) const
{
    if (!std::isfinite(value))
        return kNoValueText;
    return m_floatBefore + CFormat(m_floatConv, value) + m_floatAfter;
}

std::string CCellFormat::TwoInts(long long a, long long b) const
{
    return m_intLit[0] + CFormat(m_intConv[0], a) + m_intLit[1] + CFormat(m_intConv[1], b) + m_intLit[2];
}

// The "h:m" codes: x is an operating time; "---" when below 0 or unprintable.
std::string CCellFormat::HoursCell(float x) const
{
    if (!(x >= 0) || !FitsInt(x))
        return kNoValueText;
    int h = static_cast<int>(x);
    float minutes = (x - static_cast<float>(h)) * 60.0f;
    return TwoInts(h, static_cast<int>(minutes));
}

std::string CCellFormat::MinutesCell(float x) const
{
    if (!(x >= 0) || !FitsInt(x))
        return kNoValueText;
    const float kOneSixtieth = 1.0f / 60.0f;
    int hours = static_cast<int>(x * kOneSixtieth);
    int minutes = static_cast<int>(x) % 60;
    return TwoInts(hours, minutes);
}

std::string FormatFloat(const std::string& format, double value) { return CCellFormat(format).Float(value); }

std::string FormatTwoInts(const std::string& format, long long a, long long b)
{
    return CCellFormat(format).TwoInts(a, b);
}

bool IsCellCode(int code) { return (code >= 1 && code <= 48) || (code >= -18 && code <= -1); }

std::string CCellFormat::Cell(const ReportRecord& r, int code, bool& endsRow) const
{
    endsRow = false;
    if (code >= 1 && code <= 48)
        return FloatOfCell(r.fValue[code - 1]);
    const int hour = r.byHour, minute = r.byMinute, second = r.bySecond;
    switch (code) {
    case -1:
        return Fixed("%02d:", hour) + Fixed("%02d:%02d", minute, second);
    case -2:
        return Fixed("%02d.%02d.", r.byDay, r.byMonth) + Fixed("%02d%02d", r.byCentury, r.byYear);
    case -3:
        // The hour ending at midnight (hour 0) is the one from 23 o'clock.
        return Fixed("%02d-%02d", hour == 0 ? 23 : hour - 1, hour);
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
        return HoursCell(r.fValue[46]);
    case -12:
        return FloatOfCell(r.fValue[0] - r.fValue[1]);
    case -13:
        return FloatOfCell(r.fValue[6] - r.fValue[7]);
    case -14:
        return FloatOfCell(r.fValue[8] - r.fValue[9]);
    case -15:
        return MinutesCell(r.fValue[46]);
    case -17:
        return FloatOfCell(r.fValue[20] - r.fValue[21]);
    case -18:
        return FloatOfCell(r.fValue[22] - r.fValue[23]);
    default:
        endsRow = true;
        return {};
    }
}

std::string CellText(const ReportRecord& r, int code, const std::string& format, bool& endsRow)
{
    return CCellFormat(format).Cell(r, code, endsRow);
}
