// The report forms and templates shipped in data/: every device type of the
// shipped Ostrel.ini has a form for every request kind its reader delivers,
// every form loads with the program's own form reader, names only values its
// reader fills, has printable columns and well-shaped formats, and every file
// is CP1251 text with CR LF line ends. The templates follow the column order
// of the 3000 daily form and switch its columns when applied.

#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "report/ReportForm.h"
#include "report/ReportHeader.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testutil::ReadFile;
using testutil::TempDir;

const std::string kDataFolder = std::string(OSTREL_SOURCE_DIR) + "/data/";

// --- what each reader puts into its rows ---------------------------------
// Per family and request kind: the value indexes (0-based fValue) the
// reader fills with numbers, and the negative value codes whose time bytes
// or derived values mean something in those rows. Kinds a reader does not
// deliver are absent. Values that carry flag bytes (Кальво-3 values 41 and
// 43) are not numbers and are never listed.
struct RowContent {
    std::set<int> values;
    std::set<int> codes;  // negative value codes
    // Values that repeat another value of the row (or a difference a code
    // shows) or that the printout uses elsewhere: no column needs them.
    std::set<int> noColumn = {};
    // Values that hold whole counts: shown without decimals.
    std::set<int> counts = {};
};

std::set<int> Range(int first, int last)
{
    std::set<int> s;
    for (int i = first; i <= last; ++i)
        s.insert(i);
    return s;
}

std::set<int> Join(std::initializer_list<std::set<int>> parts)
{
    std::set<int> s;
    for (const auto& p : parts)
        s.insert(p.begin(), p.end());
    return s;
}

enum class Family { Kalvo1, Kalvo2, Kalvo3, Ork714, Qrn01I, Qrn01, None };

Family FamilyOf(int code)
{
    switch (code / 1000) {
    case 1: return Family::Kalvo1;
    case 2: return Family::Kalvo2;
    case 3: return Family::Kalvo3;
    case 4: return Family::Ork714;
    case 5: case 6: case 7: return Family::Qrn01I;
    case 8: return Family::Qrn01;
    default: return Family::None;
    }
}

// Кальво-2 archive rows: values 0..S-5 of a record of S words (at most 48
// in a day row, 32 in an hour row, which the block and row buffers hold);
// in direct mode value 39 is the computed volume of the models that have a
// rule for it and value 40 the second volume of model 2036; every other
// model gets 0 there.
std::set<int> Kalvo2ArchiveValues(int code, char kind)
{
    std::set<int> s = kind == 'D' ? Range(0, 47) : Range(0, 31);
    s.erase(39);
    s.erase(40);
    const bool hasVolume = code == 2027 || (code >= 2032 && code <= 2036);
    if (hasVolume)
        s.insert(39);
    if (code == 2036)
        s.insert(40);
    return s;
}

