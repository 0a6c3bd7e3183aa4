/*
 * Turns column widths, a row count and a row height into cell rectangles and ruled lines on a
 * page. Positions are worked out anew in each draw call, so widths, rows and origin must be set
 * before the first one and left alone until DrawGrid.
 */
#include "report/ui/PrintTable.h"

void CPrintTable::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= kMaxColumns)
        return;
    // Columns not set yet keep width 0: setting column 3 first makes four columns, three of them
    // without room.
    m_arWidths[column] = width;
    if (m_nColumns < column + 1)
        m_nColumns = column + 1;
}

int CPrintTable::ColumnLeft(int column) const
{
    int x = m_nLeft;
    for (int c = 0; c < column; ++c)
        x += m_arWidths[c];
    return x;
}

int CPrintTable::Width() const { return ColumnLeft(m_nColumns) - m_nLeft; }

void CPrintTable::DrawCell(int column, int row, const std::string& text, unsigned format)
{
    if (column < 0 || column >= m_nColumns || row < 0 || row >= m_nRows)
        return;
    const int x = ColumnLeft(column);
    const int y = m_nTop + row * m_nRowHeight;
    const PrintRect r{x + 8, y, x + m_arWidths[column] - 8, y + m_nRowHeight};
    m_Page.DrawTextBox(r, text, format | DT_SINGLELINE | DT_VCENTER);
}

void CPrintTable::DrawRowLine(int row)
{
    if (row < 0 || row >= m_nRows)
        return;
    // With top 300 and height 50, the line under row 1 lies at 400, the top edge of row 2.
    const int y = m_nTop + (row + 1) * m_nRowHeight;
    m_Page.Line(m_nLeft, y, m_nLeft + Width(), y, 5);
}

int CPrintTable::DrawGrid()
{
    const int right = m_nLeft + Width();
    const int bottom = m_nTop + m_nRows * m_nRowHeight;
    for (int c = 0; c + 1 < m_nColumns; ++c) {
        const int x = ColumnLeft(c + 1);
        m_Page.Line(x, m_nTop, x, bottom, 0);
    }
    for (int r = 0; r + 1 < m_nRows; ++r) {
        const int y = m_nTop + (r + 1) * m_nRowHeight;
        m_Page.Line(m_nLeft, y, right, y, 0);
    }
    m_Page.Rect(m_nLeft, m_nTop, right, bottom, 4);
    return bottom;
}
