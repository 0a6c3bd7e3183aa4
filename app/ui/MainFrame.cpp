#include "app/ui/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QItemSelectionModel>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "app/TisListModel.h"
#include "app/ui/AutoModeCommands.h"
#include "app/ui/FrameDialogs.h"
#include "app/ui/FrameOptions.h"
#include "app/ui/QtUiLink.h"
#include "app/ui/TisListBar.h"
#include "app/ui/TisListCtrl.h"
#include "platform/Clock.h"
#include "platform/NumberText.h"
#include "platform/Profile.h"
#include "reading/ExchangeBuffer.h"
#include "reading/ReadEngine.h"
#include "report/OstrelDoc.h"
#include "report/PersonalStorage.h"
#include "report/ReportForm.h"
#include "report/ui/OstrelView.h"
#include "ui_common/QtText.h"

CMainFrame* g_pMainFrame = nullptr;
CTisListCtrl* g_pTisList = nullptr;
// Nonzero only while closeEvent is at work; a cancelled close sets it back to 0.
int g_bClosing = 0;
// Counts the timer ticks in a row that found the TCP link idle too long; OnTimer resets it as soon
// as that no longer holds.
int g_nWatchdogTicks = 0;

namespace {

const char* const kAppCaption = "Ostrel 2.015";

// The window's size where the screen has room for it.
constexpr QSize kPreferredSize(1200, 760);
// What a window manager's title bar and borders add around the window.
constexpr QSize kFrameAllowance(16, 40);

// Takes one packed decimal byte, a digit in each half: 0x25 gives 2 * 10 + 5 = 25. Bits above the
// low eight are ignored.
std::uint8_t FromBcd(unsigned b)
{
    return static_cast<std::uint8_t>(((b >> 4) & 0x0F) * 10 + (b & 0x0F));
}

// The suffixes go through plat::Cp because document titles are kept as code-page text and
// converted with FromCp for display. An unknown kind adds nothing.
std::string KindSuffix(char kind)
{
    switch (kind) {
    case 'C': return plat::Cp("_Тек");
    case 'D': return plat::Cp("_Сут");
    case 'H': return plat::Cp("_Час");
    case 'T': return plat::Cp("_Тот");
    default: return {};
    }
}

std::tm LocalNow()
{
    const std::time_t now = plat::NowSeconds();
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

}  // namespace

// What tells the four read commands apart.
struct CMainFrame::ReadKind {
    const char* kind;
    // Pointers to members let RunReadCommand raise the right flag without a switch: this one is
    // set when the command is given during a group poll.
    std::atomic<std::uint8_t> CReadEngine::*repeat;
    // Marks a read that is held back until a connection exists; RunReadCommand sets it before
    // connecting and clears it when the request goes out.
    std::atomic<std::uint8_t> CReadSession::*waiting;
    bool bCurrentTitle;
    void (CReadEngine::*request)(const TisRequest&);
};

CMainFrame::CMainFrame(const Links& links)
    : m_Engine(links.engine),
      m_Session(links.engine.m_Session),
      m_UiLink(links.uiLink),
      m_Exchange(links.exchange),
      m_Doc(links.doc),
      m_Storage(links.storage),
      m_Dialogs(links.dialogs),
      m_Settings(links.settings),
      m_strAppFolder(links.appFolder),
      m_pOptions(std::make_unique<CFrameOptions>(*this, links.engine, links.doc, links.dialogs))
{
    setObjectName(QStringLiteral("MainFrame"));
    setAcceptDrops(true);
}

CMainFrame::~CMainFrame()
{
    // The children go after this body; focus changes on the way must not
    // reach the grid they delete.
    disconnect(m_copyFocusWatch);
    // Does nothing if closeEvent has already stopped the worker. The sink and the update handler
    // go afterwards, since both capture this window and would be left pointing at a dead object.
    StopWorker();
    m_UiLink.SetSink({});
    m_Doc.SetUpdateHandler({});
    if (g_pMainFrame == this) {
        g_pMainFrame = nullptr;
        g_pTisList = nullptr;
    }
}

bool CMainFrame::OnCreate()
{
    // The report view and the watch of an idle TCP link.
    m_IdleLinkTimer.setInterval(5000);
    connect(&m_IdleLinkTimer, &QTimer::timeout, this, [this] { OnTimer(); });
    m_IdleLinkTimer.start();
    m_bAutoButton = 0;
    m_bStorageNameKnown = 0;

    g_strAppFolder = m_strAppFolder;
    m_Storage.LoadStorageRoot(g_strAppFolder);

    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateListBar();
    m_pAutoMode = std::make_unique<CAutoModeCommands>(*this, m_Engine, *m_pList, m_Dialogs);
    CreateStatusBar();
    CreateCopyAccelerators();
    ApplyShowTisBar();

    FitToScreen();

    m_strStatusText = plat::Cp("Готово");
    m_pMessagePane->setText(FromCp(m_strStatusText));

    g_pTisList = m_pList;
    g_pMainFrame = this;
    m_UiLink.SetSink([this](UiMessage& m) { OnUiMessage(m); });
    m_Engine.SetTisList(m_pList);
    m_Engine.Start();

    // Menus and panes follow the state they show: commands, the worker's
    // messages and the selections update them when they change; while the
    // worker is at work (or automatic mode is on) a timer follows it too.
    m_UpdateTimer.setInterval(200);
    connect(&m_UpdateTimer, &QTimer::timeout, this, [this] { UpdateCommandUi(); });
    connect(m_pList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateCommandUi(); });
    connect(m_pView->Grid().selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateCommandUi(); });
    LoadRecentFiles();
    UpdateCommandUi();
    return true;
}

