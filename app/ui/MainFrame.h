#pragma once
// The program's main window: menus, toolbar, the station list in a pane
// under the toolbar, the report below it, the status bar with its message
// pane and four information panes. It starts the read engine's worker when
// it is created, turns the read commands into engine requests, handles the
// messages the worker posts, and stops the worker when it closes.

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/CommandRules.h"
#include "reading/Records.h"
#include "reading/UiLink.h"

class QAction;
class QLabel;
class QSettings;
class QSplitter;
class QToolBar;
class CAutoModeCommands;
class CExchangeBuffer;
class CFrameOptions;
class COstrelDoc;
class COstrelView;
class CPersonalStorage;
class CQtUiLink;
class CReadEngine;
class CReadSession;
class CTisListBar;
class CTisListCtrl;
class IFrameDialogs;
struct ReportHeader;

class CMainFrame : public QMainWindow {
public:
    // What the window works with; all of it outlives the window.
    struct Links {
        CReadEngine& engine;
        CQtUiLink& uiLink;
        CExchangeBuffer& exchange;
        COstrelDoc& doc;
        CPersonalStorage& storage;
        IFrameDialogs& dialogs;
        QSettings& settings;        // recent-file list
        std::string appFolder;      // the program folder ('/' at the end)
    };

    explicit CMainFrame(const Links& links);
    ~CMainFrame() override;

    // Builds the window's parts and starts the worker. False when a step
    // fails (the window is then not used).
    bool OnCreate();

    // --- report files ---------------------------------------------------
    // Asks to save a modified report; false when the operator cancels.
    bool SaveModified();
    // Opens a report file (after the save question); false when it could
    // not be read.
    bool OpenDocumentFile(const QString& path);
    // Saves the report to `path`; a failure is shown and returns false.
    bool SaveDocumentAs(const QString& path);
    bool OnFileSave();
    bool OnFileSaveAs();
    void OnFileOpen();
    void OnFileNew();
    const QStringList& RecentFiles() const { return m_recent; }

    // --- read commands ---------------------------------------------------
    void OnReadCurrent();
    void OnReadDays();
    void OnReadHours();
    void OnReadTotals();
    void OnConnect();
    void OnDisconnect();
    void OnStop();

    // Every command of the menus, toolbar and accelerators by its id.
    void OnCommand(int nId);
    // Whether a command is enabled and checked now (the state the menus show).
    CommandUi CommandUiOf(int nId) const;
    QAction* Action(int nId) const;
    QToolBar* ToolBar() const;

    // --- worker messages (UI thread) ---------------------------------------
    void OnUiMessage(UiMessage& message);
    void OnCurrentRecord();
    void OnArchiveRecords(int count, int order, const std::vector<ReportRecord>& rows);
    void OnDeviceSerial(const std::string& text);
    void OnDeviceObject(const std::string& text);
    void OnDeviceName(const std::string& text);
    void OnInstallDate(std::intptr_t packed);
    void OnFormulaText(const std::string& text, std::intptr_t index);
    void OnStatusText(const std::string& text);
    // Shows a status text that stays until the operator's next command:
    // the worker's later texts do not replace it (what the end of a group
    // reading has to say).
    void HoldStatusText(const std::string& text);

    // The 5-second watch of an idle TCP link.
    void OnTimer();
    // Applies the command rules to the menus and toolbar and refreshes the
    // panes, the list colours and the caption (idle time).
    void UpdateCommandUi();
    // Runs the update timer only while the worker's state can change.
    void FollowWorker(const CommandState& s);

    // The document's title: today's date "%d%m%y" and the kind suffix.
    void SetReportTitle();

    // Files the report in personal storage under its storage names: the
    // menu command, and every report that arrives during a group reading.
    // The view's other report commands run the view's own handlers.
    void OnSaveToPersonalStorage();
    // "Печать..." and "Предварительный просмотр": the view prints; the
    // station-list bar is hidden while the preview is up.
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnSetPreviewMode(bool preview);

    CTisListCtrl& TisList() { return *m_pList; }
    CTisListBar& ListBar() { return *m_pListBar; }
    CFrameOptions& Options() { return *m_pOptions; }
    COstrelView& View() { return *m_pView; }
    COstrelDoc& Doc() { return m_Doc; }
    const std::string& StatusText() const { return m_strStatusText; }
    QString MessagePaneText() const;
    QString PaneText(int nPaneId) const;
    bool IsListBarVisible() const;

