/*
 * Puts one CGridModel on screen through a Qt table view: the report logic writes the grid, the
 * table model translates it for the view, and the control sizes, scrolls, copies and exports. Two
 * row numberings meet here: grid rows count the fixed heading rows, view rows start after them, so
 * code crossing over adds or subtracts GetFixedRowCount(). The view knows only the size last
 * announced to it, so a changed grid needs Reset or Sync before new rows can be indexed. Selection
 * flows the other way, from the view back into the grid, where copying reads it.
 */
#include "report/ui/ReportGridCtrl.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QShortcut>

#include "report/ReportView.h"
#include "ui_common/QtText.h"

namespace {

// COLORREF keeps red in the lowest byte, so 0x000000FF gives QColor(255, 0, 0).
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Only the DT_CENTER bit counts; any format without it is drawn at the left.
Qt::Alignment ToAlignment(unsigned format)
{
    return (format & DT_CENTER) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace

// Gives the announced count, not the grid's live one, because Qt needs the old count until
// beginInsertRows has been called. A valid parent gets 0, since cells of a table have no children.
int CGridTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_nRows; }

int CGridTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_nColumns; }

QVariant CGridTableModel::data(const QModelIndex& index, int role) const
{
    // With one fixed row, view row 0 reads grid row 1.
    const GridCell* cell = m_Grid.GetCell(index.row() + m_Grid.GetFixedRowCount(), index.column());
    if (!cell)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return FromCp(cell->text);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(ToAlignment(cell->nFormat));
    case Qt::ForegroundRole:
        // An empty variant leaves the colour to the view's own palette.
        return cell->crFg == CLR_DEFAULT ? QVariant() : QVariant(ToQColor(cell->crFg));
    case Qt::BackgroundRole:
        return cell->crBk == CLR_DEFAULT ? QVariant() : QVariant(ToQColor(cell->crBk));
    default:
        return {};
    }
}

QVariant CGridTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Without a fixed row there is no heading text to take, so Qt's default section numbers
    // appear.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || m_Grid.GetFixedRowCount() < 1)
        return QAbstractTableModel::headerData(section, orientation, role);
    return FromCp(m_Grid.GetItemText(0, section));
}

Qt::ItemFlags CGridTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags;
}

void CNoFocusFrameDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    QStyleOptionViewItem plain(option);
    // The option is const and shared with the caller, so the flag is cleared in a copy.
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
}

