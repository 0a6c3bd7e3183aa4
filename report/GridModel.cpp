/*
 * Keeps a table of text cells in memory and notifies one change handler. Rows own the cells, while
 * two parallel vectors hold the format and width of the columns; their length is the column count,
 * and each row must have exactly that many cells. Inserting or deleting a column therefore updates
 * both vectors and the rows before Changed runs, so the handler sees a consistent grid. Setters
 * for a single cell, row or column reject an index outside the grid without calling the handler.
 */
#include "report/GridModel.h"

#include <algorithm>

// Row heights and the selection go with the rows; the change handler stays installed.
void CGridModel::DeleteAllItems()
{
    m_rows.clear();
    m_colFormat.clear();
    m_colWidth.clear();
    m_nFixedRows = 0;
    Changed();
}

bool CGridModel::DeleteColumn(int n)
{
    if (n < 0 || n >= GetColumnCount())
        return false;
    m_colFormat.erase(m_colFormat.begin() + n);
    m_colWidth.erase(m_colWidth.begin() + n);
    for (Row& row : m_rows)
        row.cells.erase(row.cells.begin() + n);
    Changed();
    return true;
}

// An out-of-range pos appends, so the returned index can differ from the one asked for. The new
// column has width 0 until SetColumnWidth is called.
int CGridModel::InsertColumn(const std::string& heading, unsigned format, int pos)
{
    int count = GetColumnCount();
    if (pos < 0 || pos > count)
        pos = count;
    m_colFormat.insert(m_colFormat.begin() + pos, format);
    m_colWidth.insert(m_colWidth.begin() + pos, 0);
    // Rows vanish only together with the columns, so no rows means no columns yet, and a row
    // without cells fits pos 0.
    if (m_rows.empty())
        m_rows.emplace_back();  // the heading needs row 0
    for (Row& row : m_rows) {
        GridCell cell;
        cell.nFormat = format;
        row.cells.insert(row.cells.begin() + pos, cell);
    }
    m_rows[0].cells[pos].text = heading;
    Changed();
    return pos;
}

int CGridModel::InsertRow(const std::string& heading, int pos)
{
    int count = GetRowCount();
    if (pos < 0 || pos > count)
        pos = count;
    Row row;
    // Gives the new row one cell per existing column, which keeps the indexing by column valid.
    for (unsigned format : m_colFormat) {
        GridCell cell;
        cell.nFormat = format;
        row.cells.push_back(cell);
    }
    if (!row.cells.empty())
        row.cells[0].text = heading;
    m_rows.insert(m_rows.begin() + pos, std::move(row));
    Changed();
    return pos;
}

// Only adds rows, never removes them. With 1 row and n = 3, two empty rows are appended and the
// handler runs three times, the first two while the old fixed count still holds.
void CGridModel::SetFixedRowCount(int n)
{
    n = std::max(n, 0);
    while (GetRowCount() < n)
        InsertRow("");
    m_nFixedRows = n;
    Changed();
}

bool CGridModel::SetRowHeight(int row, int height)
{
    if (row < 0 || row >= GetRowCount())
        return false;
    m_rows[row].nHeight = height;
    Changed();
    return true;
}

int CGridModel::GetRowHeight(int row) const
{
    return row >= 0 && row < GetRowCount() ? m_rows[row].nHeight : 0;
}

bool CGridModel::SetColumnWidth(int col, int width)
{
    if (col < 0 || col >= GetColumnCount())
        return false;
    m_colWidth[col] = width;
    Changed();
    return true;
}

int CGridModel::GetColumnWidth(int col) const
{
    return col >= 0 && col < GetColumnCount() ? m_colWidth[col] : 0;
}

bool CGridModel::IsValid(int row, int col) const
{
    return row >= 0 && row < GetRowCount() && col >= 0 && col < GetColumnCount();
}

GridCell* CGridModel::CellAt(int row, int col)
{
    return IsValid(row, col) ? &m_rows[row].cells[col] : nullptr;
}

// The pointer leads into the row's vector, so inserting or deleting rows or columns can invalidate
// it.
const GridCell* CGridModel::GetCell(int row, int col) const
{
    return IsValid(row, col) ? &m_rows[row].cells[col] : nullptr;
}

bool CGridModel::SetItemText(int row, int col, const std::string& text)
{
    GridCell* cell = CellAt(row, col);
    if (!cell)
        return false;
    cell->text = text;
    Changed();
    return true;
}

// Changes this cell alone; rows inserted later still take the format given to InsertColumn.
bool CGridModel::SetItemFormat(int row, int col, unsigned format)
{
    GridCell* cell = CellAt(row, col);
    if (!cell)
        return false;
    cell->nFormat = format;
    Changed();
    return true;
}

bool CGridModel::SetItemFgColour(int row, int col, COLORREF colour)
{
    GridCell* cell = CellAt(row, col);
    if (!cell)
        return false;
    cell->crFg = colour;
    Changed();
    return true;
}

bool CGridModel::SetItemBkColour(int row, int col, COLORREF colour)
{
    GridCell* cell = CellAt(row, col);
    if (!cell)
        return false;
    cell->crBk = colour;
    Changed();
    return true;
}

std::string CGridModel::GetItemText(int row, int col) const
{
    const GridCell* cell = GetCell(row, col);
    return cell ? cell->text : std::string();
}

void CGridModel::SetSelectedRange(int firstRow, int firstCol, int lastRow, int lastCol, bool select)
{
    // Corners are ordered before clipping. In a grid of 3 rows, rows 5 to 1 become 1 to 5 and then
    // 1 to 2; an empty grid gives a last index of -1 and the loops do not run.
    if (firstRow > lastRow)
        std::swap(firstRow, lastRow);
    if (firstCol > lastCol)
        std::swap(firstCol, lastCol);
    firstRow = std::max(firstRow, 0);
    firstCol = std::max(firstCol, 0);
    lastRow = std::min(lastRow, GetRowCount() - 1);
    lastCol = std::min(lastCol, GetColumnCount() - 1);
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = firstCol; c <= lastCol; ++c)
            m_rows[r].cells[c].bSelected = select;
    Changed();
}

void CGridModel::ClearSelection()
{
    for (Row& row : m_rows)
        for (GridCell& cell : row.cells)
            cell.bSelected = false;
    Changed();
}

bool CGridModel::IsCellSelected(int row, int col) const
{
    const GridCell* cell = GetCell(row, col);
    return cell && cell->bSelected;
}

// Counts cells, not rows: one selected row of 8 columns gives 8.
int CGridModel::GetSelectedCount() const
{
    int n = 0;
    for (const Row& row : m_rows)
        for (const GridCell& cell : row.cells)
            n += cell.bSelected ? 1 : 0;
    return n;
}

void CGridModel::SelectAllDataRows()
{
    // With the heading row alone, the range 1 to 0 would be swapped and clipped to row 0,
    // selecting the heading; the row check prevents that.
    if (GetRowCount() > 1 && GetColumnCount() > 0)
        SetSelectedRange(1, 0, GetRowCount() - 1, GetColumnCount() - 1, true);
}

std::string CGridModel::SelectionText() const
{
    std::string out;
    for (const Row& row : m_rows) {
        bool any = false;
        std::string line;
        for (const GridCell& cell : row.cells) {
            if (!cell.bSelected)
                continue;
            // Tests the flag rather than the line's length, because a selected cell may be empty:
            // the texts "" and "5" give a tab followed by 5.
            if (any)
                line += '\t';
            line += cell.text;
            any = true;
        }
        if (any)
            out += line + '\n';
    }
    return out;
}