    // The close sequence ends the application's event loop.
    void SetQuitOnClose(bool quit) { m_bQuitOnClose = quit; }

    std::uint8_t m_bAutoButton = 0;
    std::uint8_t m_bStorageNameKnown = 0;
    bool m_bListBarWasVisible = true;  // the station-list bar before the preview

protected:
    void closeEvent(QCloseEvent* e) override;
    // An activated window gives the focus to the station list.
    void changeEvent(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    static constexpr int kMaxRecentFiles = 4;
    struct ReadKind;
    void RunReadCommand(const ReadKind& k);
    void CreateActions();
    void AddAction(int nId, const QString& text);
    void CreateMenus();
    void CreateToolBar();
    void CreateCopyAccelerators();
    void UpdateCopyAccelerators();
    void CreateListBar();
    void CreateStatusBar();
    void ApplyShowTisBar();
    // The window's first size: as much of the usual size as the screen's
    // available area holds.
    void FitToScreen();
    void StopWorker();
    void AddRecentFile(const QString& path);
    void LoadRecentFiles();
    void SaveRecentFiles();
    void UpdateRecentMenu();
    void UpdatePanes();
    void UpdateCaption();
    void ShowListBar(bool show);
    // Names the report and its storage path from `header` (the report's
    // own header, or one that names it after its station).
    bool MakeStoragePath(const ReportHeader& header);
    // A new report: no storage names of an earlier reading stay with it.
    void ForgetStorageNames();
    // Before a read or connect command replaces the report: the save
    // question; in an unattended group reading no question, a modified
    // report is kept instead. False when the command is to end (the
    // question cancelled, or a report that could not be kept: the group
    // reading then stops and the report stays open).
    bool SaveBeforeNewReport();
    // A report that arrived in a group reading: filed in personal storage,
    // or kept, its station then counting as failed. A reading that told no
    // serial is named after its station first.
    void FileGroupReport();
    // Saves the report in the program's folder (CReportKeeper); the status
    // says where, or why not (`unfiled`: personal storage refused it first).
    bool KeepReport(bool unfiled);
    bool GroupReadingRuns() const;
    CommandState Snapshot() const;

    CReadEngine& m_Engine;
    CReadSession& m_Session;
    CQtUiLink& m_UiLink;
    CExchangeBuffer& m_Exchange;
    COstrelDoc& m_Doc;
    CPersonalStorage& m_Storage;
    IFrameDialogs& m_Dialogs;
    QSettings& m_Settings;
    std::string m_strAppFolder;

    TisRequest m_Request{};
    std::string m_strStatusText;  // CP1251
    bool m_bStatusHeld = false;   // the pane keeps its text until the next command
    bool m_bSerialTold = false;   // the reading of the open report told a serial
    bool m_bQuitOnClose = false;
    bool m_bWorkerStopped = false;

    std::unique_ptr<CFrameOptions> m_pOptions;
    std::map<int, QAction*> m_actions;
    QAction* m_pCopyAction = nullptr;  // Ctrl+C and Ctrl+Insert outside the report grid
    QMetaObject::Connection m_copyFocusWatch;
    QAction* m_recentActions[kMaxRecentFiles] = {};
    QAction* m_recentSeparator = nullptr;
    QStringList m_recent;

    QToolBar* m_pToolBar = nullptr;
    QSplitter* m_pSplitter = nullptr;
    CTisListBar* m_pListBar = nullptr;
    CTisListCtrl* m_pList = nullptr;
    COstrelView* m_pView = nullptr;
    QLabel* m_pMessagePane = nullptr;
    std::map<int, QLabel*> m_panes;
    QTimer m_IdleLinkTimer;
    QTimer m_UpdateTimer;
    std::unique_ptr<CAutoModeCommands> m_pAutoMode;  // automatic mode and group reading
};

// The main window and its station list, published when the window is
// created; the program's one closing flag and the idle-link tick count.
extern CMainFrame* g_pMainFrame;
extern CTisListCtrl* g_pTisList;
extern int g_bClosing;
extern int g_nWatchdogTicks;

// Status-bar pane ids, left to right after the message pane.
constexpr int kPaneObject = 109;
constexpr int kPaneType = 107;
constexpr int kPaneCode = 108;
constexpr int kPaneSerial = 106;
