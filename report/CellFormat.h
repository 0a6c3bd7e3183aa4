#pragma once
// The text of a report cell: the value code of a form column applied to a
// report row. A form's Format text is never handed to printf: the formatter
// accepts literal text around exactly one conversion (a float conversion
// f, F, e, E, g, G with flags, width and precision, or two integer
// conversions d, i for the codes that print two numbers) and "%%", prints
// those exactly as printf in the C locale does, and falls back to a safe
// default format for anything else. Values that are NaN, infinite or out of
// range for an integer conversion are shown as "---".

#include <string>

#include "reading/Records.h"
#include "report/ReportForm.h"

// The text shown for a value that cannot be printed.
inline constexpr const char* kNoValueText = "---";
// Default formats used when a form's Format does not fit its value code.
inline constexpr const char* kDefaultFloatFormat = "%8.3f";
inline constexpr const char* kDefaultTwoIntFormat = "%d:%02d";

// A column's Format parsed once, for the many cells of that column: the same
// texts as the functions below, without parsing the format for every cell.
class CCellFormat {
public:
    explicit CCellFormat(const std::string& format);

    // The functions below, with this column's Format.
    std::string Float(double value) const;
    std::string TwoInts(long long a, long long b) const;
    std::string Cell(const ReportRecord& r, int code, bool& endsRow) const;

private:
    std::string FloatOfCell(float v) const { return Float(static_cast<double>(v)); }
    std::string HoursCell(float x) const;
    std::string MinutesCell(float x) const;

    // printf pieces: literal text around each conversion, the conversion as
    // printf takes it. The default format's pieces when the column's
    // Format does not have that shape.
    std::string m_floatBefore, m_floatConv, m_floatAfter;
    std::string m_intLit[3], m_intConv[2];
};

// `format` with one float conversion applied to `value`; kDefaultFloatFormat
// when `format` is not of that shape; "---" for NaN or infinity.
std::string FormatFloat(const std::string& format, double value);
// `format` with two integer conversions applied to a and b;
// kDefaultTwoIntFormat when `format` is not of that shape.
std::string FormatTwoInts(const std::string& format, long long a, long long b);

// True when `code` is a value code that yields a cell (-18..-1, 1..48);
// any other code ends the row.
bool IsCellCode(int code);

// The cell text of value code `code` with the column's Format for record r.
// For a code that ends the row: "" and `endsRow` true.
std::string CellText(const ReportRecord& r, int code, const std::string& format, bool& endsRow);
