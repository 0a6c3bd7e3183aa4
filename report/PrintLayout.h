#pragma once
// What a printed report holds, without drawing: the form's print settings
// and texts, the print columns, the print rows with their totals row, the
// page table, the meter line, the header block's scheme and formula texts
// and the control code of the last page. The page drawing (report/ui)
// reads everything from here, so the printer, the preview and a PDF get the
// same pages, and a print that starts on a later page has all it needs.
//
// Texts are CP1251 bytes.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "reading/Records.h"
#include "report/ReportForm.h"
#include "report/ReportHeader.h"

// The printed dating line names the current month and year while set, else
// it is the blank line to fill in by hand. Starts set; the dating dialog
// before a preview and the dating option of the main window change it.
extern bool g_bDateByCurrent;

// Most print columns a row holds, and the longest cell text.
constexpr int kMaxPrintColumns = 48;
constexpr int kMaxPrintCellText = 31;

// One printed table row: the cell texts in print-column order and the
// index of its document record (0 in the totals row).
struct PrintRow {
    std::vector<std::string> arCells;
    int nRecord = 0;
};

// The page table of `rows` print rows: entry k is the number of rows on
// pages 1 to k (entry 0 is 0), so the table has pages + 1 entries. n11: a
// first page that is also the last; n12: a first page with more after it;
// n21, n22 the same for later pages. Capacities below 1 count as 1. A last
// page of a single row takes one more from the page before it when that one
// keeps at least one. No rows: one empty page.
std::vector<int> BuildPageTable(int rows, int n11, int n12, int n21, int n22);

// The flow-channel control line of the last page ("Код контроля каналов
// измерения расхода cntr. = ..."), for a control value (the threshold byte
// plus 0x8000) and the channel byte; empty when the control value is below
// 0x8000.
std::string ControlCodeLine(int control, int channel);

// The heat-supply scheme block of the first page.
struct SchemeBlock {
    bool bPresent = false;
    std::string strScheme;    // "\r\nСхема теплоснабжения ..." (starts with an empty line)
    std::string strCaption;   // "Алгоритмы вычисления тепловой мощности:"
    bool bFormulas = false;   // the two formula texts follow
    std::string arFormula[2];
};
// Without a first heat-formula label: the scheme label alone. With one, for
// an hourly or daily report of family 3: the supply scheme of the first
// record (fValue[42], plus 100 in summer) and the two formulas. Otherwise
// nothing.
SchemeBlock SchemeBlockOf(const ReportHeader& header, const std::vector<ReportRecord>& records);
// The supply scheme text of a value s: "\r\nСхема теплоснабжения 5 (лето)".
std::string SchemeText(float s);

// "ТИС: <model>  № <serial>" and, with a station name, "       Объект:
// <name>": the meter line of every page.
std::string MeterLine(const ReportHeader& header);
// "        Дата установки: dd.mm.yy" of the header.
std::string InstallDateText(const ReportHeader& header);

// How preparing a print ended.
enum class PrintPrepareResult {
    Ok,
    NoColumns,    // "Ошибка чтения <form path>"
    NoSelection,  // "Нет выбранных строк"
    BadSelection, // "Неверный выбор"
};

class CPrintLayout {
public:
    // Reads the form of `header` from `appFolder` (print rules). The dating
    // line by `dateByCurrent` at `now`. False with the message in
    // `errorText` when the form yields no print column.
    bool LoadReportLayout(const std::string& appFolder, const ReportHeader& header, bool dateByCurrent,
                          std::time_t now, std::string& errorText);
    // The print rows of grid rows first..last (records first-1..last-1) and
    // the totals row; the meter line. False with the message when no row is
    // chosen (first 0) or the choice lies beyond the records.
    bool BuildPrintRows(const std::vector<ReportRecord>& records, const ReportHeader& header, int first,
                        int last, std::string& errorText);
    // The page table of the print rows (after BuildPrintRows).
    void Paginate();
    // All three steps; the result says which failed.
    PrintPrepareResult Prepare(const std::string& appFolder, const std::vector<ReportRecord>& records,
                               const ReportHeader& header, int first, int last, bool dateByCurrent,
                               std::time_t now, std::string& errorText);

    int PageCount() const { return static_cast<int>(m_arPageTable.size()) - 1; }
    // The print rows of page `page` (1-based): [PageBegin, PageEnd).
    int PageBegin(int page) const { return m_arPageTable[page - 1]; }
    int PageEnd(int page) const { return m_arPageTable[page]; }
    bool IsTotalsRow(int row) const { return m_bTotals && row == static_cast<int>(m_arRows.size()) - 1; }
    // The flow-channel line of the last page; empty when there is none.
    std::string ControlLine() const { return ControlCodeLine(m_nControl, m_nChannel); }

    // Print settings and texts of the form.
    int m_nRows11 = 10, m_nRows12 = 10, m_nRows21 = 10, m_nRows22 = 10;
    int m_nOrientation = 1;  // 1 portrait, 2 landscape
    std::string m_strTitle;
    std::string m_strDating;
    std::vector<std::string> m_arText1;  // or the three subscriber lines
    std::vector<std::string> m_arText2;
    std::vector<ReportColumn> m_arColumns;  // print columns (at most 48 used)

    // What was laid out for the print.
    std::vector<PrintRow> m_arRows;
    bool m_bTotals = false;
    std::vector<int> m_arPageTable{0, 0};
    std::string m_strMeterLine;
    int m_nControl = 0;  // threshold byte + 0x8000 of the last value cell, 0 without row kind
    int m_nChannel = 0;  // channel byte of that row

private:
    void BuildTotalsRow(const std::vector<double>& acc, int rowCount);
};