CReportGridCtrl::CReportGridCtrl(QWidget* parent) : QTableView(parent)
{
    setModel(&m_Model);
    setItemDelegate(new CNoFocusFrameDelegate(this));
    setObjectName(QStringLiteral("ReportGrid"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFocusPolicy(Qt::StrongFocus);
    // Tab and Shift+Tab go on to the window's next part; the arrow keys
    // move within the grid.
    setTabKeyNavigation(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The larger value wins, so a big font still fits its row.
    verticalHeader()->setDefaultSectionSize(std::max(kGridRowHeight, fontMetrics().height() + 4));
    // Neither rows nor columns are resized by the mouse; the program sizes
    // the columns itself.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    setWordWrap(false);
    // Must come after setModel, which creates the selection model connected here.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SyncSelection(); });
    for (QKeySequence keys : {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}) {
        auto* shortcut = new QShortcut(keys, this);
        // Limits the keys to when the grid or a child has focus, so other widgets keep their own
        // Ctrl+C.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &CReportGridCtrl::CopySelection);
    }
}

void CReportGridCtrl::Refresh()
{
    m_Model.Reset();  // the selection model stays, and so does its connection
}

void CReportGridCtrl::SyncSelection()
{
    // The grid's selection is rebuilt from the view's full selection at each change, not patched
    // with the differences.
    m_Grid.ClearSelection();
    const int fixed = m_Grid.GetFixedRowCount();
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        m_Grid.SetSelectedRange(index.row() + fixed, index.column(), index.row() + fixed, index.column());
}

void CReportGridCtrl::CopySelection()
{
    const std::string text = m_Grid.SelectionText();
    // With nothing selected, the clipboard keeps its contents.
    if (!text.empty())
        QApplication::clipboard()->setText(FromCp(text));
}

void CReportGridCtrl::OnExport()
{
    const QString path = QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("*.txt;;*.*"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    std::string error;
    if (!m_Report.ExportToFile(WithDefaultExtension(path.toStdString(), "txt"), error))
        ShowMessage(error);
}

void CReportGridCtrl::ShowMessage(const std::string& text)
{
    // While one box is up, the rows that keep arriving (its event loop
    // still delivers them) must not stack a box each on top of it.
    if ((m_bQuiet || m_bShowingBox) && m_statusSink) {
        m_statusSink(text);
        return;
    }
    // Reached with a box up and no sink: the message is dropped. Quiet mode without a sink still
    // opens a box.
    if (m_bShowingBox)
        return;
    // Set before the call because warning() returns only when the box is closed, and this method
    // can be entered again meanwhile.
    m_bShowingBox = true;
    QMessageBox::warning(this, AppTitle(), FromCp(text));
    m_bShowingBox = false;
}

namespace {
// Cells measured at most per column when sizing it.
constexpr int kMaxMeasuredCells = 64;
}  // namespace

// `row` is a view row here, unlike in the host methods, and must already be announced to the view.
// The extra pixel is for the grid line.
int CReportGridCtrl::CellWidthHint(int row, int col) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return itemDelegate()->sizeHint(option, m_Model.index(row, col)).width() + (showGrid() ? 1 : 0);
}

void CReportGridCtrl::AutoSizeColumns()
{
    m_Model.Reset();
    // The cells of a column share one format, so the widest texts are
    // among the longest: measure those (a bounded number) and the heading,
    // not every cell of a long report.
    const int fixed = m_Grid.GetFixedRowCount();
    const int rows = m_Grid.GetRowCount();
    for (int c = 0; c < m_Grid.GetColumnCount(); ++c) {
        std::size_t longest = 0;
        for (int r = fixed; r < rows; ++r)
            longest = std::max(longest, m_Grid.GetItemText(r, c).size());
        // Starting from the heading's width keeps a column without data rows wide enough for its
        // title.
        int width = horizontalHeader()->sectionSizeHint(c);
        int measured = 0;
        for (int r = fixed; r < rows && measured < kMaxMeasuredCells; ++r) {
            // With a longest text of 8, lengths 7 and 8 are measured and 6 is skipped. Adding 1 on
            // the left avoids subtracting from an unsigned 0 when the column is empty.
            if (m_Grid.GetItemText(r, c).size() + 1 < longest)
                continue;  // more than one character shorter than the longest
            width = std::max(width, CellWidthHint(r - fixed, c));
            ++measured;
        }
        setColumnWidth(c, width);
    }
}

// Takes a grid row and only ever widens columns, so earlier rows keep their room. Sync comes first
// so that a row just appended has a valid index.
void CReportGridCtrl::FitRow(int row)
{
    m_Model.Sync();
    const int columns = m_Grid.GetColumnCount();
    for (int c = 0; c + 1 < columns; ++c) {  // the filler column keeps its width
        const int need = CellWidthHint(row - m_Grid.GetFixedRowCount(), c);
        if (need > columnWidth(c))
            setColumnWidth(c, need);
    }
}

void CReportGridCtrl::ExpandLastColumn() { horizontalHeader()->setStretchLastSection(true); }

void CReportGridCtrl::ExpandColumnsToFit()
{
    // Every column fits: share out the spare width.
    const int columns = m_Grid.GetColumnCount();
    int used = 0;
    for (int c = 0; c < columns; ++c)
        used += columnWidth(c);
    // Taken once, before any column grows, so each gets the same share: 103 spare pixels over 5
    // columns add 20 to each and leave 3. Columns already filling the viewport stay as they are.
    const int spare = viewport()->width() - used;
    if (columns > 0 && spare > 0)
        for (int c = 0; c < columns; ++c)
            setColumnWidth(c, columnWidth(c) + spare / columns);
}

// A partly visible cell counts as not visible. There is no Sync here, so a row not yet announced
// has no valid rectangle and gives false.
bool CReportGridCtrl::IsCellVisible(int row, int col)
{
    const QRect r = visualRect(m_Model.index(row - m_Grid.GetFixedRowCount(), col));
    return r.isValid() && viewport()->rect().contains(r);
}

void CReportGridCtrl::EnsureCellVisible(int row, int col)
{
    // Without this, a newly appended row would have an invalid index and nothing to scroll to.
    m_Model.Sync();
    scrollTo(m_Model.index(row - m_Grid.GetFixedRowCount(), col));
}

void CReportGridCtrl::ScrollToBottom()
{
    m_Model.Sync();
    scrollToBottom();
}
