/*
 * Paints a laid-out report page by page through CPrintPage and CPrintTable. PrintPages sets the
 * orientation, settles the page range and opens the painter, then calls OnPrint for each page;
 * OnPrint itself needs just an active painter and a rectangle in device units. Down a page, y is
 * passed along in tenths of a millimetre: a block returns its bottom and the next one starts from
 * there, so blocks must be drawn in page order. Page numbers start at 1.
 */
#include "report/ui/ReportPrinter.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cstdio>

#include "platform/CodePage.h"
#include "report/ui/PrintPage.h"
#include "report/ui/PrintTable.h"

namespace {

// Where the texts and the table of a page start, tenths of a millimetre.
constexpr int kTextLeft = 125;
constexpr int kRowHeight = 50;

std::string PageNumberText(int page)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", page);
    return plat::Cp("Стр. ") + buf;
}

}  // namespace

void CReportPrinter::PrepareDevice(QPrinter& printer) const
{
    printer.setPageOrientation(m_Layout.m_nOrientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool CReportPrinter::PrintPages(QPrinter& printer) const
{
    // The orientation is set before begin() so that the printer's width and height below already
    // match it.
    PrepareDevice(printer);
    const int count = m_Layout.PageCount();
    int from = printer.fromPage();
    int to = printer.toPage();
    // Qt reports 0 for both ends when no range was chosen, which means the whole report.
    if (from <= 0 || to <= 0) {
        from = 1;
        to = count;
    }
    // `from` is settled first because it is the lower bound for `to`. With 5 pages, 3 to 9 becomes
    // 3 to 5, and 7 to 9 becomes page 5 alone. std::clamp requires `count` to be at least 1.
    from = std::clamp(from, 1, count);
    to = std::clamp(to, from, count);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    for (int page = from; page <= to; ++page) {
        // begin() already opened the first page, so newPage() is called just between pages;
        // calling it for the first would put out a blank sheet.
        if (page > from && !printer.newPage())
            break;
        OnPrint(painter, QRect(0, 0, printer.width(), printer.height()), page);
    }
    return painter.end();
}

void CReportPrinter::OnPrint(QPainter& painter, const QRect& deviceRect, int pageNo) const
{
    CPrintPage page(painter, deviceRect);
    int y;
    if (pageNo == 1) {
        y = PrintHeader(page);
    } else {
        page.SetFontSize(10);
        y = page.TextRow(50, PageNumberText(pageNo));
        y = page.TextRow(y + 50, m_Layout.m_strMeterLine);
    }
    // A page without rows gets no table, not even headings; y then stays below the heading texts.
    if (m_Layout.PageEnd(pageNo) != m_Layout.PageBegin(pageNo))
        y = PrintTable(page, pageNo, y);
    y += 50;
    page.SetFontSize(10);
    // The control legend and the closing texts belong under the last table, so other pages end
    // here.
    if (pageNo != m_Layout.PageCount())
        return;
    const std::string control = m_Layout.ControlLine();
    if (!control.empty()) {
        y = page.TextLine(kTextLeft, y, plat::Cp("Н  -  нештатная ситуация"));
        y = page.TextLine(kTextLeft, y, plat::Cp("Р  -  договорное пороговое значение"));
        y = page.TextLine(kTextLeft, y, control) + 50;
    }
    for (const std::string& line : m_Layout.m_arText2)
        y = page.TextLine(kTextLeft, y, line);
}

int CReportPrinter::PrintHeader(CPrintPage& page) const
{
    page.SetFontSize(12);
    int y = page.TextRow(50, m_Layout.m_strTitle);
    page.SetFontSize(10);
    y = page.TextRow(y + 25, m_Layout.m_strDating) + 50;
    for (const std::string& line : m_Layout.m_arText1)
        y = page.TextLine(kTextLeft, y, line);

    const SchemeBlock scheme = SchemeBlockOf(m_Header, m_Records);
    if (scheme.bPresent) {
        int b = page.TextLine(kTextLeft, y, scheme.strScheme);
        b = page.TextLine(kTextLeft, b + 10, scheme.strCaption);
        // The formulas advance by fixed steps, not by their measured bottoms: with b at 600 they
        // start at 610 and 660, and y becomes 710. Without formulas y becomes 700.
        if (scheme.bFormulas) {
            page.TextLine(kTextLeft, b + 10, scheme.arFormula[0]);
            page.TextLine(kTextLeft, b + 60, scheme.arFormula[1]);
            y = b + 110;
        } else {
            y = b + 100;
        }
    }
    return page.TextLine(kTextLeft, y + 25, m_Layout.m_strMeterLine + " " + InstallDateText(m_Header));
}

bool CReportPrinter::StartsNewPeriod(int row) const
{
    const int index = m_Layout.m_arRows[row].nRecord;
    // Record 0 has no predecessor to compare with, and a row whose index lies outside the records
    // never starts a period.
    if (index <= 0 || index >= static_cast<int>(m_Records.size()))
        return false;
    // The comparison is with the preceding record, not the preceding printed row. When the first
    // record of a month is not printed, the month's next one gets no line.
    const ReportRecord& a = m_Records[index - 1];
    const ReportRecord& b = m_Records[index];
    const std::string kind = ReportHeader::GetText(m_Header.szKind);
    const bool newMonth = a.byMonth != b.byMonth || a.byYear != b.byYear;
    if (kind == "Hours")
        return newMonth || a.byDay != b.byDay;
    return kind == "Days" && newMonth;
}

int CReportPrinter::PrintTable(CPrintPage& page, int pageNo, int y) const
{
    const int begin = m_Layout.PageBegin(pageNo);
    const int end = std::min<int>(m_Layout.PageEnd(pageNo), static_cast<int>(m_Layout.m_arRows.size()));
    CPrintTable table(page);
    table.SetOrigin(kTextLeft, y + 50);
    // The two extra rows hold the captions, so report row `begin` lands in table row 2.
    table.SetRows(end - begin + 2, kRowHeight);
    page.SetFontSize(10);
    const std::vector<ReportColumn>& columns = m_Layout.m_arColumns;
    // The widths are all set before any cell is drawn, since DrawCell skips columns beyond the
    // count and finds its x by adding the widths to the left.
    for (std::size_t k = 0; k < columns.size(); ++k)
        table.SetColumnWidth(static_cast<int>(k), columns[k].Width);
    for (std::size_t k = 0; k < columns.size(); ++k) {
        table.DrawCell(static_cast<int>(k), 0, ReportHeader::GetText(columns[k].Caption1), DT_CENTER);
        table.DrawCell(static_cast<int>(k), 1, ReportHeader::GetText(columns[k].Caption2), DT_CENTER);
    }
    for (int r = begin; r < end; ++r) {
        const int j = r - begin;
        // The line goes under the row above: for j = 3 the record is in table row 5 and the line
        // under row 4. The first record needs none, as the line under the captions is already
        // there.
        if (j > 0 && !m_Layout.IsTotalsRow(r) && StartsNewPeriod(r))
            table.DrawRowLine(j + 1);
        const std::vector<std::string>& cells = m_Layout.m_arRows[r].arCells;
        for (std::size_t k = 0; k < cells.size(); ++k)
            table.DrawCell(static_cast<int>(k), j + 2, cells[k], DT_CENTER);
    }
    // On the last page this rules off the final row, the totals, from the records above it.
    if (pageNo == m_Layout.PageCount() && m_Layout.m_bTotals)
        table.DrawRowLine(table.Rows() - 2);
    table.DrawRowLine(1);
    return table.DrawGrid();
}
