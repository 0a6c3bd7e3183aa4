/*
 * Reads and writes the INI files that describe report forms, and applies ready-made templates to
 * them. Columns are sections COLUMN1, COLUMN2 and so on, and the number k ties things together:
 * section k, bit k-1 of a column mask and element k-1 of a choice list mean the same column. The
 * choice readers keep that order and the save functions depend on it. ApplyReportForm joins the
 * two sides: it reads a template's choices and title and writes them into the form that belongs to
 * the header.
 */
#include "report/ReportForm.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/NumberText.h"
#include "platform/Profile.h"

namespace {

// A value as the private-profile reads give it: `def` when missing, cut to
// at most `maxLength` characters.
std::string Value(const plat::IniFile& ini, const std::string& section, const std::string& key,
                  const std::string& def, std::size_t maxLength)
{
    std::string v = ini.Get(section, key, def);
    if (v.size() > maxLength)
        v.resize(maxLength);
    return v;
}

std::string ColumnSection(int k) { return "COLUMN" + std::to_string(k); }

plat::IniFile LoadIni(const std::string& path)
{
    plat::IniFile ini;
    ini.Load(path);
    return ini;
}

// Tells which position codes the grid shows whatever the mask or Output says. Each of the two
// switches covers its own codes, and neither has an effect in print.
bool IsAlwaysShownInGrid(int code, const ColumnRules& rules)
{
    if (rules.bForPrint)
        return false;
    if (rules.bShowT1T2M1M2 && (code == -12 || code == -13 || code == -17))
        return true;
    return rules.bShowM3M4 && (code == -14 || code == -18);
}

// Goes by the same index as kTemplateMenuTexts below: entry k of one belongs to entry k of the
// other, so a change of order must be made in both.
const std::array<const char*, kTemplateCount> kTemplateFiles = {
    "FrmHeat.ini",     "FrmHeatWithInjection.ini", "FrmHWS.ini",      "FrmHWSwithCirc.ini", "FrmColdWS3.ini",
    "FrmColdWS4.ini",  "FrmColdWS5.ini",           "FrmColdWS3V.ini", "FrmColdWS4V.ini",    "FrmColdWS5V.ini",
};

const std::array<const char*, kTemplateCount> kTemplateMenuTexts = {
    "Отопление",
    "Отопление с подпиткой",
    "ГВС",
    "ГВС с циркуляцией",
    "ХВС 3-й канал (тонны)",
    "ХВС 4-й канал (тонны)",
    "ХВС 5-й канал (тонны)",
    "ХВС 3-й канал (м.куб.)",
    "ХВС 4-й канал (м.куб.)",
    "ХВС 5-й канал (м.куб.)",
};

// An index out of range becomes 0, so both tables are read within their bounds and a wrong index
// means the first template.
int TemplateIndex(int index) { return index < 0 || index >= kTemplateCount ? 0 : index; }

}  // namespace

std::string ReportFormName(int deviceType, char kindLetter)
{
    // Device type 3001 with kind letter D gives "FRM3001D.INI".
    std::string name = "FRM" + std::to_string(deviceType);
    name += kindLetter;
    name += ".INI";
    return name;
}

std::string ReportFormPath(const std::string& appFolder, const ReportHeader& header)
{
    // Without a kind letter there is no form. The empty path is the signal for that, and the
    // column, title and save functions below return early on it.
    if (header.KindLetter() == 0)
        return {};
    return plat::ResolvePathNoCase(appFolder + ReportFormName(header.nDeviceType, header.KindLetter()));
}

std::vector<ReportColumn> ReadFormColumns(const std::string& formPath, std::uint32_t mask, const ColumnRules& rules)
{
    std::vector<ReportColumn> columns;
    if (formPath.empty())
        return columns;
    const plat::IniFile ini = LoadIni(formPath);
    // Output 2 shows a column in the grid and in print, 1 in the grid alone, and 0 in neither, as
    // long as no mask is set.
    const int minOutput = rules.bForPrint ? 2 : 1;
    for (int k = 1; k <= kMaxFormColumns; ++k) {
        const std::string sec = ColumnSection(k);
        const std::string caption1 = Value(ini, sec, "Caption1", "", 18);
        // The first section without a caption ends the list, so columns after a gap in the
        // numbering are not read.
        if (caption1.empty())
            break;
        const std::string caption2 = Value(ini, sec, "Caption2", "", 18);
        const std::string format = Value(ini, sec, "Format", "%8.3f", 14);
        const std::string width = Value(ini, sec, "Width", "", 159);
        // A missing width, like a missing position below, ends the whole list and does not just
        // skip this column.
        if (width.empty())
            break;
        const std::string sum = Value(ini, sec, "Sum", "0", 159);
        const std::string average = Value(ini, sec, "Average", "0", 159);
        const std::string position = Value(ini, sec, "Position", "", 159);
        if (position.empty())
            break;
        const int output = plat::LeadingInt(Value(ini, sec, "Output", "2", 159));

        ReportColumn c{};
        ReportHeader::SetText(c.Caption1, caption1);
        ReportHeader::SetText(c.Caption2, caption2);
        ReportHeader::SetText(c.Format, format);
        c.Width = plat::LeadingInt(width);
        c.Sum = plat::LeadingInt(sum);
        c.Average = plat::LeadingInt(average);
        c.Position = plat::LeadingInt(position);

        // Bit k-1 of the mask; sections above 32 have no bit.
        const std::uint32_t bit = k <= kMaskBits ? (std::uint32_t{1} << (k - 1)) : 0;
        bool taken;
        // Three sources in order of rank: the codes forced by the grid rules, then a nonzero mask,
        // then Output. Mask 0x5 takes columns 1 and 3 whatever their Output says; a section beyond
        // the mask's bits is then taken only if its code is forced.
        if (IsAlwaysShownInGrid(c.Position, rules))
            taken = true;
        else if (mask != 0)
            taken = (mask & bit) != 0;
        else
            taken = output >= minOutput;
        if (taken)
            columns.push_back(c);
    }
    return columns;
}

