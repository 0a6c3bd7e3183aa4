#pragma once
// The logic of the three report setup dialogs, without widgets: the
// table-columns dialog (which form columns are shown), the column-widths
// dialog (printed widths) and the dating dialog (the dating line of the
// printout). The caller fills their data before running them and reads it
// afterwards; the widgets (report/ui) show the boxes and edits these
// classes describe and hand their states back.

#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "reading/NumEdit.h"
#include "report/ReportForm.h"

// Check-box states as a widget reports them.
constexpr int kBoxUnchecked = 0;
constexpr int kBoxChecked = 1;
constexpr int kBoxIndeterminate = 2;

class CTableColumnsDlg {
public:
    static constexpr int kBoxCount = 50;
    // Control ids of the check boxes, in row order.
    static const std::array<int, kBoxCount> kBoxIds;

    std::vector<ColumnChoice> m_arChoices;
    int m_nCount = 0;        // choices in use (at most 50)
    bool m_bChanged = false; // after a cancel: whether any box differed

    void SetChoices(std::vector<ColumnChoice> choices);

    struct Box {
        std::string text;  // CP1251
        bool bEnabled = false;
        int nState = kBoxUnchecked;
    };
    // The 50 boxes on opening: box k below the count checked when choice k
    // is shown (2), its text the caption; the rest disabled, "пусто".
    std::array<Box, kBoxCount> BoxesOnOpen() const;
    // OK: shown-state 2 for a checked box, 0 for an unchecked one; an
    // indeterminate box leaves its choice.
    void OnOK(const std::array<int, kBoxCount>& states);
    // Cancel: the choices take the boxes' states as on OK, and the changed
    // flag tells whether any box differed from its stored state.
    void OnCancel(const std::array<int, kBoxCount>& states);
};

class CColumnWidthDlg {
public:
    static constexpr int kRowCount = kWidthRows;  // 27
    static constexpr int kEditRoom = 30;          // numeric edits held; 27 used
    static constexpr int kMinWidth = 1;
    static constexpr int kMaxWidth = 300;
    static const std::array<int, kRowCount> kLabelIds;
    static const std::array<int, kRowCount> kEditIds;

    // The edits take widths of 1 to 300 while the operator types.
    CColumnWidthDlg();

    std::vector<ColumnChoice> m_arChoices;  // 27 rows
    int m_nCount = 0;
    bool m_bChanged = false;
    // The width edits of the rows, in row order. A widget shows each and
    // feeds it the typed characters.
    std::array<CNumEdit, kEditRoom> m_Edits;

    void SetChoices(std::vector<ColumnChoice> choices, int count);

    struct Row {
        std::string caption;  // CP1251
        std::string width;    // decimal text
        bool bEnabled = false;
    };
    // The 27 rows on opening: label and edit enabled only for a shown
    // column (2); the edit holds the width in decimal.
    std::array<Row, kRowCount> RowsOnOpen() const;
    // Opening: every row's edit takes the row's width in decimal; from then
    // on a change of any edit sets the changed flag.
    void OnInitDialog();
    // Any edit changed.
    void OnChangeWidth() { m_bChanged = true; }
    // OK: every row's width is its edit's text read as an unsigned decimal.
    // An enabled row whose edit was emptied or holds less than 1 takes 1
    // (a width of 0 would hide the report's later columns); a disabled row
    // whose text is no number keeps its width.
    void OnOK();
    // Cancel: count and changed flag 0 (the caller saves nothing).
    void OnCancel();
};

class CReportDatingDlg {
public:
    bool m_bChoice = true;         // true: the current month's line
    std::string m_strCurrentText;  // text of the first radio button (CP1251)

    // The label of the first choice: " за  " + month name + "  %Y г." of
    // `now` (local time).
    static std::string CurrentMonthText(std::time_t now);
    static std::string SecondChoiceText();  // " за ______________  20___г."
    void OnOK(bool firstChecked) { m_bChoice = firstChecked; }
};

// The month name (nominative, CP1251) of month 1..12; "" otherwise.
std::string MonthName(int month);
// The printed dating line: "за  " + month + "  %Y г." when `byCurrent`,
// else "за ________________  20___ г.".
std::string DatingLine(bool byCurrent, std::time_t now);
