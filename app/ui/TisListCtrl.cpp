/*
 * Shows the station list as a Qt table and carries out adding, editing and deleting of stations.
 * The rows live in m_List; the table model keeps no copy and reads them on request, so code that
 * changes the list must tell the model afterwards: Reset when the number of rows changes, a change
 * signal when only texts do. The view's selection is copied into m_List, and the commands take
 * their row from there. Attempt and result marks go to the group reading when one is set,
 * otherwise to the list's request row.
 */
#include "app/ui/TisListCtrl.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "app/TisGroupReading.h"
#include "app/TisSettingsDlg.h"
#include "app/ui/FrameDialogs.h"
#include "app/ui/TisSettingsWnd.h"
#include "reading/ReadEngine.h"
#include "ui_common/QtText.h"

namespace {

// COLORREF holds red in the lowest byte, the reverse of Qt's usual RGB order: 0x00C0FF gives red
// 255, green 192, blue 0.
QColor ColorOf(COLORREF c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The text background of the rows: the window colour, white.
const QColor kTextBackground(255, 255, 255);

// The vertical flag is part of each result because a value with only a horizontal part would put
// the text at the top of the cell.
Qt::Alignment AlignmentOf(TisAlign a)
{
    switch (a) {
    case TisAlign::Centre: return Qt::AlignHCenter | Qt::AlignVCenter;
    case TisAlign::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case TisAlign::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

// Keeps only a reference, so the list must outlive the model.
CTisTableModel::CTisTableModel(CTisListModel& list, QObject* parent) : QAbstractTableModel(parent), m_List(list) {}

int CTisTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : m_List.RowCount();
}

int CTisTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kTisColumnCount;
}

QVariant CTisTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return FromCp(m_List.CellText(index.row(), index.column()));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(AlignmentOf(TisColumnAt(index.column()).align));
    // The rows' text background is never changed: the list's own colours
    // (UpdateColors) show around and below the rows, not behind the texts.
    if (role == Qt::BackgroundRole)
        return kTextBackground;
    return {};
}

QVariant CTisTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kTisColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return FromCp(TisColumnAt(section).header);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(AlignmentOf(TisColumnAt(section).align));
    return {};
}

// The list has already changed when this runs. The view loses its selection without a selection
// signal, so callers follow with SelectRow.
void CTisTableModel::Reset()
{
    beginResetModel();
    endResetModel();
}

void CTisTableModel::AllChanged()
{
    // An empty list would give a last row of -1, which has no index to report.
    if (m_List.RowCount() > 0)
        emit dataChanged(index(0, 0), index(m_List.RowCount() - 1, kTisColumnCount - 1));
}

// The row is not checked here; callers ask IsRow first.
void CTisTableModel::CellChanged(int row, int col)
{
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i);
}

void CTisTableModel::RowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, kTisColumnCount - 1));
}

CTisListCtrl::CTisListCtrl(QWidget* parent) : QTableView(parent), m_Table(m_List, this)
{
    setObjectName(QStringLiteral("TisList"));
    // The selection model exists only once a model is set, so this comes before the connections to
    // it below.
    setModel(&m_Table);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab go on to the window's next part; the arrow keys
    // move within the list.
    setTabKeyNavigation(false);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(2);
    for (int c = 0; c < kTisColumnCount; ++c)
        setColumnWidth(c, TisColumnAt(c).width);
    // Qt reports a changed selection before it moves the current index; this second signal brings
    // the focused row up to date.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { OnSelectionChanged(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right click selects the row under it, as the list control does.
        const QModelIndex at = indexAt(pos);
        if (at.isValid())
            SelectRow(at.row());
        // Runs for a click outside the rows too, where the earlier selection, or none, stays.
        if (m_onRightClick)
            m_onRightClick();
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnSelectionChanged(); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { OnDblClk(); });
    // Add and edit both open the settings window through this function and change the list only
    // when it returns true.
    m_runSettings = [this](CTisSettingsDlg& dlg, QWidget* parent) {
        CTisSettingsWnd wnd(dlg, m_List.Folder(), parent);
        return wnd.exec() == QDialog::Accepted;
    };
}

// The folder is set first because the two loads are given no path of their own.
void CTisListCtrl::Create(const std::string& folder)
{
    m_List.SetFolder(folder);
    m_List.LoadTisTypes();
    m_List.LoadTisIni();
    m_Table.Reset();
    SelectRow(0);
}

void CTisListCtrl::SelectRow(int row)
{
    if (!m_List.IsRow(row))
        return;
    const QModelIndex i = m_Table.index(row, 0);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Qt sends no signal when the row is already current and selected, so the list is brought into
    // step explicitly.
    OnSelectionChanged();
}

// Copies the view's state into the list; -1 stands for no row, which the commands catch with
// IsRow.
void CTisListCtrl::OnSelectionChanged()
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    m_List.SetSelectedRow(rows.isEmpty() ? -1 : rows.first().row());
    const QModelIndex cur = selectionModel()->currentIndex();
    m_List.SetFocusedRow(cur.isValid() ? cur.row() : -1);
}

bool CTisListCtrl::SaveTisIni()
{
    std::string error;
    if (m_List.SaveTisIni(&error))
        return true;
    if (m_pDialogs)
        m_pDialogs->ShowMessage(this, FromCp(error));
    return false;
}