std::map<char, RowContent> RowsOf(int code)
{
    switch (FamilyOf(code)) {
    case Family::Kalvo1:
        return {
            // printout: six "g/t:" and five "m/q:" numbers, date and time
            {'C', {Range(0, 10), {-1, -2, -4}}},
            // image totals 0-4, the meter's date
            {'T', {Range(0, 4), {-2}}},
            // day record values 0-7; hour and minute bytes = operating time
            {'D', {Range(0, 7), {-2, -5}}},
            // hour record values 0-5, closing hour 1-24
            {'H', {Range(0, 5), {-2, -3}}},
        };
    case Family::Kalvo2:
        return {
            // current-values object: 48 values; clock of object 30
            {'C', {Range(0, 47), {-1, -2, -4, -5}}},
            // totals object: 32 values; the time bytes carry parts of values
            {'T', {Range(0, 31), {-2}}},
            {'D', {Kalvo2ArchiveValues(code, 'D'), {-2, -5}}},
            {'H', {Kalvo2ArchiveValues(code, 'H'), {-2, -3}}},
        };
    case Family::Kalvo3: {
        const std::set<int> archive = Join({Range(0, 13), Range(20, 25), Range(28, 37), {42}});
        // 20 repeats 25 (or is 0), 28 repeats 12, 42 is the supply scheme of
        // the printed header, 44 and 45 are the differences of codes -13 and
        // -12; 29-37 are event counters.
        const std::set<int> archiveNoColumn = {20, 28, 42};
        return {
            {'C', {Join({Range(0, 9), Range(13, 16), Range(18, 23)}), {-1, -2, -4, -12, -17, -18}}},
            // totals 0-14 (4 and 5 16-bit counts, 6 a byte), operating time
            // in value 47 and the auxiliary byte
            {'T', {Join({Range(0, 14), {47}}), {-1, -2, -4, -10}, {}, {4, 5, 6}}},
            {'D', {Join({archive, {44, 45, 46}}), {-2, -11, -16, -12, -13, -14}, Join({archiveNoColumn, {44, 45}}),
                   Range(29, 37)}},
            // minute byte = operating minutes of the hour
            {'H', {archive, {-2, -3, -9, -12, -13, -14}, archiveNoColumn, Range(29, 37)}},
        };
    }
    case Family::Ork714:
        return {
            {'C', {Range(0, 24), {-1, -2, -4}}},
            // three totals parameters: groups 0-2 of the five channels
            {'T', {Range(0, 14), {-1, -2, -4}}},
            {'D', {Range(0, 24), {-2}}},
            {'H', {Range(0, 24), {-1, -2, -4, -5}}},
        };
    case Family::Qrn01I:
        return {
            {'C', {{0}, {-1}}},
            // operating hours in the hour and day bytes, days in second and auxiliary
            {'T', {{0}, {-6, -7}}},
            // value 1 is a single byte of the record
            {'D', {{0, 1, 46}, {-2, -15}, {}, {1}}},
            {'H', {{0, 1, 46}, {-2, -3, -15}, {}, {1}}},
        };
    case Family::Qrn01:
        return {
            {'C', {{0}, {-1}}},
            // remainder hours and minutes, whole days in second and auxiliary
            {'T', {{0}, {-5, -7}}},
        };
    case Family::None:
        break;
    }
    return {};
}

// The values a derived code reads besides the time bytes.
std::set<int> ValuesReadBy(int code)
{
    if (code >= 1 && code <= 48)
        return {code - 1};
    switch (code) {
    case -10: return {47};
    case -11: case -15: case -16: return {46};
    case -12: return {0, 1};
    case -13: return {6, 7};
    case -14: return {8, 9};
    case -17: return {20, 21};
    case -18: return {22, 23};
    default: return {};
    }
}

// --- the shipped files -----------------------------------------------------

std::vector<int> ShippedTypeCodes()
{
    plat::IniFile ini;
    ini.Load(kDataFolder + "Ostrel.ini");
    std::vector<int> codes;
    for (int n = 1;; ++n) {
        const std::string c = ini.Get("TIS_TYPES", "C" + std::to_string(n), "");
        if (c.empty())
            break;
        codes.push_back(std::atoi(c.c_str()));
    }
    return codes;
}

struct FormFile {
    std::string path;
    int code = 0;
    char kind = 0;
};

// Every "FRM<digits><letter>.INI" in data/.
std::vector<FormFile> ShippedForms()
{
    std::vector<FormFile> forms;
    for (const auto& entry : fs::directory_iterator(kDataFolder)) {
        std::string name = entry.path().filename().string();
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        if (upper.size() < 9 || upper.rfind("FRM", 0) != 0 || !std::isdigit(static_cast<unsigned char>(upper[3])) ||
            upper.substr(upper.size() - 4) != ".INI")
            continue;
        std::string stem = upper.substr(3, upper.size() - 7);
        FormFile f;
        f.path = entry.path().string();
        f.kind = stem.back();
        f.code = std::atoi(stem.substr(0, stem.size() - 1).c_str());
        forms.push_back(f);
    }
    std::sort(forms.begin(), forms.end(), [](const FormFile& a, const FormFile& b) { return a.path < b.path; });
    return forms;
}

