#include "app/AutoModeController.h"

#include <algorithm>
#include <filesystem>

#include "app/ModemAutoDlg.h"
#include "platform/CodePage.h"
#include "reading/ReadEngine.h"

namespace {
// How long the end of the pause waits for a busy engine before it looks again.
constexpr int kBusyRetryMs = 100;
}  // namespace

CAutoModeController::CAutoModeController(CReadEngine& engine, CTisListModel& list, IAutoModeFrame& frame,
                                         std::uint8_t& autoButton)
    : m_Engine(engine),
      m_Session(engine.m_Session),
      m_List(list),
      m_Frame(frame),
      m_bAutoButton(autoButton),
      m_Group(list, engine)
{
    m_Group.m_pause = [this](int ms, std::function<void()> done) { m_Frame.After(ms, std::move(done)); };
    m_Group.m_onPauseOver = [this] { OnPauseOver(); };
}

void CAutoModeController::ClearWaiting()
{
    m_Session.m_bWaitCurrent.store(0);
    m_Session.m_bWaitTotals.store(0);
    m_Session.m_bWaitDays.store(0);
    m_Session.m_bWaitHours.store(0);
}

bool CAutoModeController::AnyWaiting() const
{
    return m_Session.m_bWaitCurrent.load() || m_Session.m_bWaitTotals.load() || m_Session.m_bWaitDays.load() ||
           m_Session.m_bWaitHours.load();
}

// --- the command and its update -------------------------------------------------

void CAutoModeController::OnAutoModemMode()
{
    m_bAutoButton = m_bAutoButton ? 0 : 1;
    if (!m_bAutoButton) {
        m_Session.m_bAutoMode.store(0);
        m_Session.m_bGroupPoll.store(0);
    } else {
        m_Session.m_bAutoMode.store(1);
        m_Engine.Wake();  // the worker's automatic-mode passes start now
        CModemAutoDlg dlg;
        dlg.m_bNoneSucceeded = m_Group.NoRowSucceeded();
        dlg.OnInitDialog(m_Engine);
        if (m_Frame.RunModemAutoDialog(dlg)) {
            dlg.OnOK(m_Engine);
            m_Group.MarkSucceededExcluded(dlg.m_bSkipRead);
        }
    }
    ClearWaiting();
}

void CAutoModeController::OnUpdateAutoModemMode()
{
    // "Остановить" clears the button; automatic mode ends with it.
    if (!m_bAutoButton) {
        m_Session.m_bAutoMode.store(0);
        m_Session.m_bGroupPoll.store(0);
    }
    const bool busy = m_Engine.IsBusy() != 0;
    const bool connected = m_Engine.IsConnected() != 0;
    switch (m_stopHangUp) {
    case StopHangUp::None:
        break;
    case StopHangUp::Waiting:
        // The stopped operation has ended: a line it left up is hung up,
        // without a mark for the stopped reading.
        if (busy)
            break;
        if (connected) {
            ClearWaiting();
            m_Session.m_bDone.store(1);
            m_Engine.RequestHangUp();
            m_stopHangUp = StopHangUp::Issued;
        } else {
            m_stopHangUp = StopHangUp::None;
            m_Group.HoldMarks(false);
        }
        break;
    case StopHangUp::Issued:
        // The worker writes its marks before it reports the hang-up done.
        if (!busy) {
            m_stopHangUp = StopHangUp::None;
            m_Group.HoldMarks(false);
        }
        break;
    }
}

void CAutoModeController::OnStop()
{
    AnnounceKeptReports();
    // The stop command's own hang-up is dropped while the engine is busy:
    // it is given once the aborted operation has ended.
    if (m_Session.m_bAutoMode.load() && m_Session.m_bAutoHangUp.load() && m_Engine.IsBusy()) {
        m_stopHangUp = StopHangUp::Waiting;
        m_Group.HoldMarks(true);
    }
}

bool CAutoModeController::WalksUnattended() const
{
    return m_Session.m_bGroupPoll.load() != 0 && m_Engine.m_bGroupRunning.load() != 0;
}

void CAutoModeController::ReportKept(const std::string& path)
{
    if (std::find(m_keptReports.begin(), m_keptReports.end(), path) == m_keptReports.end())
        m_keptReports.push_back(path);
}

void CAutoModeController::AnnounceKeptReports(const std::string& lead)
{
    std::string text = lead;
    if (!m_keptReports.empty()) {
        const std::string folder = std::filesystem::path(m_keptReports.front()).parent_path().string() + "/";
        if (!text.empty())
            text += ". ";
        text += plat::Cp("Отчёты, не записанные в Личное хранилище, сохранены в папке ") +
                plat::Utf8ToCp1251(folder) + ":";
        const char* separator = " ";
        for (const std::string& path : m_keptReports) {
            text += separator + plat::Utf8ToCp1251(std::filesystem::path(path).filename().string());
            separator = ", ";
        }
        m_keptReports.clear();
    }
    if (!text.empty())
        m_Frame.HoldStatus(text);
}

// --- the worker's messages ------------------------------------------------------

