#pragma once
// The report grid on screen: a read-only table that shows a CGridModel
// (row 0 as the header), selects whole rows, scrolls, and copies the
// selected cells as tab-separated text on Ctrl+C and Ctrl+Insert. The
// report logic (CReportGrid) fills the model; this widget is its host.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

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
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    CGridModel& m_Grid;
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

private:
    void SyncSelection();

    CGridModel m_Grid;
    CReportGrid m_Report{m_Grid, this};
    CGridTableModel m_Model{m_Grid};
    std::function<void(const std::string&)> m_statusSink;
    bool m_bQuiet = false;
    bool m_bShowingBox = false;  // a message box of the grid is up
};