// ---------------------------------------------------------------------------
// Window parts

void CMainFrame::CreateListBar()
{
    m_pListBar = new CTisListBar(this);
    m_pList = &m_pListBar->List();
    m_pList->SetEngine(&m_Engine);
    m_pList->SetDialogs(&m_Dialogs);
    m_pList->SetStorageRoot(m_Storage.m_strStorageRoot);
    m_pList->Create(m_strAppFolder);

    m_pView = new COstrelView(m_Doc, m_strAppFolder, this);
    // Messages of the report view that must not stall a group reading
    // become status texts.
    m_pView->SetStatusSink([this](const std::string& text) { OnStatusText(text); });
    m_Doc.SetUpdateHandler([this] { m_pView->OnUpdate(); });

    m_pSplitter = m_pListBar->DockAbove(m_pView, this);
    // Completes the options object, which was constructed before the list and the view existed.
    m_pOptions->SetParts(m_pList, m_pView);
    setCentralWidget(m_pSplitter);
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    m_pMessagePane = new QLabel(bar);
    m_pMessagePane->setObjectName(QStringLiteral("MessagePane"));
    // A long text is cut at the pane's end; it never widens the window.
    m_pMessagePane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_pMessagePane, 1);
    // Placeholder widths as the panes' sizing texts give them.
    const std::pair<int, int> panes[] = {{kPaneObject, 160}, {kPaneType, 80}, {kPaneCode, 40}, {kPaneSerial, 80}};
    for (auto [id, width] : panes) {
        auto* l = new QLabel(bar);
        l->setObjectName(QStringLiteral("Pane%1").arg(id));
        l->setMinimumWidth(width);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        bar->addPermanentWidget(l);
        m_panes[id] = l;
    }
}

void CMainFrame::FitToScreen()
{
    // The usual size where it fits the screen's available area (the screen
    // without its panels) with the window's frame; on a smaller screen the
    // window fills that area.
    const QScreen* s = screen();
    const QRect area = s ? s->availableGeometry() : QRect();
    const QSize room = area.size() - kFrameAllowance;
    if (area.isEmpty() || (room.width() >= kPreferredSize.width() && room.height() >= kPreferredSize.height())) {
        resize(kPreferredSize);
        return;
    }
    resize(kPreferredSize.boundedTo(room));
    setWindowState(windowState() | Qt::WindowMaximized);
}

void CMainFrame::ApplyShowTisBar()
{
    // A missing key reads as "1", so the bar stays visible unless the setting's number is 0.
    const std::string v = plat::GetProfileString("COMMON", "ShowTisBar", "1", 5, m_strAppFolder + "Ostrel.ini");
    if (plat::LeadingInt(v) == 0)
        ShowListBar(false);
}