void CTisListCtrl::SetCell(int row, int col, const std::string& textCp1251)
{
    if (!m_List.IsRow(row))
        return;
    m_List.SetCellText(row, col, textCp1251);
    m_Table.CellChanged(row, col);
}

void CTisListCtrl::OnDeleteTis()
{
    // Marks and serials of a reading are written into the row it was built
    // from, so the rows stay as they are while a reading or a connection runs.
    if (m_pEngine && (m_pEngine->IsBusy() || m_pEngine->IsConnected()))
        return;
    const int row = m_List.SelectedRow();
    if (!m_List.IsRow(row)) {
        ShowNoSelection();
        return;
    }
    // Without m_pDialogs nobody can confirm, so nothing is deleted.
    if (m_pDialogs && m_pDialogs->Confirm(this, QStringLiteral("Подтверждение"),
                                          QStringLiteral("Вы действительно хотите удалить ТИС?"))) {
        m_List.DeleteRow(row);
        m_Table.Reset();
        // The row that moved up is selected, or the new last one: deleting row 2 of 3 leaves 2
        // rows and selects row 1. An emptied list gives -1, which SelectRow ignores.
        SelectRow(row < m_List.RowCount() ? row : m_List.RowCount() - 1);
    }
    SaveTisIni();
}

void CTisListCtrl::ShowNoSelection()
{
    if (m_pDialogs)
        m_pDialogs->ShowMessage(this, QStringLiteral("Нет выбранной ТИС"));
}

void CTisListCtrl::OnAddTis()
{
    CTisSettingsDlg dlg;
    dlg.m_bAddMode = true;
    dlg.m_pTypes = &m_List.m_aTisTypes;
    dlg.m_strStorageRoot = m_strStorageRoot;
    if (!m_runSettings(dlg, this))
        return;
    // Taken before the reset clears the view's selection, so the operator stays on the same row
    // number.
    const int selected = m_List.SelectedRow();
    AppendStation(m_List, dlg);
    m_Table.Reset();
    SelectRow(selected);
    SaveTisIni();
}

void CTisListCtrl::OnEditTis()
{
    const int row = m_List.SelectedRow();
    if (!m_List.IsRow(row)) {
        ShowNoSelection();
        return;
    }
    CTisSettingsDlg dlg;
    dlg.m_pTypes = &m_List.m_aTisTypes;
    dlg.m_strStorageRoot = m_strStorageRoot;
    dlg.LoadFromRow(m_List, row);
    if (!m_runSettings(dlg, this))
        return;
    // The row may have gone while the dialog was open (never while it is
    // modal, but the list is the one to ask).
    if (!m_List.IsRow(row))
        return;
    dlg.StoreToRow(m_List, row);
    // The number of rows is unchanged, so a change signal is enough and the selection survives.
    m_Table.RowChanged(row);
    SaveTisIni();
}

// Enter comes here as well, so a running group reading blocks both ways into the dialog.
void CTisListCtrl::OnDblClk()
{
    if (m_pEngine && m_pEngine->m_bGroupRunning.load())
        return;
    OnEditTis();
}

void CTisListCtrl::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        OnDblClk();
        return;
    }
    QTableView::keyPressEvent(e);
}

void CTisListCtrl::UpdateColors()
{
    if (!m_pEngine)
        return;
    bool bRepaint = false;
    const TisListColors c = m_List.UpdateColors(m_pEngine->IsRequestPending(), m_pEngine->IsConnected(), &bRepaint);
    QPalette pal = palette();
    const QColor bg = ColorOf(c.background);
    const QColor fg = ColorOf(c.text);
    // The palette is set only on a real difference, since setting it makes Qt restyle and repaint
    // the widget.
    if (pal.color(QPalette::Base) != bg || pal.color(QPalette::Text) != fg) {
        pal.setColor(QPalette::Base, bg);
        pal.setColor(QPalette::Text, fg);
        setPalette(pal);
    }
    if (bRepaint)
        viewport()->update();
}

void CTisListCtrl::SetGroupReading(CTisGroupReading* group)
{
    m_pGroup = group;
    if (!group)
        return;
    // These functions capture this control, and passing null later does not remove them from the
    // old group, so the group must not call them once the control is gone.
    group->m_cellChanged = [this](int row, int col) { m_Table.CellChanged(row, col); };
    group->m_rowsChanged = [this] { m_Table.AllChanged(); };
    group->m_selectRow = [this](int row) { SelectRow(row); };
}

void CTisListCtrl::ShowAttempt()
{
    if (m_pGroup) {
        m_pGroup->ShowAttempt();
        return;
    }
    m_List.ShowAttempt();
    // The request row may not be a row of the list, and CellChanged does not check.
    if (m_List.IsRow(m_List.m_nRequestRow))
        m_Table.CellChanged(m_List.m_nRequestRow, kColAttempt);
}

void CTisListCtrl::MarkResult(bool failed)
{
    if (m_pGroup) {
        m_pGroup->MarkResult(failed);
        return;
    }
    if (!m_pEngine || !m_pEngine->m_Session.m_bDone.load())
        return;  // an aborted reading leaves no mark
    m_List.MarkResult(failed, m_pEngine->m_bLineError.load() != 0);
    // Only a failure during a group poll sets the flag; a success leaves it as it was.
    if (failed && m_pEngine->m_Session.m_bGroupPoll.load())
        m_pEngine->m_bNextMember.store(1);
    if (m_List.IsRow(m_List.m_nRequestRow))
        m_Table.CellChanged(m_List.m_nRequestRow, kColResult);
}