std::vector<std::string> TemplatePaths()
{
    std::vector<std::string> paths;
    for (int i = 0; i < kTemplateCount; ++i)
        paths.push_back(kDataFolder + TemplateFileName(i));
    return paths;
}

// Number of [COLUMNk] sections, k = 1, 2, ... while the section exists.
int ColumnSections(const std::string& path)
{
    plat::IniFile ini;
    ini.Load(path);
    int k = 0;
    while (ini.HasSection("COLUMN" + std::to_string(k + 1)))
        ++k;
    return k;
}

// --- format shapes ---------------------------------------------------------
// Counts the conversions of a Format text: float conversions (flags, width,
// precision, then f F e E g G), integer conversions (d i); "%%" is literal.
// Anything else after '%' counts as a bad conversion.
struct FormatShape {
    int floats = 0;
    int ints = 0;
    int bad = 0;
};

FormatShape ShapeOf(const std::string& f)
{
    FormatShape s;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%')
            continue;
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < f.size() && std::string("-+ 0#").find(f[j]) != std::string::npos)
            ++j;
        while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j])))
            ++j;
        if (j < f.size() && f[j] == '.') {
            ++j;
            while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j])))
                ++j;
        }
        if (j >= f.size())
            ++s.bad;
        else if (std::string("fFeEgG").find(f[j]) != std::string::npos)
            ++s.floats;
        else if (f[j] == 'd' || f[j] == 'i')
            ++s.ints;
        else
            ++s.bad;
        i = j;
    }
    return s;
}

bool CodeUsesFormat(int code) { return (code >= 1 && code <= 48) || code == -11 || code <= -12; }
bool CodeTakesTwoInts(int code) { return code == -11 || code == -15 || code == -16; }

std::string Caption(const ReportColumn& c) { return std::string(c.Caption1, ::strnlen(c.Caption1, sizeof c.Caption1)); }

// --- tests -----------------------------------------------------------------

TEST(ShippedForms, EveryShippedTypeCodeHasAFormForEveryKindItsReaderDelivers)
{
    const std::vector<int> codes = ShippedTypeCodes();
    ASSERT_FALSE(codes.empty()) << "data/Ostrel.ini lists no device types";
    std::set<std::pair<int, char>> expected;
    for (int code : codes) {
        const auto rows = RowsOf(code);
        EXPECT_FALSE(rows.empty()) << "type code " << code << " has no reader";
        for (const auto& [kind, content] : rows) {
            expected.insert({code, kind});
            const std::string path = plat::ResolvePathNoCase(kDataFolder + ReportFormName(code, kind));
            EXPECT_TRUE(fs::exists(path)) << "no form " << ReportFormName(code, kind);
        }
    }
    // No form is shipped for a type or kind that no reading produces.
    for (const FormFile& f : ShippedForms())
        EXPECT_TRUE(expected.count({f.code, f.kind})) << f.path << " belongs to no shipped type and kind";
}

