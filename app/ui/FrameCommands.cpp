// The main window's commands: their texts and keys, the menus and the
// toolbar that offer them, the enable rules applied to them, and the one
// place where a command id reaches its handler.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>

#include "app/ui/AutoModeCommands.h"
#include "app/ui/FrameDialogs.h"
#include "app/ui/FrameOptions.h"
#include "app/ui/HelpContents.h"
#include "app/ui/MainFrame.h"
#include "app/ui/TisListCtrl.h"
#include "app/ui/ToolBarIcons.h"
#include "reading/ReadEngine.h"
#include "report/OstrelDoc.h"
#include "report/ReportForm.h"
#include "report/ui/OstrelView.h"
#include "report/ui/ReportGridCtrl.h"
#include "ui_common/QtText.h"

namespace {

// One command of the menus and the toolbar.
struct CommandDef {
    // The id is both the key in m_actions and the number OnCommand switches on.
    int id;
    const char* text;
    QKeySequence::StandardKey key;
};

// Stands for "no shortcut": CreateActions skips setShortcut for it.
constexpr auto kNoKey = QKeySequence::UnknownKey;

// CreateActions turns each row into one action. The menus and the toolbar then look actions up by
// id, so an id they use must come from this table, from m_pOptions or from the report form range.
const CommandDef kCommands[] = {
    {cmd::kFileNew, "Новый", QKeySequence::New},
    {cmd::kFileOpen, "Открыть...", QKeySequence::Open},
    {cmd::kFileSave, "Сохранить", QKeySequence::Save},
    {cmd::kFileSaveAs, "Сохранить как...", kNoKey},
    {cmd::kFilePrint, "Печать...", QKeySequence::Print},
    {cmd::kFilePreview, "Предварительный просмотр", kNoKey},
    {cmd::kAppExit, "Выход", kNoKey},
    {cmd::kViewToolBar, "Панель инструментов", kNoKey},
    {cmd::kViewListBar, "Панель ТИС", kNoKey},
    {cmd::kViewStatusBar, "Строка состояния", kNoKey},
    {cmd::kViewRefresh, "Обновить", kNoKey},
    {cmd::kReadDays, "Считать суточные", kNoKey},
    {cmd::kReadHours, "Считать часовые", kNoKey},
    {cmd::kReadCurrent, "Считать текущие", kNoKey},
    {cmd::kReadTotals, "Считать тотальные", kNoKey},
    {cmd::kStop, "Остановить", kNoKey},
    {cmd::kConnect, "Установить соединение", kNoKey},
    {cmd::kDisconnect, "Разорвать соединение", kNoKey},
    {cmd::kAutoMode, "Режим \"Автоматический\" - через модем", kNoKey},
    {cmd::kUpdMode, "Режим \"УПД\"", kNoKey},
    {cmd::kRadioModem, "Режим \"Радиомодем\"", kNoKey},
    {cmd::kDeleteTis, "Удалить ТИС", kNoKey},
    {cmd::kEnlistAll, "Включить все приборы в список на групповое считывание", kNoKey},
    {cmd::kDelistAll, "Исключить все приборы из списка", kNoKey},
    {cmd::kSaveToStorage, "Сохранить документ в Личном хранилище ТИС", kNoKey},
    {cmd::kSaveSelection, "Сохранить выделенный фрагмент...", kNoKey},
    {cmd::kExport, "Экспорт...", kNoKey},
    {cmd::kPrintSetup, "Настройка печати...", kNoKey},
    {cmd::kTableColumns, "Формирование таблицы", kNoKey},
    {cmd::kColumnWidths, "Настроить ширину столбцов таблицы в отчёте", kNoKey},
    {cmd::kHelpContents, "Содержание...", kNoKey},
    {cmd::kAppAbout, "О программе...", kNoKey},
};

// Qt flips a checkable action by itself on a click. UpdateCommandUi then sets the check again from
// the rule, so the mark follows the real state and not the number of clicks.
bool IsCheckable(int id)
{
    return id == cmd::kViewToolBar || id == cmd::kViewListBar || id == cmd::kViewStatusBar ||
           id == cmd::kAutoMode || id == cmd::kUpdMode;
}

}  // namespace

// The window owns the action, and every trigger, whether from a menu, the toolbar or a shortcut,
// goes to OnCommand with this id. A second call with the same id would replace the entry in
// m_actions while the first action stayed alive.
void CMainFrame::AddAction(int nId, const QString& text)
{
    auto* a = new QAction(text, this);
    a->setCheckable(IsCheckable(nId));
    a->setData(nId);
    connect(a, &QAction::triggered, this, [this, nId] { OnCommand(nId); });
    m_actions[nId] = a;
}

