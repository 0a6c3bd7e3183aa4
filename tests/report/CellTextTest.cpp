// Cell texts: the value codes of a form applied to a report row, and the
// formatter that stands in for printf.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "report/CellFormat.h"
#include "tests/platform/TempDir.h"
#include "tests/report/ReportTestUtil.h"

namespace {

// Checks formatted text against literal strings, or against what the C library prints through
// `Printf`. `FormatFloat` and `FormatTwoInts` are tried first on their own, with formats they
// accept, formats they refuse and a locale that writes a decimal comma. `CellText` is then run
// over one table of codes and records, where the same fallback and the same dashes show up again.
// The locale test changes process-wide state and puts it back before it checks anything.
std::string Printf(const char* format, double v)
{
    char buf[512];
    // The longest text here is 3.4e38 under `%.99f`: 39 digits, the point and 99 decimals, 139
    // characters, so nothing is cut.
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

TEST(CellFormat, FloatFormatsMatchPrintf)
{
    // `%99.1f` and `%.99f` are the widest field and the longest precision expected to work; 100 in
    // either place is among the refused formats below.
    const char* formats[] = {"%8.3f",  "%f",      "%.0f",      "%-10.2f|", "%+.1f",     "% .2f", "%#.0f", "%010.3f",
                             "%e",     "%.3E",    "%g",        "%G",       "%12.5g",    "x=%.2f%%", "%%%5.1f",
                             "%08.2lf", "%99.1f", "%.99f"};
    // Negative zero is listed because printf keeps its sign: `%+.1f` gives `-0.0`.
    const double values[] = {0.0, -0.0, 1.5, -2.25, 12345.678901, 1e-7, 3.4e38, 0.0005, -1e10};
    for (const char* f : formats)
        for (double v : values)
            EXPECT_EQ(FormatFloat(f, v), Printf(f, v)) << f << " " << v;
}

TEST(CellFormat, FloatFormatsKeepCyrillicLiterals)
{
    EXPECT_EQ(FormatFloat(plat::Cp("%.1f кВт"), 2.0), plat::Cp("2.0 кВт"));
}

TEST(CellFormat, UnfitFormatsFallBackToTheDefault)
{
    const std::string def = Printf("%8.3f", 2.5);
    // Refused are conversions that are not for a double, formats that would take a second argument
    // (`%f%f`, `%*f`), unfinished ones, and texts with no conversion at all.
    const char* unfit[] = {"%d", "%s", "%n", "%f%f", "%*f", "%.*f", "%100f", "%.100f", "abc", "", "%", "%5", "%hf",
                           "%p", "%1$f", "%Lf", "%x"};
    for (const char* f : unfit)
        EXPECT_EQ(FormatFloat(f, 2.5), def) << f;
}

TEST(CellFormat, NonFiniteValuesShowDashes)
{
    EXPECT_EQ(FormatFloat("%8.3f", std::numeric_limits<double>::quiet_NaN()), "---");
    EXPECT_EQ(FormatFloat("%8.3f", std::numeric_limits<double>::infinity()), "---");
    // The value is tested before the format: `%d` alone would fall back to `%8.3f` and print an
    // infinity as text, yet dashes are expected.
    EXPECT_EQ(FormatFloat("%d", -std::numeric_limits<double>::infinity()), "---");
}

TEST(CellFormat, TwoIntegerFormats)
{
    EXPECT_EQ(FormatTwoInts("%d:%02d", 5, 7), "5:07");
    EXPECT_EQ(FormatTwoInts("%03d h %2i m", 12, 3), "012 h  3 m");
    // Length modifiers are accepted although the arguments are plain ints, and `%%` does not count
    // as a number.
    EXPECT_EQ(FormatTwoInts("%ld-%lld%%", 1, 2), "1-2%");
    EXPECT_EQ(FormatTwoInts("%d", 5, 7), "5:07");          // one number only
    EXPECT_EQ(FormatTwoInts("%8.3f", 5, 7), "5:07");       // float conversion
    EXPECT_EQ(FormatTwoInts("%d:%d:%d", 5, 7), "5:07");    // three
    EXPECT_EQ(FormatTwoInts("%s:%d", 5, 7), "5:07");
}

// Makes a locale with a decimal comma usable by setlocale: an installed one,
// or ru_RU compiled by localedef into `folder` (found through LOCPATH).
bool UseDecimalCommaLocale(const std::string& folder)
{
    // A successful call leaves the new locale in force for the whole process, so the caller has to
    // restore the old one after a true result.
    if (std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        return true;
    const std::string command = "localedef -c -i ru_RU -f UTF-8 " + folder + "/ru_RU.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    ::setenv("LOCPATH", folder.c_str(), 1);
    // LOCPATH is needed only while the locale is loaded; it stays in force after the variable is
    // removed.
    const bool ok = std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") != nullptr;
    ::unsetenv("LOCPATH");
    return ok;
}

TEST(CellFormat, ProcessLocaleDoesNotChangeTheDecimalPoint)
{
    testutil::TempDir folder;
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string behind the returned pointer.
    std::string saved = old ? old : "C";
    // On false no setlocale call has succeeded, so skipping here leaves the locale as it was.
    if (!UseDecimalCommaLocale(folder.Path()))
        GTEST_SKIP() << "no locale with a decimal comma available";
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.2f", 1.25);
    std::string text = FormatFloat("%.2f", 1.25);
    // Restored before the checks, so that neither their messages nor later tests run with a
    // decimal comma.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_STREQ(printed, "1,25");  // the locale really is in force
    EXPECT_EQ(text, "1.25");
}

TEST(CellText, ValueCodeTable)
{
    ReportRecord r = DatedRecord(5, 3, 24, 7, 8, 9);
    r.byAux = 3;
    // Code n from 1 to 48 reads `fValue[n - 1]`. The pairs set here give a different result for
    // each difference code: 10.5 - 12 = -1.5, 100 - 99.5 = 0.5, 3 - 1 = 2, 7 - 2 = 5 and 1 - 0.25
    // = 0.75, so a mixed-up pair shows.
    r.fValue[0] = 10.5f;
    r.fValue[1] = 12.0f;
    r.fValue[6] = 100.0f;
    r.fValue[7] = 99.5f;
    r.fValue[8] = 3.0f;
    r.fValue[9] = 1.0f;
    r.fValue[20] = 7.0f;
    r.fValue[21] = 2.0f;
    r.fValue[22] = 1.0f;
    r.fValue[23] = 0.25f;
    // Read as hours by -11 and -16: 23.5 becomes 23 and 30 minutes.
    r.fValue[46] = 23.5f;
    r.fValue[47] = 17.9f;

    ReportRecord noHour = r;
    noHour.byHour = 0;
    ReportRecord firstHour = r;
    firstHour.byHour = 1;
    ReportRecord lastHour = r;
    lastHour.byHour = 23;
    ReportRecord minutes = r;
    // Read as minutes by -15: 125 is 2 hours and 5 minutes.
    minutes.fValue[46] = 125.0f;
    ReportRecord negative = r;
    negative.fValue[46] = -1.0f;
    ReportRecord nan = r;
    nan.fValue[46] = std::numeric_limits<float>::quiet_NaN();
    nan.fValue[0] = std::numeric_limits<float>::infinity();
    // Above the int maximum of 2147483647, so code -10 must give dashes instead of converting it.
    nan.fValue[47] = 3e9f;
    ReportRecord hours = r;
    hours.byDay = 2;  // 2 * 256 + 7 hours

    struct Case {
        const char* name;
        const ReportRecord* record;
        int code;
        const char* format;
        const char* text;
        // True when the code is no cell code and so ends the row; valid codes run from -18 to -1
        // and from 1 to 48.
        bool ends;
    };
    const Case cases[] = {
        {"value 1", &r, 1, "%8.3f", "  10.500", false},
        {"value 48", &r, 48, "%.1f", "17.9", false},
        {"value of zero", &r, 3, "%.2f", "0.00", false},
        {"time", &r, -1, "", "07:08:09", false},
        {"date", &r, -2, "", "05.03.2024", false},
        {"hour interval", &r, -3, "", "06-07", false},
        // The hour that ends at midnight began at 23 o'clock the day before.
        {"hour interval ending at midnight", &noHour, -3, "", "23-00", false},
        {"hour interval of hour 1", &firstHour, -3, "", "00-01", false},
        {"hour interval of hour 23", &lastHour, -3, "", "22-23", false},
        {"date and time", &r, -4, "", "05.03.2024 07:08:09", false},
        {"hour and minute", &r, -5, "", "07:08", false},
        {"hour and minute (-8)", &r, -8, "", "07:08", false},
        {"16-bit hour count", &hours, -6, "", "519:08", false},
        {"hundreds and units", &r, -7, "", "309", false},
        {"minutes of the hour", &r, -9, "", "08", false},
        {"value 48 and aux", &r, -10, "", "017:03", false},
        {"operating hours", &r, -11, "%d:%02d", "23:30", false},
        {"operating hours (-16)", &r, -16, "%02d h %02d", "23 h 30", false},
        {"operating hours below 0", &negative, -11, "%d:%02d", "---", false},
        {"operating hours NaN", &nan, -16, "%d:%02d", "---", false},
        {"operating minutes", &minutes, -15, "%d:%02d", "2:05", false},
        {"operating minutes below 0", &negative, -15, "%d:%02d", "---", false},
        {"T1-T2", &r, -12, "%.1f", "-1.5", false},
        {"M1-M2", &r, -13, "%.1f", "0.5", false},
        {"M3-M4", &r, -14, "%.1f", "2.0", false},
        {"-17", &r, -17, "%.1f", "5.0", false},
        {"-18", &r, -18, "%.2f", "0.75", false},
        {"infinite value", &nan, 1, "%8.3f", "---", false},
        {"infinite difference", &nan, -12, "%8.3f", "---", false},
        {"value 48 out of int range", &nan, -10, "", "---", false},
        {"printf-unsafe format", &r, 1, "%s%n", "  10.500", false},
        {"code 0 ends the row", &r, 0, "", "", true},
        {"code 49 ends the row", &r, 49, "", "", true},
        {"code -19 ends the row", &r, -19, "", "", true},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a true left by an earlier code cannot pass for this one.
        bool ends = false;
        EXPECT_EQ(CellText(*c.record, c.code, c.format, ends), c.text) << c.name;
        EXPECT_EQ(ends, c.ends) << c.name;
        // `IsCellCode` must draw the same border as `CellText`, or the two would disagree on where
        // a row ends.
        EXPECT_EQ(IsCellCode(c.code), !c.ends) << c.name;
    }
}

}  // namespace