TEST(ShippedForms, EveryFormLoadsAndNamesOnlyValuesItsReaderFills)
{
    const std::vector<FormFile> forms = ShippedForms();
    ASSERT_FALSE(forms.empty());
    for (const FormFile& f : forms) {
        SCOPED_TRACE(f.path);
        const auto rows = RowsOf(f.code);
        const auto it = rows.find(f.kind);
        ASSERT_NE(it, rows.end());
        const RowContent& content = it->second;

        // Screen grid with both display options: every column is taken, so
        // the list did not stop early at a missing key.
        ColumnRules all;
        all.bShowT1T2M1M2 = all.bShowM3M4 = true;
        const std::vector<ReportColumn> cols = ReadFormColumns(f.path, 0, all);
        ASSERT_FALSE(cols.empty());
        // Every section is complete, so the list does not end early at a
        // missing key; a full mask takes each of the first 32.
        const int sections = ColumnSections(f.path);
        EXPECT_LE(sections, kMaxFormColumns);
        EXPECT_EQ(static_cast<int>(ReadOutputChoices(f.path).size()), sections);
        EXPECT_EQ(static_cast<int>(ReadFormColumns(f.path, 0xFFFFFFFFu, ColumnRules{}).size()),
                  std::min(sections, kMaskBits));
        plat::IniFile ini;
        ini.Load(f.path);
        for (int k = 1; k <= sections; ++k)
            for (const char* key : {"Caption1", "Width", "Position"})
                EXPECT_FALSE(ini.Get("COLUMN" + std::to_string(k), key, "").empty()) << "COLUMN" << k << " " << key;
        EXPECT_FALSE(ReadFormColumns(f.path, 0, ColumnRules{}).empty()) << "nothing on screen";
        ColumnRules print;
        print.bForPrint = true;
        EXPECT_FALSE(ReadFormColumns(f.path, 0, print).empty()) << "nothing to print";

        std::set<std::string> captions;
        for (const ReportColumn& c : cols) {
            const std::string caption = Caption(c);
            SCOPED_TRACE(caption);
            const int p = c.Position;
            ASSERT_TRUE((p >= 1 && p <= 48) || (p <= -1 && p >= -18)) << "code " << p << " ends the row";
            if (p < 0) {
                EXPECT_TRUE(content.codes.count(p)) << "code " << p << " means nothing in these rows";
            }
            for (int v : ValuesReadBy(p))
                EXPECT_TRUE(content.values.count(v)) << "code " << p << " reads fValue[" << v << "], which the reader does not fill";
            EXPECT_GT(c.Width, 0);
            // The column dialogs list columns by Caption1 alone.
            EXPECT_TRUE(captions.insert(caption).second) << "Caption1 twice";
            if (CodeUsesFormat(p)) {
                const FormatShape s = ShapeOf(c.Format);
                EXPECT_EQ(s.bad, 0) << c.Format;
                if (CodeTakesTwoInts(p))
                    EXPECT_TRUE(s.ints == 2 && s.floats == 0) << c.Format;
                else
                    EXPECT_TRUE(s.floats == 1 && s.ints == 0) << c.Format;
            }
        }

        const ReportFormLayout layout = ReadFormLayout(f.path);
        EXPECT_FALSE(layout.strTitle.empty());
        EXPECT_TRUE(layout.nOrientation == 1 || layout.nOrientation == 2);
        for (int n : {layout.nRows11, layout.nRows12, layout.nRows21, layout.nRows22})
            EXPECT_GT(n, 0) << "page capacity";
        // The printed table fits across the page of the form's orientation.
        int width = 0;
        for (const ReportColumn& c : ReadFormColumns(f.path, 0, print))
            width += c.Width;
        EXPECT_LE(width, layout.nOrientation == 2 ? 2700 : 1850);
    }
}

// True when a Format with one float conversion prints no decimals.
bool PrintsWholeNumbers(const std::string& f)
{
    const std::size_t dot = f.find('.');
    return dot != std::string::npos && dot + 1 < f.size() && (f[dot + 1] == '0' || !std::isdigit(static_cast<unsigned char>(f[dot + 1])));
}

