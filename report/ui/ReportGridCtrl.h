#pragma once
// The report grid on screen: a read-only table that shows a CGridModel
// (row 0 as the header), selects whole rows, scrolls, and copies the
// selected cells as tab-separated text on Ctrl+C and Ctrl+Insert. The
// report logic (CReportGrid) fills the model; this widget is its host.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <functional>
#include <string>

#include "report/GridModel.h"
#include "report/ReportGrid.h"

// The Qt model over a CGridModel: its row 0 is the header, data rows follow.
class CGridTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CGridTableModel(CGridModel& grid, QObject* parent = nullptr) : QAbstractTableModel(parent), m_Grid(grid) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The grid changed as a whole.
    // Everything may have changed: the view forgets rows and columns.
    void Reset()
    {
        beginResetModel();
        m_nRows = DataRows();
        m_nColumns = m_Grid.GetColumnCount();
        endResetModel();
    }
    // Only rows were added at the end: the view keeps what it has and
    // lays out just the new rows. Anything else is a reset.
    void Sync()
    {
        if (m_Grid.GetColumnCount() != m_nColumns || DataRows() < m_nRows) {
            Reset();
            return;
        }
        if (DataRows() == m_nRows)
            return;
        beginInsertRows(QModelIndex(), m_nRows, DataRows() - 1);
        m_nRows = DataRows();
        endInsertRows();
    }

private:
    int DataRows() const { return std::max(0, m_Grid.GetRowCount() - m_Grid.GetFixedRowCount()); }

    CGridModel& m_Grid;
    // What the view has been told, so that the grid can change before the
    // view hears of it.
    int m_nRows = 0;
    int m_nColumns = 0;
};

// Draws the grid's cells without the focus frame of the current cell: the
// grid selects whole rows and has no focus cell of its own.
class CNoFocusFrameDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CReportGridCtrl : public QTableView, public IReportGridHost {
    Q_OBJECT
public:
    explicit CReportGridCtrl(QWidget* parent = nullptr);

    CGridModel& Model() { return m_Grid; }
    CReportGrid& Report() { return m_Report; }
    // Shows the model anew after the report logic changed it.
    void Refresh();
    // Shows rows the report logic appended (anything else: as Refresh).
    void Sync() { m_Model.Sync(); }

    // Messages of the report logic (CP1251): a box, or the status sink
    // while `quiet` is set (a group reading must not stall on a box).
    void SetStatusSink(std::function<void(const std::string&)> sink) { m_statusSink = std::move(sink); }
    void SetQuiet(bool quiet) { m_bQuiet = quiet; }

    // Copies the selected cells to the clipboard.
    void CopySelection();
    // Command "Экспорт...": asks for a file and writes the text export.
    void OnExport();

    // IReportGridHost
    void ShowMessage(const std::string& text) override;
    void AutoSizeColumns() override;
    void ExpandLastColumn() override;
    void ExpandColumnsToFit() override;
    bool IsCellVisible(int row, int col) override;
    void EnsureCellVisible(int row, int col) override;
    void ScrollToBottom() override;
    void FitRow(int row) override;

private:
    void SyncSelection();
    // The width a cell's text needs, as the column sizing measures it.
    int CellWidthHint(int row, int col) const;

    CGridModel m_Grid;
    CReportGrid m_Report{m_Grid, this};
    CGridTableModel m_Model{m_Grid};
    std::function<void(const std::string&)> m_statusSink;
    bool m_bQuiet = false;
    bool m_bShowingBox = false;  // a message box of the grid is up
};