// Has to run before CreateMenus and CreateToolBar, which take their actions from m_actions.
void CMainFrame::CreateActions()
{
    for (const CommandDef& c : kCommands) {
        AddAction(c.id, QString::fromUtf8(c.text));
        if (c.key != kNoKey)
            m_actions[c.id]->setShortcut(QKeySequence(c.key));
    }
    // The options object creates its own commands through this callback, so they are kept in
    // m_actions and updated like the rest. It runs before the icons are set, so an id of its own
    // in the toolbar layout would already have its action.
    m_pOptions->CreateActions([this](int nId, const QString& text) {
        AddAction(nId, text);
        return m_actions[nId];
    });
    // A zero in the layout is a separator and has no action to give an icon to.
    for (int id : kToolBarLayout) {
        if (id != 0)
            m_actions[id]->setIcon(ToolBarIcon(id, *style()));
    }
    // The forms take consecutive ids, so form 2 is kFirstReportForm + 2. OnCommand gets the number
    // back through ReportFormIndex.
    for (int i = 0; i < cmd::kReportFormCount; ++i)
        AddAction(cmd::kFirstReportForm + i, FromCp(TemplateMenuText(i)));
    // The recent file slots are created once, hidden and without text. Each looks up m_recent at
    // the moment of the click, so the list may change without reconnecting anything.
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        auto* a = new QAction(this);
        a->setVisible(false);
        connect(a, &QAction::triggered, this, [this, i] {
            // These actions bypass OnCommand and so test the enable rule themselves. The index
            // test covers a list shorter than the slots: with two files, slot 2 does nothing.
            if (i < m_recent.size() && CommandUiOf(cmd::kFileRecent).bEnabled)
                OpenDocumentFile(m_recent[i]);
        });
        m_recentActions[i] = a;
    }
}

void CMainFrame::CreateMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    for (int id : {cmd::kFileNew, cmd::kFileOpen, cmd::kFileSave, cmd::kFileSaveAs})
        file->addAction(m_actions[id]);
    file->addSeparator();
    for (int id : {cmd::kSaveToStorage, cmd::kSaveSelection, cmd::kExport})
        file->addAction(m_actions[id]);
    file->addSeparator();
    for (int id : {cmd::kFilePrint, cmd::kFilePreview, cmd::kPrintSetup})
        file->addAction(m_actions[id]);
    m_recentSeparator = file->addSeparator();
    for (QAction* a : m_recentActions)
        file->addAction(a);
    file->addSeparator();
    file->addAction(m_actions[cmd::kAppExit]);

    QMenu* view = menuBar()->addMenu(QStringLiteral("Вид"));
    for (int id : {cmd::kViewToolBar, cmd::kViewListBar, cmd::kViewStatusBar})
        view->addAction(m_actions[id]);
    view->addSeparator();
    view->addAction(m_actions[cmd::kViewRefresh]);

    QMenu* tis = menuBar()->addMenu(QStringLiteral("ТИС"));
    // The options object adds its items at this point, so the order of the calls is the order in
    // the menu.
    m_pOptions->AddStationItems(tis);
    tis->addAction(m_actions[cmd::kDeleteTis]);
    tis->addSeparator();
    tis->addAction(m_actions[cmd::kEnlistAll]);
    tis->addAction(m_actions[cmd::kDelistAll]);

    QMenu* read = menuBar()->addMenu(QStringLiteral("Считывание"));
    for (int id : {cmd::kReadDays, cmd::kReadHours, cmd::kReadCurrent, cmd::kReadTotals})
        read->addAction(m_actions[id]);
    read->addSeparator();
    read->addAction(m_actions[cmd::kStop]);
    read->addSeparator();
    read->addAction(m_actions[cmd::kConnect]);
    read->addAction(m_actions[cmd::kDisconnect]);
    read->addSeparator();
    read->addAction(m_actions[cmd::kRadioModem]);

    QMenu* report = menuBar()->addMenu(QStringLiteral("Отчёт"));
    report->addAction(m_actions[cmd::kTableColumns]);
    report->addAction(m_actions[cmd::kColumnWidths]);
    report->addSeparator();
    QMenu* forms = report->addMenu(QStringLiteral("Формы суточного отчёта"));
    // Uses the same id range as CreateActions; both loops must run to the same count.
    for (int i = 0; i < cmd::kReportFormCount; ++i)
        forms->addAction(m_actions[cmd::kFirstReportForm + i]);
    m_pOptions->AddReportItems(report);
    m_pOptions->AddSettingsMenu(menuBar());

    QMenu* help = menuBar()->addMenu(QStringLiteral("Справка"));
    help->addAction(m_actions[cmd::kHelpContents]);
    help->addSeparator();
    help->addAction(m_actions[cmd::kAppAbout]);
}