std::vector<std::string> ReadFormTextLines(const std::string& formPath, const std::string& section, int maxKeys)
{
    std::vector<std::string> lines;
    if (formPath.empty())
        return lines;
    const plat::IniFile ini = LoadIni(formPath);
    for (int k = 1; k <= maxKeys; ++k) {
        // The default is a backslash, so a missing key ends the list just as a line starting with
        // a backslash does. A key with an empty value is kept as a blank line.
        std::string line = Value(ini, section, std::to_string(k), "\\", 158);
        if (!line.empty() && line[0] == '\\')
            break;
        lines.push_back(std::move(line));
    }
    return lines;
}

ReportFormLayout ReadFormLayout(const std::string& formPath)
{
    ReportFormLayout layout;
    const plat::IniFile ini = LoadIni(formPath);
    layout.nRows11 = plat::LeadingInt(Value(ini, "COMMON", "NumberOfRows11", "10", 159));
    layout.nRows12 = plat::LeadingInt(Value(ini, "COMMON", "NumberOfRows12", "10", 159));
    layout.nRows21 = plat::LeadingInt(Value(ini, "COMMON", "NumberOfRows21", "10", 159));
    layout.nRows22 = plat::LeadingInt(Value(ini, "COMMON", "NumberOfRows22", "10", 159));
    // Format in COMMON is the page orientation; Format in a column section is the number format of
    // its cells.
    layout.nOrientation = plat::LeadingInt(Value(ini, "COMMON", "Format", "1", 159));
    // A form set to 40 rows comes out as 24. The default of 10 comes out as -6, and BuildPageTable
    // later counts that as 1.
    if (layout.nOrientation == 2) {
        // A landscape page holds 16 rows less.
        layout.nRows11 -= 16;
        layout.nRows12 -= 16;
        layout.nRows21 -= 16;
        layout.nRows22 -= 16;
    }
    layout.strTitle = Value(ini, "HEADER", "1", "", 159);
    layout.arText1 = ReadFormTextLines(formPath, "TEXT1", 30);
    layout.arText2 = ReadFormTextLines(formPath, "TEXT2", 10);
    return layout;
}

std::string ReadFormTitle(const std::string& formPath, int maxLength)
{
    if (formPath.empty())
        return {};
    // A negative length is raised to 0 first; cast directly to size_t it would become a huge
    // limit.
    return Value(LoadIni(formPath), "HEADER", "1", "", static_cast<std::size_t>(std::max(maxLength, 0)));
}

int ReadFormOrientation(const std::string& formPath)
{
    if (formPath.empty())
        return 1;
    // Returned as the file has it, so the caller may get a value other than 1 or 2.
    return plat::LeadingInt(Value(LoadIni(formPath), "COMMON", "Format", "1", 159));
}

bool WriteFormOrientation(const std::string& formPath, int orientation)
{
    if (formPath.empty())
        return false;
    return plat::WriteProfileString("COMMON", "Format", std::to_string(orientation), formPath);
}

ColumnChoice MakeColumnChoice(const std::string& caption, int shown, int width)
{
    ColumnChoice c{};
    ReportHeader::SetText(c.caption, caption);
    c.nShown = shown;
    c.nWidth = width;
    return c;
}

bool SaveColumnOutput(const std::string& formPath, const std::vector<ColumnChoice>& choices, int count,
                      const std::string& title)
{
    if (formPath.empty())
        return false;
    plat::IniFile ini = LoadIni(formPath);
    // A count larger than the list is lowered to its size, which keeps choices[k - 1] in range.
    count = std::min<int>(count, static_cast<int>(choices.size()));
    // Element k-1 goes to section COLUMNk, so the choices must be in form order, without columns
    // left out.
    for (int k = 1; k <= count; ++k)
        ini.Set(ColumnSection(k), "Output", std::to_string(choices[k - 1].nShown));
    // The title is written on each save, even when empty; a caller that wants to keep the old one
    // has to pass it in.
    ini.Set("HEADER", "1", title);
    return ini.Save();
}