void CMainFrame::ShowListBar(bool show)
{
    m_pListBar->setVisible(show);
}

bool CMainFrame::IsListBarVisible() const
{
    // isHidden() rather than isVisible(): the latter is also false while the window itself is not
    // shown, which would say nothing about the bar's own setting.
    return !m_pListBar->isHidden();
}

QString CMainFrame::MessagePaneText() const
{
    return m_pMessagePane->text();
}

QString CMainFrame::PaneText(int nPaneId) const
{
    // Uses find, so that asking for an unknown pane gives an empty text and does not insert a null
    // label into the map.
    auto it = m_panes.find(nPaneId);
    return it == m_panes.end() ? QString() : it->second->text();
}

void CMainFrame::OnSaveToPersonalStorage()
{
    m_pView->SaveToPersonalStorage(m_Storage);
}

void CMainFrame::UpdatePanes()
{
    const ReportHeader& h = m_Doc.m_Header;
    const QString texts[] = {FromCp(PaneHeaderText(h.szObject)), FromCp(PaneTypeText(h.nDeviceType)),
                             FromCp(PaneCodeText(h.nDeviceType)), FromCp(PaneHeaderText(h.szSerial))};
    const int ids[] = {kPaneObject, kPaneType, kPaneCode, kPaneSerial};
    // texts and ids run in parallel, so a new pane needs an entry in both arrays, a larger bound
    // here and a label from CreateStatusBar. Unchanged labels are left alone to avoid needless
    // repaints.
    for (int i = 0; i < 4; ++i) {
        QLabel* l = m_panes[ids[i]];
        if (l->text() != texts[i])
            l->setText(texts[i]);
    }
}

void CMainFrame::UpdateCaption()
{
    const QString caption = FromCp(m_Doc.GetTitle()) + QStringLiteral(" - ") + QString::fromLatin1(kAppCaption);
    if (windowTitle() != caption)
        setWindowTitle(caption);
}

// ---------------------------------------------------------------------------
// Read commands

void CMainFrame::RunReadCommand(const ReadKind& k)
{
    if (m_Session.m_bGroupPoll.load())
        (m_Engine.*k.repeat).store(1);
    m_Session.m_bDone.store(0);
    if (m_Session.m_bAutoMode.load() && !m_Engine.IsConnected() && !(m_Session.*k.waiting).load()) {
        (m_Session.*k.waiting).store(1);
        OnConnect();
        return;
    }
    m_Request.Port.Net.Clear();
    if (!SaveBeforeNewReport())
        return;
    m_Doc.SetModifiedFlag(false);
    ForgetStorageNames();
    m_Doc.OnFileNew();

    const TisRequestResult built = m_pList->Model().BuildRequest(m_Request, m_Doc.m_Header, k.kind,
                                                                     &m_pAutoMode->Controller());
    if (!built.ok) {
        if (!built.message.empty())
            m_Dialogs.ShowMessage(this, FromCp(built.message));
        return;
    }
    if (m_Engine.IsUpdMode()) {
        m_Request.Port.nComPort = m_Engine.GetUpdPort();
        m_Request.Port.nBaudRate = m_Engine.GetUpdBaudRate();
        m_Request.Port.nByteSize = 8;
        m_Request.Port.nStopBits = 1;
    }
    if (k.bCurrentTitle)
        m_Doc.SetTitle(plat::Cp("Текущие данные"));
    (m_Session.*k.waiting).store(0);
    (m_Engine.*k.request)(m_Request);
    UpdateCommandUi();
}

// The four read commands differ only in the ReadKind they pass. This is the only one that gives
// the report a fixed title at once.
void CMainFrame::OnReadCurrent()
{
    RunReadCommand({"Current", &CReadEngine::m_bRepeatCurrent, &CReadSession::m_bWaitCurrent, true,
                    &CReadEngine::RequestCurrent});
}

void CMainFrame::OnReadDays()
{
    RunReadCommand({"Days", &CReadEngine::m_bRepeatDays, &CReadSession::m_bWaitDays, false,
                    &CReadEngine::RequestDays});
}

