#pragma once
// A ruled table on a printed page: fixed column widths and row height, in
// tenths of a millimetre, cells drawn into their rectangles, thick lines
// under chosen rows, the grid and a frame.

#include <array>
#include <string>

#include "report/ui/PrintPage.h"

class CPrintTable {
public:
    static constexpr int kMaxColumns = 100;

    explicit CPrintTable(CPrintPage& page) : m_Page(page) { m_arWidths.fill(0); }
    virtual ~CPrintTable() = default;

    // Ignored outside 0..99; the column count becomes at least column + 1.
    void SetColumnWidth(int column, int width);
    void SetRows(int count, int height)
    {
        m_nRows = count;
        m_nRowHeight = height;
    }
    void SetOrigin(int x, int y)
    {
        m_nLeft = x;
        m_nTop = y;
    }

    // Draws `text` into the cell, 8 in from its left and right edges, on
    // one line centred vertically. Nothing outside the table.
    void DrawCell(int column, int row, const std::string& text, unsigned format);
    // A thick line (pen 5) under `row`; nothing outside the table.
    void DrawRowLine(int row);
    // Inner lines with the current pen, then the frame with pen 4. Returns
    // the table's bottom.
    int DrawGrid();

    int Width() const;
    int Left() const { return m_nLeft; }
    int Top() const { return m_nTop; }
    int Rows() const { return m_nRows; }
    int Columns() const { return m_nColumns; }

private:
    int ColumnLeft(int column) const;

    int m_nTop = 0;
    int m_nLeft = 0;
    int m_nRowHeight = 0;
    std::array<int, kMaxColumns> m_arWidths;
    int m_nColumns = 0;
    int m_nRows = 0;
    CPrintPage& m_Page;
};