TEST(ShippedForms, EveryValueItsReaderFillsHasAColumn)
{
    // A value the reader delivers but no column of the form names is lost to
    // the operator: the table-columns dialog can only show form columns.
    for (const FormFile& f : ShippedForms()) {
        SCOPED_TRACE(f.path);
        const auto rows = RowsOf(f.code);
        const auto it = rows.find(f.kind);
        ASSERT_NE(it, rows.end());
        const RowContent& content = it->second;
        // Hidden columns (Output 0) count too: the operator can show them.
        plat::IniFile ini;
        ini.Load(f.path);
        std::set<int> shown;
        for (int k = 1; k <= ColumnSections(f.path); ++k) {
            const std::string section = "COLUMN" + std::to_string(k);
            const int p = std::atoi(ini.Get(section, "Position", "").c_str());
            const std::string format = ini.Get(section, "Format", "%8.3f");
            for (int v : ValuesReadBy(p))
                shown.insert(v);
            if (p >= 1 && p <= 48 && content.counts.count(p - 1)) {
                EXPECT_TRUE(PrintsWholeNumbers(format)) << "value " << p - 1 << " is a count: " << format;
            }
        }
        for (int v : content.values) {
            if (!content.noColumn.count(v)) {
                EXPECT_TRUE(shown.count(v)) << "fValue[" << v << "] has no column";
            }
        }
    }
}

TEST(ShippedForms, TemplatesFollowTheColumnsOfTheDailyForm3000)
{
    const std::string form = plat::ResolvePathNoCase(kDataFolder + ReportFormName(kTemplateDeviceType, 'D'));
    const std::vector<ColumnChoice> formChoices = ReadOutputChoices(form);
    ASSERT_FALSE(formChoices.empty());
    std::set<std::vector<int>> distinct;
    for (const std::string& path : TemplatePaths()) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(fs::exists(path));
        const ReportTemplate t = ReadReportTemplate(path);
        EXPECT_FALSE(t.strTitle.empty());
        ASSERT_EQ(t.arChoices.size(), formChoices.size());
        std::vector<int> outputs;
        for (std::size_t k = 0; k < formChoices.size(); ++k) {
            EXPECT_STREQ(t.arChoices[k].caption, formChoices[k].caption) << "column " << k + 1;
            EXPECT_TRUE(t.arChoices[k].nShown >= 0 && t.arChoices[k].nShown <= 2);
            outputs.push_back(t.arChoices[k].nShown);
        }
        EXPECT_TRUE(std::count(outputs.begin(), outputs.end(), 2) >= 2) << "prints too little";
        distinct.insert(outputs);
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kTemplateCount)) << "two templates choose the same columns";
}

TEST(ShippedForms, ApplyingATemplatePrintsExactlyItsChosenColumns)
{
    for (int index = 0; index < kTemplateCount; ++index) {
        SCOPED_TRACE(TemplateFileName(index));
        TempDir dir;
        const std::string formName = ReportFormName(kTemplateDeviceType, 'D');
        fs::copy_file(plat::ResolvePathNoCase(kDataFolder + formName), dir / formName);
        fs::copy_file(kDataFolder + TemplateFileName(index), dir / TemplateFileName(index));

        ReportHeader header;
        header.Clear();
        header.nDeviceType = kTemplateDeviceType;
        ReportHeader::SetText(header.szKind, "Days");
        header.nParamDays = 3;
        std::vector<ColumnChoice> choices;
        std::string error;
        ASSERT_TRUE(ApplyReportForm(dir.Path() + "/", index, header, choices, error)) << error;
        EXPECT_EQ(header.nParamDays, 0u);

        const ReportTemplate t = ReadReportTemplate(dir / TemplateFileName(index));
        std::vector<std::string> wantPrint, wantGrid;
        for (const ColumnChoice& c : t.arChoices) {
            if (c.nShown >= 2)
                wantPrint.push_back(c.caption);
            if (c.nShown >= 1)
                wantGrid.push_back(c.caption);
        }
        ColumnRules print;
        print.bForPrint = true;
        std::vector<std::string> gotPrint, gotGrid;
        for (const ReportColumn& c : ReadFormColumns(dir / formName, 0, print))
            gotPrint.push_back(Caption(c));
        for (const ReportColumn& c : ReadFormColumns(dir / formName, 0, ColumnRules{}))
            gotGrid.push_back(Caption(c));
        EXPECT_EQ(gotPrint, wantPrint);
        EXPECT_EQ(gotGrid, wantGrid);
        EXPECT_EQ(ReadFormTitle(dir / formName), t.strTitle);

        // The template's printout fits a portrait page.
        int width = 0;
        for (const ReportColumn& c : ReadFormColumns(dir / formName, 0, print))
            width += c.Width;
        EXPECT_LE(width, 1850);
    }
}

