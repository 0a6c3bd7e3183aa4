#pragma once
// Report forms: the ini files "FRM<type code><kind letter>.INI" in the
// program folder that lay out the report table of one device type and one
// request kind (columns with captions, formats, value codes, printed widths,
// print settings, title and free text lines), and the ten templates that
// choose the columns of the daily report of type code 3000.
//
// File names are matched without regard to case. Texts are CP1251 bytes;
// `appFolder` is the program folder with its trailing '/'.

#include <cstdint>
#include <string>
#include <vector>

#include "report/ReportHeader.h"

// One column of a report form.
struct ReportColumn {
    char Caption1[20];
    char Caption2[20];
    char Format[16];
    std::int32_t Sum;
    std::int32_t Average;
    std::int32_t Width;     // printed width, tenths of a millimetre
    std::int32_t Position;  // value code
};

constexpr int kMaxFormColumns = 50;
// Sections above 32 are never taken while a column mask applies.
constexpr int kMaskBits = 32;

// Which reader takes the columns: the screen grid (Output at least 1, and
// the two display options) or the printout (Output at least 2).
struct ColumnRules {
    bool bForPrint = false;
    bool bShowT1T2M1M2 = false;  // grid: codes -12, -13, -17 always shown
    bool bShowM3M4 = false;      // grid: codes -14, -18 always shown
};

// "FRM%d%c.INI" of the type code and kind letter.
std::string ReportFormName(int deviceType, char kindLetter);
// The form file of a report header in `appFolder`, resolved without case;
// empty when the header's kind text is empty (such a report has no form).
std::string ReportFormPath(const std::string& appFolder, const ReportHeader& header);

// The column list of a form (at most 50 entries, in section order), by the
// rules above and `mask` (the header's mask of its kind; 0 = none). A
// missing file yields an empty list.
std::vector<ReportColumn> ReadFormColumns(const std::string& formPath, std::uint32_t mask,
                                          const ColumnRules& rules);

// The print settings and texts of a form.
struct ReportFormLayout {
    int nRows11 = 10;      // rows on a first page that is also the last
    int nRows12 = 10;      // rows on a first page that has more pages after it
    int nRows21 = 10;      // rows on a later page that is the last
    int nRows22 = 10;      // rows on a later page that is not the last
    int nOrientation = 1;  // 1 portrait, 2 landscape
    std::string strTitle;  // [HEADER] 1
    std::vector<std::string> arText1;  // lines under the title
    std::vector<std::string> arText2;  // lines at the end of the last page
};
// Reads [COMMON], [HEADER] and the two text sections. In landscape (Format
// 2) every row count is 16 less.
ReportFormLayout ReadFormLayout(const std::string& formPath);
// [TEXT1] (at most 30 keys) or [TEXT2] (at most 10): keys "1", "2", ... up
// to the first value beginning with a backslash or a missing key.
std::vector<std::string> ReadFormTextLines(const std::string& formPath, const std::string& section, int maxKeys);
// [HEADER] 1 of a form, at most `maxLength` characters.
std::string ReadFormTitle(const std::string& formPath, int maxLength = 159);
// [COMMON] Format: 1 portrait, 2 landscape (default 1).
int ReadFormOrientation(const std::string& formPath);
bool WriteFormOrientation(const std::string& formPath, int orientation);

// One row of the table-columns and column-widths dialogs.
struct ColumnChoice {
    char caption[20];
    std::int32_t nShown;  // 2 shown, 0 not shown (the form's Output)
    std::int32_t nWidth;  // tenths of a millimetre
};
ColumnChoice MakeColumnChoice(const std::string& caption, int shown, int width = 0);

// Writes Output of choices 1..count into [COLUMNk], then `title` into
// [HEADER] 1, in one rewrite of the form. False when it cannot be written.
bool SaveColumnOutput(const std::string& formPath, const std::vector<ColumnChoice>& choices, int count,
                      const std::string& title);
// Writes Width of choices 1..count into [COLUMNk]. False when it cannot be
// written.
bool SaveColumnWidths(const std::string& formPath, const std::vector<ColumnChoice>& choices, int count);

// The choices of the table-columns dialog read from a form: for k = 1..50
// Output (default "2") and Caption1, up to the first empty Caption1.
std::vector<ColumnChoice> ReadOutputChoices(const std::string& formPath);
// The 27 rows of the column-widths dialog: Width (default 200), shown-state
// 2 when bit k-1 of a non-zero `mask` is set, else the Output value (default
// 0), Caption1 or "пусто". `count` receives 27 less the empty captions.
std::vector<ColumnChoice> ReadWidthChoices(const std::string& formPath, std::uint32_t mask, int& count);
constexpr int kWidthRows = 27;

// --- templates of the daily report of type code 3000 ---------------------
constexpr int kTemplateCount = 10;
constexpr int kTemplateDeviceType = 3000;
constexpr int kFirstTemplateCommand = 32844;
// The template file name of `index`; an index outside 0..9 counts as 0.
const char* TemplateFileName(int index);
// The menu text of template `index` (UTF-8 source text; CP1251 here).
std::string TemplateMenuText(int index);
// Templates apply only to a report of type code 3000 and kind 'D'.
bool TemplatesApply(const ReportHeader& header);

// What a template holds: its title ([HEADER] 1, up to 255 characters) and
// its column choices (Caption1 up to 18 characters, Output default "2").
struct ReportTemplate {
    std::string strTitle;
    std::vector<ColumnChoice> arChoices;
};
ReportTemplate ReadReportTemplate(const std::string& templatePath);

// Applies template `index` (from `appFolder`) to the report's own form:
// clears the header's three masks, writes the template's Output values and
// the title (the template's when it has one, else the form's own) into the
// form. `choices` receives the template's choices (the table-columns
// dialog's list). False, changing nothing, when the report has no form or
// the template is missing or names no column (`errorText` then says which
// file); false when the form cannot be written. The caller refills the grid.
bool ApplyReportForm(const std::string& appFolder, int index, ReportHeader& header,
                     std::vector<ColumnChoice>& choices, std::string& errorText);