void CAutoModeController::OnAutoTick()
{
    if (!m_Session.m_bAutoMode.load())
        return;
    const bool connected = m_Engine.IsConnected() != 0;
    if (m_Session.m_bGroupPoll.load() && m_Group.IsChoosing())
        return;  // the next member is being chosen; its connect follows the pause
    if (m_Session.m_bGroupPoll.load() && m_Engine.m_bNextMember.load() && !connected && m_Session.m_bDone.load()) {
        m_Session.m_bGroupStarted.store(0);
        ReissuePending();
        m_Engine.m_bNextMember.store(0);
        return;
    }
    // One waiting read per tick, and only when the engine takes it: the
    // others stay waiting, and no report is started for a dropped request.
    if (!connected || m_Engine.IsBusy())
        return;
    struct Waiting {
        std::atomic<std::uint8_t> CReadSession::*flag;
        int kind;
    };
    static const Waiting kOrder[] = {
        {&CReadSession::m_bWaitCurrent, IAutoModeFrame::kCurrent},
        {&CReadSession::m_bWaitTotals, IAutoModeFrame::kTotals},
        {&CReadSession::m_bWaitDays, IAutoModeFrame::kDays},
        {&CReadSession::m_bWaitHours, IAutoModeFrame::kHours},
    };
    for (const Waiting& w : kOrder) {
        if (!(m_Session.*w.flag).load())
            continue;
        // Without group reading the read goes to the station of the
        // connection, wherever the operator's selection is now.
        m_nHeldRow = m_List.m_nRequestRow;
        m_bReissuing = true;
        IssueRead(w.kind);
        m_bReissuing = false;
        // A command that ended without a request (the save question
        // cancelled, a station refused) no longer waits: it would ask again
        // at every tick while the line stays up.
        if ((m_Session.*w.flag).load() && !m_Engine.IsBusy())
            (m_Session.*w.flag).store(0);
        return;
    }
}

void CAutoModeController::ReissuePending()
{
    if (!m_Session.m_bGroupPoll.load() || !m_Engine.m_bNextMember.load())
        return;
    m_Engine.m_bNextMember.store(0);
    if (m_Engine.m_bRepeatDays.load())
        IssueRead(IAutoModeFrame::kDays);
    if (m_Engine.m_bRepeatHours.load())
        IssueRead(IAutoModeFrame::kHours);
    if (m_Engine.m_bRepeatTotals.load())
        IssueRead(IAutoModeFrame::kTotals);
    if (m_Engine.m_bRepeatCurrent.load())
        IssueRead(IAutoModeFrame::kCurrent);
}

void CAutoModeController::IssueRead(int kind)
{
    m_Frame.RunRead(kind);
}

void CAutoModeController::OnAutoHangup()
{
    if (!m_Session.m_bAutoMode.load() || m_Session.m_bHangUpSent.load() || !m_Session.m_bDone.load())
        return;
    // Another kind waits for this connection: the next tick reads it first.
    if (m_Engine.IsConnected() && !m_Engine.m_bLineError.load() && AnyWaiting())
        return;
    // A hang-up the engine would drop is not counted as given: the next
    // message tries again.
    if (m_Engine.IsBusy())
        return;
    m_Frame.Disconnect();
    m_Session.m_bHangUpSent.store(1);
}

// --- the row request building takes ------------------------------------------------

bool CAutoModeController::IsGroupPoll() const
{
    return m_Session.m_bGroupPoll.load() != 0 || (m_bReissuing && m_List.IsRow(m_nHeldRow));
}

bool CAutoModeController::IsGroupOver() const
{
    return m_Session.m_bGroupOver.load() != 0;
}

int CAutoModeController::SelectForRead()
{
    if (!m_Engine.m_bGroupRunning.load())
        m_keptReports.clear();  // a new group reading
    if (m_Session.m_bGroupPoll.load()) {
        if (m_Group.IsChoiceReady() && !m_bTaking)
            return kRowPending;
        return m_Group.SelectForRead();
    }
    return m_nHeldRow;
}

void CAutoModeController::EndGroupReading() { StopGroupReading({}); }

void CAutoModeController::StopGroupReading(const std::string& why)
{
    m_bAutoButton = 0;
    m_Session.m_bGroupOver.store(0);
    m_Session.m_bAutoMode.store(0);
    m_Session.m_bGroupPoll.store(0);
    m_Session.m_bAutoHangUp.store(1);
    // The walk is over now, not only once the worker has seen it: the
    // automatic-mode button is offered again as the end is announced.
    m_Engine.ClearGroupState();
    AnnounceKeptReports(why);
}

void CAutoModeController::OnPauseOver()
{
    if (!m_Session.m_bGroupPoll.load() || !m_Session.m_bAutoMode.load())
        return;  // stopped meanwhile
    if (m_Engine.IsBusy()) {
        // The connect would be dropped; the member is taken once it can be.
        m_Frame.After(kBusyRetryMs, [this] { OnPauseOver(); });
        return;
    }
    m_bTaking = true;
    m_Frame.Connect();
    m_bTaking = false;
    // The member was taken but no connect went out (its request could not
    // be built, or the save question was cancelled): it counts as failed
    // and the walk goes on with the next one instead of waiting for good.
    if (m_Session.m_bGroupPoll.load() && m_Session.m_bGroupStarted.load() && !m_Engine.IsBusy() &&
        !m_Engine.IsConnected()) {
        m_Session.m_bDone.store(1);
        m_Group.MarkResult(true);
        m_Engine.m_bNextMember.store(1);
    }
}
