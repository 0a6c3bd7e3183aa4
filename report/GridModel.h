#pragma once
// The table behind the report grid, without any drawing: cells with text,
// text format and colours, one fixed header row, row heights, column widths
// and the selection. Rows and columns count from 0; row 0 is the fixed
// header row. A widget (report/ui) shows it and asks it what to draw.
//
// Cell texts are CP1251 bytes. Colours are COLORREF values 0x00BBGGRR.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using COLORREF = std::uint32_t;
// "No colour of its own": the widget uses its default.
constexpr COLORREF CLR_DEFAULT = 0xFF000000;

// Text formats of a cell.
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;

struct GridCell {
    std::string text;
    unsigned nFormat = DT_LEFT;
    COLORREF crFg = CLR_DEFAULT;
    COLORREF crBk = CLR_DEFAULT;
    bool bSelected = false;
};

class CGridModel {
public:
    // --- structure -----------------------------------------------------
    void DeleteAllItems();
    // Deletes column n; false when there is no such column.
    bool DeleteColumn(int n);
    // Inserts a column whose row-0 cell is `heading`; `format` applies to
    // every cell of the column, also of rows added later. pos -1 appends.
    // Returns the column's index.
    int InsertColumn(const std::string& heading, unsigned format = DT_CENTER, int pos = -1);
    // Inserts a row (its column-0 text `heading`); pos -1 appends. Returns
    // its index. Without columns a row still counts.
    int InsertRow(const std::string& heading, int pos = -1);
    void SetFixedRowCount(int n);
    int GetFixedRowCount() const { return m_nFixedRows; }
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    int GetColumnCount() const { return static_cast<int>(m_colFormat.size()); }

    // --- sizes (pixels) ------------------------------------------------
    bool SetRowHeight(int row, int height);
    int GetRowHeight(int row) const;
    bool SetColumnWidth(int col, int width);
    int GetColumnWidth(int col) const;

    // --- cells (a cell outside the grid is ignored and yields false/"") -
    bool SetItemText(int row, int col, const std::string& text);
    bool SetItemFormat(int row, int col, unsigned format);
    bool SetItemFgColour(int row, int col, COLORREF colour);
    bool SetItemBkColour(int row, int col, COLORREF colour);
    std::string GetItemText(int row, int col) const;
    const GridCell* GetCell(int row, int col) const;
    bool IsValid(int row, int col) const;

    // --- selection (the widget selects whole data rows) -----------------
    // Selects (or deselects) the cells of the range, corners included in
    // any order, clipped to the grid.
    void SetSelectedRange(int firstRow, int firstCol, int lastRow, int lastCol, bool select = true);
    void ClearSelection();
    bool IsCellSelected(int row, int col) const;
    int GetSelectedCount() const;
    // Selects data rows 1..last, every column.
    void SelectAllDataRows();
    // The selected cells as text: the cells of each row that has a selected
    // cell, tab-separated, in column order, each row ended by '\n'.
    std::string SelectionText() const;

    // Called after every change, so a widget can repaint.
    void SetChangeHandler(std::function<void()> handler) { m_onChange = std::move(handler); }

private:
    void Changed() const
    {
        if (m_onChange)
            m_onChange();
    }
    GridCell* CellAt(int row, int col);

    struct Row {
        std::vector<GridCell> cells;
        int nHeight = 15;
    };
    std::vector<Row> m_rows;
    std::vector<unsigned> m_colFormat;
    std::vector<int> m_colWidth;
    int m_nFixedRows = 0;
    std::function<void()> m_onChange;
};