// True when `bytes` is valid UTF-8 (any byte above 0x7F belonging to a
// well-formed multi-byte sequence).
bool IsUtf8(const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = bytes[i];
        const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + extra >= bytes.size())
            return false;
        for (int k = 0; k < extra; ++k)
            if ((static_cast<unsigned char>(bytes[++i]) & 0xC0) != 0x80)
                return false;
    }
    return true;
}

TEST(ShippedForms, FilesAreCp1251TextWithCrLf)
{
    std::vector<std::string> paths = TemplatePaths();
    for (const FormFile& f : ShippedForms())
        paths.push_back(f.path);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::string bytes = ReadFile(path);
        ASSERT_FALSE(bytes.empty());
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "last line has no CR LF";
        bool high = false;
        std::string fault;  // the first bad byte, if any
        for (std::size_t i = 0; i < bytes.size() && fault.empty(); ++i) {
            const unsigned char c = bytes[i];
            const std::string at = " at byte " + std::to_string(i);
            if (c == '\n' && (i == 0 || bytes[i - 1] != '\r'))
                fault = "bare LF" + at;
            else if (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
                fault = "bare CR" + at;
            else if ((c < 0x20 && c != '\r' && c != '\n') || c == 0x7F)
                fault = "control byte " + std::to_string(c) + at;
            else if (c == 0x98)
                fault = "byte 0x98, which has no CP1251 character," + at;
            high = high || c >= 0x80;
        }
        EXPECT_EQ(fault, "");
        // Russian text in CP1251 is not valid UTF-8; a file converted the
        // wrong way (or left in UTF-8) would be.
        EXPECT_TRUE(high) << "no Cyrillic text at all";
        EXPECT_FALSE(IsUtf8(bytes)) << "the file is UTF-8, not CP1251";
        EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u) << "byte-order mark";
    }
}

TEST(ShippedForms, DailyForm3000ShowsItsQuantitiesUnderTheirCaptions)
{
    // A few anchors of the Кальво-3 daily layout that the alarm marks and
    // thresholds rely on: pressures p1, p2 and p3 are values 4, 5 and 13, mass
    // M3 is value 8, M4 value 9, M5 value 12, the circuit volumes 21-24,
    // operating hours value 46.
    const std::string form = plat::ResolvePathNoCase(kDataFolder + ReportFormName(3000, 'D'));
    ColumnRules all;
    all.bShowT1T2M1M2 = all.bShowM3M4 = true;
    std::map<std::string, int> byCaption;
    for (const ReportColumn& c : ReadFormColumns(form, 0, all))
        byCaption[Caption(c)] = c.Position;
    const std::vector<std::pair<const char*, int>> anchors = {
        {"Дата", -2}, {"T1", 1}, {"T2", 2}, {"p1", 5}, {"p2", 6}, {"p3", 14}, {"M1", 7}, {"M2", 8}, {"M3", 9},
        {"M4", 10}, {"M5", 13}, {"V1", 22}, {"V3", 24}, {"V4", 25}, {"Q1", 11}, {"Q2", 12}, {"Tраб", -11},
        {"M3-M4", -14},
    };
    for (const auto& [caption, code] : anchors) {
        const auto it = byCaption.find(plat::Cp(caption));
        ASSERT_NE(it, byCaption.end()) << caption;
        EXPECT_EQ(it->second, code) << caption;
    }
}

}  // namespace