void CMainFrame::OnReadHours()
{
    RunReadCommand({"Hours", &CReadEngine::m_bRepeatHours, &CReadSession::m_bWaitHours, false,
                    &CReadEngine::RequestHours});
}

void CMainFrame::OnReadTotals()
{
    RunReadCommand({"Total", &CReadEngine::m_bRepeatTotals, &CReadSession::m_bWaitTotals, false,
                    &CReadEngine::RequestTotals});
}

void CMainFrame::OnConnect()
{
    m_Request.Port.Net.Clear();
    if (!SaveBeforeNewReport())
        return;
    m_Doc.SetModifiedFlag(false);
    m_Doc.OnFileNew();
    ForgetStorageNames();
    const TisRequestResult built = m_pList->Model().BuildRequest(m_Request, m_Doc.m_Header, "",
                                                                     &m_pAutoMode->Controller());
    if (!built.ok) {
        if (!built.message.empty())
            m_Dialogs.ShowMessage(this, FromCp(built.message));
        return;
    }
    m_pView->SetupHeader();
    m_Doc.SetTitle(plat::Cp("Нет данных"));
    m_Engine.RequestConnect(m_Request);
    UpdateCommandUi();
}

void CMainFrame::OnDisconnect()
{
    m_Session.m_bDone.store(1);
    m_Session.m_bWaitDays.store(0);
    m_Session.m_bWaitHours.store(0);
    m_Session.m_bWaitTotals.store(0);
    // In a group poll a hang-up ends only this station's turn: the flag tells the engine to go on
    // to the next member.
    if (m_Session.m_bGroupPoll.load())
        m_Engine.m_bNextMember.store(1);
    m_Engine.RequestHangUp();
    UpdateCommandUi();
}

void CMainFrame::OnStop()
{
    // The automatic-mode controller is told first, while the session and group flags still show
    // what was running; m_bGroupPoll is cleared only at the end.
    m_pAutoMode->Controller().OnStop();
    // The waiting reads are dropped and the line hung up only if automatic mode is on with
    // automatic hang-up. In other cases the connection gets no hang-up request here, just the
    // Abort below.
    if (m_Session.m_bAutoMode.load() && m_Session.m_bAutoHangUp.load()) {
        m_Session.m_bWaitCurrent.store(0);
        m_Session.m_bWaitTotals.store(0);
        m_Session.m_bWaitDays.store(0);
        m_Session.m_bWaitHours.store(0);
        m_Session.m_bDone.store(1);
        m_Engine.RequestHangUp();
    }
    m_Engine.Abort();
    // A later save covers every row read: the open save range is reset to
    // the whole report, which also takes the rows still on their way from
    // the worker (an end fixed at the present row count would drop them).
    m_Doc.m_nSaveStart = 0;
    m_Doc.m_nSaveEnd = 0;
    m_bAutoButton = 0;
    m_Session.m_bGroupPoll.store(0);
    UpdateCommandUi();
}

// ---------------------------------------------------------------------------
// Worker messages

bool CMainFrame::GroupReadingRuns() const
{
    // Either flag is enough: one belongs to the engine, the other to the session, and they are set
    // and cleared separately.
    return m_Engine.m_bGroupActive.load() != 0 || m_Session.m_bGroupPoll.load() != 0;
}

void CMainFrame::OnUiMessage(UiMessage& m)
{
    // While a group reading runs, the view's boxes become status texts.
    m_pView->SetQuiet(GroupReadingRuns());
    // The meaning of wParam and lParam depends on the message: for archive rows they are the count
    // and the order, for a formula text lParam is its index.
    switch (m.nMessage) {
    case WM_CURRENT_RECORD: OnCurrentRecord(); break;
    case WM_ARCHIVE_RECORDS: OnArchiveRecords(static_cast<int>(m.wParam), static_cast<int>(m.lParam), m.rows); break;
    case WM_STATUS_TEXT: OnStatusText(m.text); break;
    case WM_DEVICE_SERIAL: OnDeviceSerial(m.text); break;
    case WM_DEVICE_OBJECT: OnDeviceObject(m.text); break;
    case WM_DEVICE_NAME: OnDeviceName(m.text); break;
    case WM_INSTALL_DATE: OnInstallDate(m.wParam); break;
    case WM_FORMULA_TEXT: OnFormulaText(m.text, m.lParam); break;
    case WM_AUTO_TICK: m_pAutoMode->Controller().OnAutoTick(); break;
    case WM_AUTO_HANGUP: m_pAutoMode->Controller().OnAutoHangup(); break;
    default: break;  // WM_READ_DONE needs nothing here
    }
    // Status texts change no command; every other message may.
    if (m.nMessage != WM_STATUS_TEXT)
        UpdateCommandUi();
}

