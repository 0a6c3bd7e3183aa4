#pragma once
// Automatic modem mode and group reading, the main window's side, without
// its window: the automatic-mode command (toolbar button "Режим
// "Автоматический" - через модем") and its dialog, the handling of the
// worker's WM_AUTO_TICK and WM_AUTO_HANGUP, the re-issue of reads that wait
// for the connection, and the walk of a group reading from one station to
// the next. The window provides the read, connect and disconnect commands,
// the dialog and a timer (IAutoModeFrame); request building asks this
// object for the station to read (ITisGroupReading).
//
// The road of a group reading: a read command without a connection marks
// its kind waiting and connects; the connect's request building chooses the
// next member (after a two-second pause on a timer); once the line is up the
// next tick issues the waiting read; the archive is filed and the worker
// asks for the hang-up; the hang-up writes the member's mark; the next tick
// re-issues the group's kinds, which connect to the next member, until every
// member is read or the rounds are used up.
//
// User-interface thread only; the engine and session flags are atomic.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/TisGroupReading.h"
#include "app/TisListModel.h"

class CModemAutoDlg;
class CReadEngine;
class CReadSession;

// What the controller needs of the main window.
class IAutoModeFrame {
public:
    // The read kinds, as IssueRead numbers them.
    enum : int { kDays = 1, kHours = 2, kTotals = 3, kCurrent = 4 };

    virtual ~IAutoModeFrame() = default;
    // Runs the read command of `kind` as its menu item does.
    virtual void RunRead(int kind) = 0;
    // "Установить соединение" and "Разорвать соединение" as the window runs them.
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    // Shows the automatic-mode dialog modally over `dlg` (its OnInitDialog
    // has run). True on OK, with the dialog's members taken from the controls.
    virtual bool RunModemAutoDialog(CModemAutoDlg& dlg) = 0;
    // Runs `fn` once `ms` protocol milliseconds have passed (a timer).
    virtual void After(int ms, std::function<void()> fn) = 0;
    // Shows a status text (CP1251) of the window's own, after the worker's
    // texts sent before it, and keeps it until the operator's next command:
    // the worker's later texts (a hang-up's among them) do not replace it.
    virtual void HoldStatus(const std::string& text) = 0;
};

class CAutoModeController : public ITisGroupReading {
public:
    // `autoButton` is the window's check state of the automatic-mode button.
    CAutoModeController(CReadEngine& engine, CTisListModel& list, IAutoModeFrame& frame, std::uint8_t& autoButton);
    CAutoModeController(const CAutoModeController&) = delete;
    CAutoModeController& operator=(const CAutoModeController&) = delete;

    CTisGroupReading& Group() { return m_Group; }

    // Command 32838: toggles the button; turned on, automatic mode starts
    // and the dialog sets its parameters.
    void OnAutoModemMode();
    // At idle time: automatic mode and group reading follow the button, and
    // a hang-up the stop command could not give yet is given.
    void OnUpdateAutoModemMode();
    // "Остановить" is about to run its steps.
    void OnStop();
    // A group reading walks the list on its own: the window's commands it
    // runs meet nobody who could answer a question.
    bool WalksUnattended() const;
    // A report of this group reading was kept in a file outside personal
    // storage (UTF-8 path); where they all went is said when it ends, by
    // itself or by "Остановить", and the status bar keeps saying it.
    void ReportKept(const std::string& path);
    // The walk cannot go on: it ends as EndGroupReading ends it, and the
    // status bar keeps `why` (CP1251) with where reports were kept.
    void StopGroupReading(const std::string& why);

    // WM_AUTO_TICK: the next group member, or one waiting read.
    void OnAutoTick();
    // The kinds of the group reading, run again for the next member.
    void ReissuePending();
    // One read command: 1 days, 2 hours, 3 totals, 4 current values.
    void IssueRead(int kind);
    // WM_AUTO_HANGUP: the finished connection is hung up, once.
    void OnAutoHangup();

    // ITisGroupReading: the row request building takes.
    bool IsGroupPoll() const override;
    bool IsGroupOver() const override;
    int SelectForRead() override;
    void EndGroupReading() override;

private:
    enum class StopHangUp { None, Waiting, Issued };

    void OnPauseOver();
    // The status text after a group reading: `lead` (may be empty), then
    // the files its reports were kept in outside personal storage, if any;
    // held until the operator's next command. Nothing when both are empty.
    void AnnounceKeptReports(const std::string& lead = {});
    void ClearWaiting();
    bool AnyWaiting() const;

    CReadEngine& m_Engine;
    CReadSession& m_Session;
    CTisListModel& m_List;
    IAutoModeFrame& m_Frame;
    std::uint8_t& m_bAutoButton;
    CTisGroupReading m_Group;
    // Automatic mode without group reading: the station of the connection,
    // read by the reads the tick re-issues.
    bool m_bReissuing = false;
    // Only the connect at the end of the pause takes the chosen member: a
    // read command given meanwhile would read without a connection.
    bool m_bTaking = false;
    int m_nHeldRow = -1;
    StopHangUp m_stopHangUp = StopHangUp::None;
    std::vector<std::string> m_keptReports;  // UTF-8 paths, each once
};