void CMainFrame::CreateToolBar()
{
    // The toolbar shows the same QAction objects as the menus, so enabling or checking an action
    // once changes both places.
    m_pToolBar = new QToolBar(QStringLiteral("Панель инструментов"), this);
    // QMainWindow::saveState and restoreState identify a toolbar by its object name.
    m_pToolBar->setObjectName(QStringLiteral("ToolBar"));
    m_pToolBar->setMovable(false);
    m_pToolBar->setFloatable(false);
    // Pictures only, the command's text as the tool tip.
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_pToolBar->setIconSize(ToolBarIconSize());
    for (int id : kToolBarLayout) {
        if (id == 0)
            m_pToolBar->addSeparator();
        else
            m_pToolBar->addAction(m_actions[id]);
    }
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
}

void CMainFrame::CreateCopyAccelerators()
{
    // The report grid copies its selected rows on Ctrl+C and Ctrl+Insert
    // while it has the focus; this action does the same from anywhere else
    // in the window, and stands aside while the grid has the focus so that
    // the two never compete for the keys.
    m_pCopyAction = new QAction(this);
    // The action is not put into m_actions, so UpdateCommandUi does not overwrite the enabling
    // done by UpdateCopyAccelerators.
    m_pCopyAction->setData(cmd::kEditCopy);
    m_pCopyAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    m_pCopyAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_pCopyAction, &QAction::triggered, this, [this] { m_pView->Grid().CopySelection(); });
    // The action is in no menu or toolbar; Qt honours its shortcuts only once it is added to a
    // widget, here the window.
    addAction(m_pCopyAction);
    // The application reports focus changes for all its windows, dialogs included. The direct call
    // below sets the first state, before any change has been reported.
    m_copyFocusWatch = connect(qApp, &QApplication::focusChanged, this, [this] { UpdateCopyAccelerators(); });
    UpdateCopyAccelerators();
}

void CMainFrame::UpdateCopyAccelerators()
{
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* grid = &m_pView->Grid();
    // The test for a child matters because a grid's focus may sit in an inner widget such as an
    // editor: isAncestorOf is then true and the action goes off. With the focus in the station
    // list it is on. With no focus widget it is on too, and the null pointer is not passed
    // further.
    m_pCopyAction->setEnabled(!focus || (focus != grid && !grid->isAncestorOf(focus)));
}

QAction* CMainFrame::Action(int nId) const
{
    // Uses find because operator[] would add an empty entry for an unknown id.
    auto it = m_actions.find(nId);
    return it == m_actions.end() ? nullptr : it->second;
}

QToolBar* CMainFrame::ToolBar() const
{
    return m_pToolBar;
}

// Collects what the enable rules depend on into plain values, so that CommandRule needs no access
// to the window. The null tests let it run while the toolbar, the list or the view does not exist
// yet; m_pOptions must already be there.
CommandState CMainFrame::Snapshot() const
{
    CommandState s;
    s.bBusy = m_Engine.IsBusy() != 0;
    s.bConnected = m_Engine.IsConnected() != 0;
    s.bAborting = m_Engine.IsAborting() != 0;
    s.bAutoMode = m_Session.m_bAutoMode.load() != 0;
    s.bAutoButton = m_bAutoButton != 0;
    s.bGroupRunning = m_Engine.m_bGroupRunning.load() != 0;
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
    // main window is not shown, and the check mark would be lost.
    s.bToolBarVisible = m_pToolBar && !m_pToolBar->isHidden();
    s.bStatusBarVisible = !statusBar()->isHidden();
    s.bListBarVisible = m_pListBar && IsListBarVisible();
    s.bListHasSelection = m_pList && m_pList->HasSelection();
    s.bStorageNameKnown = m_bStorageNameKnown != 0;
    s.bHasRecords = !m_Doc.m_arRecords.empty();
    s.bGridHasSelection = m_pView && m_pView->Core().CanSaveSelection();
    s.bTemplatesApply = m_pView && m_pView->Core().CanApplyTemplates();
    m_pOptions->FillState(s);
    return s;
}

CommandUi CMainFrame::CommandUiOf(int nId) const
{
    // Takes a fresh snapshot at each call, so the answer reflects the present state and not the
    // last update of the menus.
    return CommandRule(nId, Snapshot());
}