void CMainFrame::OnCurrentRecord()
{
    m_Doc.SetModifiedFlag(true);
    // The view sets the header up for the first row and takes the row from
    // the mailbox into the document and the grid: only that row is added,
    // so a long run of polling costs the same for every row.
    m_pView->AddCurrentRecord(m_Exchange);
}

void CMainFrame::OnArchiveRecords(int count, int order, const std::vector<ReportRecord>& rows)
{
    if (m_Engine.m_bGroupActive.load())
        m_Engine.m_bNextMember.store(1);
    if (count <= 0 || count > kMaxArchiveRows)
        return;
    // The message carries its own copy of the rows; the archive area is the
    // same rows when a sender posted none.
    const ReportRecord* src = rows.size() >= static_cast<std::size_t>(count) ? rows.data() : m_Exchange.m_Archive;
    if (order == 0) {
        m_Doc.m_arRecords.insert(m_Doc.m_arRecords.end(), src, src + count);
    } else {
        for (int i = count - 1; i >= 0; --i)
            m_Doc.m_arRecords.push_back(src[i]);
    }
    m_Doc.SetModifiedFlag(true);
    m_Doc.UpdateAllViews();
    // A group reading files every station's report as it arrives.
    if (m_Engine.m_bGroupActive.load())
        FileGroupReport();
}

void CMainFrame::OnDeviceSerial(const std::string& text)
{
    if (text.empty())
        return;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (first < 0x20 || first > 0x7F)
        return;
    ReportHeader& h = m_Doc.m_Header;
    h.nTisId = plat::LeadingInt(text);
    ReportHeader::SetText(h.szSerial, text);
    m_bSerialTold = true;

    CTisListModel& list = m_pList->Model();
    const int row = list.m_nRequestRow;
    if (list.IsRow(row) && plat::LeadingInt(list.CellText(row, kColId)) != h.nTisId) {
        m_pList->SetCell(row, kColId, std::string(h.szSerial));
        m_pList->SaveTisIni();
    }
    MakeStoragePath(h);
}

void CMainFrame::OnDeviceObject(const std::string& text)
{
    if (text.empty() || static_cast<unsigned char>(text[0]) < 0x20)
        return;
    ReportHeader::SetText(m_Doc.m_Header.szObject, text);
    MakeStoragePath(m_Doc.m_Header);
}

// Writes the same header field as OnDeviceObject, but then gives the report a date title instead
// of making a storage path.
void CMainFrame::OnDeviceName(const std::string& text)
{
    if (text.empty() || static_cast<unsigned char>(text[0]) < 0x20)
        return;
    ReportHeader::SetText(m_Doc.m_Header.szObject, text);
    SetReportTitle();
}

void CMainFrame::OnInstallDate(std::intptr_t packed)
{
    // One decimal-coded byte each, from the lowest: day, month, year. 0x150309 gives day 9, month
    // 3, year 15. The top byte is ignored, and 0 leaves the header's date unchanged.
    const auto v = static_cast<std::uint32_t>(packed);
    if (v == 0)
        return;
    ReportHeader& h = m_Doc.m_Header;
    h.byInstallDay = FromBcd(v & 0xFF);
    h.byInstallMonth = FromBcd((v >> 8) & 0xFF);
    h.byInstallYear = FromBcd((v >> 16) & 0xFF);
    h.byReserved1 = 0;
}

