#pragma once
// The station list on screen: a table over the station model
// (app/TisListModel.h) with the model's 26 columns, its colours, and the
// delete command. The worker writes its attempt and result marks through
// ITisListLink; the engine runs those calls on the UI thread.

#include <QAbstractTableModel>
#include <QTableView>

#include <functional>
#include <string>

#include "app/TisListModel.h"
#include "reading/ReadingLinks.h"

class CReadEngine;
class CTisGroupReading;
class CTisSettingsDlg;
class IFrameDialogs;

// Qt's view of the station model: CP1251 cells as QString, headers, widths
// and alignment of the columns.
class CTisTableModel : public QAbstractTableModel {
public:
    explicit CTisTableModel(CTisListModel& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // After rows were added, deleted or reloaded.
    void Reset();
    // After one cell changed.
    void CellChanged(int row, int col);
    // After cells of many rows changed (rows and selection stay).
    void AllChanged();
    // After every cell of a row changed.
    void RowChanged(int row);

private:
    CTisListModel& m_List;
};

class CTisListCtrl : public QTableView, public ITisListLink {
public:
    explicit CTisListCtrl(QWidget* parent = nullptr);

    // Loads the device types from Ostrel.ini and the stations from Tis.ini
    // in `folder` and selects the first row.
    void Create(const std::string& folder);
    void SetEngine(CReadEngine* engine) { m_pEngine = engine; }
    void SetDialogs(IFrameDialogs* dialogs) { m_pDialogs = dialogs; }

    CTisListModel& Model() { return m_List; }
    const CTisListModel& Model() const { return m_List; }

    bool HasSelection() const { return m_List.HasSelection(); }

    // Rewrites Tis.ini; a failed write is shown to the operator.
    bool SaveTisIni();
    // Sets one cell and shows it.
    void SetCell(int row, int col, const std::string& textCp1251);

    // "Удалить ТИС": asks, deletes the selected row, saves the list.
    void OnDeleteTis();
    // "Добавить ТИС...": the settings dialog in add mode; after OK a row at
    // the end of the list (the selection stays where it was), then the list
    // is saved.
    void OnAddTis();
    // "Изменить ТИС...": the settings dialog over the selected row; after OK
    // the row is rewritten and the list saved.
    void OnEditTis();
    // A double click or Enter on the list: editing, unless a group reading runs.
    void OnDblClk();

    // Runs the settings dialog; true on OK. The program shows the dialog
    // window; tests hand in scripted answers.
    using SettingsRunner = std::function<bool(CTisSettingsDlg&, QWidget* parent)>;
    void SetSettingsRunner(SettingsRunner runner) { m_runSettings = std::move(runner); }
    // The storage root the dialog shows (UTF-8 path).
    void SetStorageRoot(const std::string& root) { m_strStorageRoot = root; }

    // Colours for the engine's state (called at idle time).
    void UpdateColors();

    // ITisListLink: the worker's marks, run on the UI thread.
    void ShowAttempt() override;
    void MarkResult(bool failed) override;

    // Selects and focuses a row, as the operator's click does.
    void SelectRow(int row);

    // Group reading: the worker's marks go through its operations, which
    // also tell the list what they changed; a right click on a row
    // selects it and runs `m_onRightClick`.
    void SetGroupReading(CTisGroupReading* group);
    std::function<void()> m_onRightClick;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void OnSelectionChanged();
    void ShowNoSelection();

    CTisListModel m_List;
    CTisTableModel m_Table;
    CReadEngine* m_pEngine = nullptr;
    IFrameDialogs* m_pDialogs = nullptr;
    CTisGroupReading* m_pGroup = nullptr;
    SettingsRunner m_runSettings;
    std::string m_strStorageRoot;
};