void CMainFrame::OnCommand(int nId)
{
    // Keyboard shortcuts and late clicks reach here even when the menus
    // have not caught up with the engine's state yet.
    if (!CommandUiOf(nId).bEnabled)
        return;
    // A text kept in the status bar for the operator has been seen.
    m_bStatusHeld = false;
    if (m_pOptions->OnCommand(nId)) {
        UpdateCommandUi();
        return;
    }
    switch (nId) {
    case cmd::kFileNew: OnFileNew(); break;
    case cmd::kFileOpen: OnFileOpen(); break;
    case cmd::kFileSave: OnFileSave(); break;
    case cmd::kFileSaveAs: OnFileSaveAs(); break;
    case cmd::kAppExit: close(); break;
    case cmd::kViewRefresh: m_Doc.UpdateAllViews(); break;
    case cmd::kViewToolBar: m_pToolBar->setVisible(m_pToolBar->isHidden()); break;
    case cmd::kViewListBar: ShowListBar(!IsListBarVisible()); break;
    case cmd::kViewStatusBar: statusBar()->setVisible(statusBar()->isHidden()); break;
    case cmd::kReadDays: OnReadDays(); break;
    case cmd::kReadHours: OnReadHours(); break;
    case cmd::kReadCurrent: OnReadCurrent(); break;
    case cmd::kReadTotals: OnReadTotals(); break;
    case cmd::kConnect: OnConnect(); break;
    case cmd::kDisconnect: OnDisconnect(); break;
    case cmd::kStop: OnStop(); break;
    case cmd::kAutoMode: m_pAutoMode->Controller().OnAutoModemMode(); break;
    case cmd::kEnlistAll: m_pAutoMode->OnEnlistAll(true); break;
    case cmd::kDelistAll: m_pAutoMode->OnEnlistAll(false); break;
    case cmd::kDeleteTis: m_pList->OnDeleteTis(); break;
    case cmd::kSaveToStorage: OnSaveToPersonalStorage(); break;
    case cmd::kSaveSelection: m_pView->OnSaveSelection(); break;
    case cmd::kExport: m_pView->OnExport(); break;
    case cmd::kPrintSetup: m_pView->OnPrintSetup(); break;
    case cmd::kFilePrint: OnFilePrint(); break;
    case cmd::kFilePreview: OnFilePrintPreview(); break;
    case cmd::kTableColumns: m_pView->OnTableColumns(); break;
    case cmd::kColumnWidths: m_pView->OnColumnWidths(); break;
    case cmd::kHelpContents:
        if (const QString error = ShowHelpContents(m_strAppFolder); !error.isEmpty())
            m_Dialogs.ShowMessage(this, error);
        break;
    case cmd::kAppAbout: {
        QMessageBox about(QMessageBox::NoIcon, QStringLiteral("О программе"),
                          QStringLiteral("Программа считывания данных теплосчетчиков"),
                          QMessageBox::Ok | QMessageBox::Cancel, this);
        about.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
        about.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
        about.exec();
        break;
    }
    default:
        if (ReportFormIndex(nId) >= 0)
            m_pView->OnReportForm(ReportFormIndex(nId));
        break;
    }
    UpdateCommandUi();
}

void CMainFrame::UpdateCommandUi()
{
    // Comes before the snapshot, so that whatever the controller changes is seen in this same
    // pass.
    if (m_pAutoMode)
        m_pAutoMode->Controller().OnUpdateAutoModemMode();
    // One snapshot serves the whole loop, so all actions are judged by the same state even if the
    // worker moves on meanwhile.
    const CommandState s = Snapshot();
    m_pOptions->UpdateTexts(s);
    for (auto& [id, action] : m_actions) {
        const CommandUi ui = CommandRule(id, s);
        action->setEnabled(ui.bEnabled);
        // setChecked does not emit triggered, so setting the mark here cannot start the command
        // again.
        if (action->isCheckable())
            action->setChecked(ui.bChecked);
    }
    m_pView->SetQuiet(GroupReadingRuns());
    // The recent file actions are outside m_actions and share one rule, so they are enabled or
    // disabled together.
    const bool recentOk = CommandRule(cmd::kFileRecent, s).bEnabled;
    for (QAction* a : m_recentActions)
        a->setEnabled(recentOk);
    UpdatePanes();
    if (m_pList)
        m_pList->UpdateColors();
    UpdateCaption();
    // Comes last and uses the same snapshot: when everything has become idle, the controls already
    // show that state before the timer stops.
    FollowWorker(s);
}

void CMainFrame::FollowWorker(const CommandState& s)
{
    // What the worker changes without a message (busy, connected, the
    // automatic mode's state) is followed by the timer while it can change.
    const bool live = s.bBusy || s.bConnected || s.bAborting || s.bAutoMode || m_bAutoButton;
    // The isActive test matters because start() on a running QTimer begins its interval anew, and
    // frequent updates could then keep it from firing. For example, with only bConnected true the
    // timer runs; the first pass after the connection ends finds nothing live and stops it. Once
    // m_bWorkerStopped is set, the timer is not started again.
    if (live && !m_bWorkerStopped && !m_UpdateTimer.isActive())
        m_UpdateTimer.start();
    else if (!live && m_UpdateTimer.isActive())
        m_UpdateTimer.stop();
}