void CMainFrame::OnFormulaText(const std::string& text, std::intptr_t index)
{
    if (index != 0 && index != 1)
        return;
    // The 32 bytes hold two lines of 16, each with up to 15 characters and a closing zero. A text
    // of 20 characters puts 15 at offset 0 and 5 at offset 16; anything past 30 is dropped. The
    // memset supplies the zeros at 15 and 31.
    char(&label)[32] = m_Doc.m_Header.szFormula[index];
    std::memset(label, 0, sizeof label);
    std::memcpy(label, text.data(), std::min<std::size_t>(text.size(), 15));
    if (text.size() > 15)
        std::memcpy(label + 16, text.data() + 15, std::min<std::size_t>(text.size() - 15, 15));
}

void CMainFrame::OnStatusText(const std::string& text)
{
    if (m_bStatusHeld)
        return;
    m_strStatusText = text;
    // One line: a text that starts a new line (group reading's progress)
    // would otherwise show an empty first line in the pane.
    QString shown = FromCp(text);
    while (shown.startsWith(QLatin1Char('\n')))
        shown.remove(0, 1);
    m_pMessagePane->setText(shown.replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

void CMainFrame::HoldStatusText(const std::string& text)
{
    m_bStatusHeld = false;
    OnStatusText(text);
    m_bStatusHeld = true;
}

bool CMainFrame::MakeStoragePath(const ReportHeader& header)
{
    std::string baseName;
    std::string error;
    const bool ok = m_Storage.MakeStoragePath(header, plat::NowSeconds(), baseName, &error);
    if (!baseName.empty())
        m_Doc.SetTitle(baseName);
    m_bStorageNameKnown = ok ? 1 : 0;
    if (!ok && !error.empty())
        OnStatusText(error);
    return ok;
}

void CMainFrame::SetReportTitle()
{
    const std::tm tm = LocalNow();
    char date[16];
    std::strftime(date, sizeof date, "%d%m%y", &tm);
    // Six digits for day, month and year plus the kind's suffix: daily data on 5 March 2024 give
    // "050324_Сут".
    m_Doc.SetTitle(date + KindSuffix(m_Doc.m_Header.KindLetter()));
}

// ---------------------------------------------------------------------------
// Idle link, shut-down

void CMainFrame::OnTimer()
{
    CComPort& channel = m_Session.m_Channel;
    if (channel.IsOpen() && channel.IsTcp() && channel.IsIdleTooLong()) {
        // With a tick every 5 seconds, four beeps warn the operator and the fifth tick stops the
        // reading, about 20 seconds after the first beep. Any tick that finds the link in use or
        // closed starts the count again.
        ++g_nWatchdogTicks;
        if (g_nWatchdogTicks == 5)
            OnStop();
        else
            QApplication::beep();
    } else {
        g_nWatchdogTicks = 0;
    }
}

void CMainFrame::StopWorker()
{
    // Both closeEvent and the destructor come here; the flag makes the second call return at once.
    if (m_bWorkerStopped)
        return;
    m_bWorkerStopped = true;
    m_Engine.Exit();
    // The worker may hang up a connection on its way out and write the
    // station's mark through the UI link: keep serving it until it is done.
    CQtUiLink::WaitServing([this] { return m_Engine.IsThreadEnded() != 0; });
    // Joined only after the thread has reported its end. Joining earlier would block the UI thread
    // while the worker may be waiting for it, and neither could go on.
    m_Engine.Join();
}

void CMainFrame::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // Gives the keyboard back to the station list when the window becomes active. The null test is
    // needed because activation events can arrive before OnCreate has made the list.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && m_pList && IsListBarVisible())
        m_pList->setFocus(Qt::ActiveWindowFocusReason);
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    g_bClosing = 1;
    // Asked while the worker and window are still intact, so that a cancel can simply refuse the
    // event and work goes on.
    if (!SaveModified()) {
        g_bClosing = 0;
        e->ignore();
        return;
    }
    // Hidden first, so the window is already gone from the screen while StopWorker waits. The sink
    // is removed only afterwards, because messages may still arrive during that wait.
    hide();
    StopWorker();
    m_UiLink.SetSink({});
    m_IdleLinkTimer.stop();
    m_UpdateTimer.stop();
    SaveRecentFiles();
    g_bClosing = 0;
    e->accept();
    if (m_bQuitOnClose)
        QCoreApplication::quit();
}