bool SaveColumnWidths(const std::string& formPath, const std::vector<ColumnChoice>& choices, int count)
{
    if (formPath.empty())
        return false;
    plat::IniFile ini = LoadIni(formPath);
    count = std::min<int>(count, static_cast<int>(choices.size()));
    // The same pairing of element and section as in SaveColumnOutput; here the widths alone
    // change.
    for (int k = 1; k <= count; ++k)
        ini.Set(ColumnSection(k), "Width", std::to_string(choices[k - 1].nWidth));
    return ini.Save();
}

std::vector<ColumnChoice> ReadOutputChoices(const std::string& formPath)
{
    std::vector<ColumnChoice> choices;
    if (formPath.empty())
        return choices;
    const plat::IniFile ini = LoadIni(formPath);
    for (int k = 1; k <= kMaxFormColumns; ++k) {
        const std::string sec = ColumnSection(k);
        const int output = plat::LeadingInt(Value(ini, sec, "Output", "2", 9));
        // Stopping at the first empty caption keeps the list free of gaps, which is the order
        // SaveColumnOutput expects.
        const std::string caption = Value(ini, sec, "Caption1", "", 18);
        if (caption.empty())
            break;
        choices.push_back(MakeColumnChoice(caption, output));
    }
    return choices;
}

std::vector<ColumnChoice> ReadWidthChoices(const std::string& formPath, std::uint32_t mask, int& count)
{
    std::vector<ColumnChoice> choices;
    const plat::IniFile ini = LoadIni(formPath);
    int empty = 0;
    // Unlike the other readers this one does not stop at an empty caption: the list has kWidthRows
    // entries in any case, with a placeholder caption for unused sections.
    for (int k = 1; k <= kWidthRows; ++k) {
        const std::string sec = ColumnSection(k);
        const int width = plat::LeadingInt(Value(ini, sec, "Width", "200", 159));
        int shown;
        // A set mask is translated to the Output scale, 2 for shown and 0 for hidden. The shift is
        // defined up to k = 32, so kWidthRows must not exceed that.
        if (mask != 0)
            shown = (mask & (std::uint32_t{1} << (k - 1))) != 0 ? 2 : 0;
        else
            shown = plat::LeadingInt(Value(ini, sec, "Output", "0", 159));
        std::string caption = Value(ini, sec, "Caption1", "", 18);
        if (caption.empty()) {
            caption = plat::Cp("пусто");
            ++empty;
        }
        choices.push_back(MakeColumnChoice(caption, shown, width));
    }
    // Counts the sections that have a caption. It can serve as the count for SaveColumnWidths when
    // the empty sections come last, since that function writes the first entries.
    count = kWidthRows - empty;
    return choices;
}

const char* TemplateFileName(int index) { return kTemplateFiles[TemplateIndex(index)]; }

std::string TemplateMenuText(int index) { return plat::Cp(kTemplateMenuTexts[TemplateIndex(index)]); }

bool TemplatesApply(const ReportHeader& header)
{
    return header.nDeviceType == kTemplateDeviceType && header.KindLetter() == 'D';
}

ReportTemplate ReadReportTemplate(const std::string& templatePath)
{
    ReportTemplate t;
    const plat::IniFile ini = LoadIni(templatePath);
    t.strTitle = Value(ini, "HEADER", "1", "", 255);
    for (int k = 1; k <= kMaxFormColumns; ++k) {
        const std::string sec = ColumnSection(k);
        const std::string caption = Value(ini, sec, "Caption1", "", 18);
        // A template with no first caption gives an empty choice list, which ApplyReportForm takes
        // as the sign of an unreadable template.
        if (caption.empty())
            break;
        const int output = plat::LeadingInt(Value(ini, sec, "Output", "2", 159));
        t.arChoices.push_back(MakeColumnChoice(caption, output));
    }
    return t;
}

bool ApplyReportForm(const std::string& appFolder, int index, ReportHeader& header,
                     std::vector<ColumnChoice>& choices, std::string& errorText)
{
    const std::string formPath = ReportFormPath(appFolder, header);
    const std::string templatePath = plat::ResolvePathNoCase(appFolder + TemplateFileName(index));
    // With no form for this header the result is false and errorText stays as the caller passed
    // it.
    if (formPath.empty())
        return false;
    ReportTemplate t = ReadReportTemplate(templatePath);
    if (t.arChoices.empty()) {
        // A missing or empty template would hide every column: change nothing.
        errorText = plat::Cp("Ошибка чтения ") + plat::Utf8ToCp1251(templatePath);
        return false;
    }
    // A nonzero mask outranks Output in ReadFormColumns, so the template's choices would have no
    // effect while the masks remain. This comes after the template check, so an unreadable
    // template leaves the header as it was.
    header.ClearMasks();
    choices = t.arChoices;
    // SaveColumnOutput overwrites the title, so when the template has none the form's present
    // title is read and written back.
    const std::string title = t.strTitle.empty() ? ReadFormTitle(formPath) : t.strTitle;
    if (!SaveColumnOutput(formPath, choices, static_cast<int>(choices.size()), title)) {
        errorText = plat::Cp("Не удается сохранить файл ") + plat::Utf8ToCp1251(formPath);
        return false;
    }
    return true;
}
