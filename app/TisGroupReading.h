#pragma once
// The station list's share of group reading, without its window: which
// stations take part (column 11 "X", column 13 "###" excludes), how the next
// one is chosen, the rounds and their limit, the round number (column 12)
// and the result mark (column 13) each station shows, and the operator's
// membership commands.
//
// Row classes, decided by columns 11 and 13:
//   enlisted - column 11 not empty;
//   member   - enlisted and column 13 not "###";
//   read     - a member showing "+";
//   eligible - a member not showing "+" (may be chosen next).
//
// Before a station is chosen the list shows the numbers of members and of
// members read and pauses for two seconds. The pause runs from a timer: the
// choice that asked for it answers kMemberPending, and the caller's
// `onPauseOver` is told when the pause has ended; the next SelectForRead
// then takes the station.
//
// User-interface thread only, apart from the engine and session flags it
// reads and writes (atomic).

#include <functional>
#include <string>

#include "app/TisListModel.h"

class CTisListModel;
class CReadEngine;
class CReadSession;
class CGroupMemberDlg;

class CTisGroupReading {
public:
    // SelectForRead's answer while the pause before a choice runs.
    static constexpr int kMemberPending = ITisGroupReading::kRowPending;
    // The pause before each choice, in protocol milliseconds.
    static constexpr int kPauseMs = 2000;

    // Runs `done` once `ms` protocol milliseconds have passed, without
    // blocking the thread (a timer).
    using PauseFn = std::function<void(int ms, std::function<void()> done)>;

    CTisGroupReading(CTisListModel& list, CReadEngine& engine);

    // How the list window learns of changes.
    std::function<void(int row, int col)> m_cellChanged;  // one cell written
    std::function<void()> m_rowsChanged;                  // many cells written
    std::function<void(int row)> m_selectRow;             // a member was taken
    PauseFn m_pause;
    std::function<void()> m_onPauseOver;

    // The station to read: the current one again while it is being read,
    // else the next one; kMemberPending while the pause before the choice
    // runs; other negative values when group reading is over (the session's
    // group-over flag is then set).
    int SelectForRead();

    // The worker's writes, run on the user-interface thread. MarkResult
    // writes nothing while the session's done flag is clear (a stopped
    // reading) or while marks are held; a failure during group reading also
    // lets the group move on.
    void ShowAttempt();
    void MarkResult(bool failed);
    // Marks are not written while held (a hang-up that follows a stop).
    void HoldMarks(bool hold) { m_bHoldMarks = hold; }
    bool MarksHeld() const { return m_bHoldMarks; }
    // A report of the station being read could not be filed in personal
    // storage: its session counts as failed whatever else it did, so that
    // a later round reads it again. Until the next station is taken.
    void ReportNotFiled() { m_bNotFiled = true; }

    // True unless some row shows "+" (true for an empty list).
    bool NoRowSucceeded() const;
    // With `skip`, every row showing "+" gets "###".
    void MarkSucceededExcluded(bool skip);

    // "Включить все приборы..." (true) and "Исключить все приборы..."
    // (false): column 11 of every row. The caller saves Tis.ini.
    void EnlistAll(bool enlist);
    // The two commands and the right click: only while no group reading runs.
    bool CanChangeGroup() const;

    // The right click on `row`: fills the membership dialog. False when the
    // group cannot be changed now or there is no such row.
    bool PrepareMemberDialog(int row, CGroupMemberDlg& dlg) const;
    // The dialog ended with OK: column 13 and column 11. True when column 11
    // changed (the caller saves Tis.ini).
    bool ApplyMemberDialog(int row, const CGroupMemberDlg& dlg);

    // A choice is under way: its pause runs, or it has ended and the
    // station waits to be taken by the next SelectForRead.
    bool IsChoosing() const { return m_choice != Choice::None; }
    bool IsChoiceReady() const { return m_choice == Choice::PauseOver; }

    int MemberCount() const;
    int ReadCount() const;

    static bool IsEnlisted(const CTisListModel& list, int row);
    static bool IsMember(const CTisListModel& list, int row);
    static bool IsRead(const CTisListModel& list, int row);
    static bool IsEligible(const CTisListModel& list, int row);

private:
    enum class Choice { None, Pausing, PauseOver };

    // The steps before the pause: -1 when the group reading ends there,
    // kMemberPending when the pause is to run.
    int BeginNextMember();
    // The steps after it: the station taken, or -1 / -100 at the end.
    int FinishNextMember();
    int Take(int row);
    int End();
    void StartPause();
    void SetCell(int row, int col, const std::string& text);

    CTisListModel& m_List;
    CReadEngine& m_Engine;
    CReadSession& m_Session;
    Choice m_choice = Choice::None;
    unsigned m_nPauseId = 0;  // a pause of an earlier group reading ends unheard
    bool m_bHoldMarks = false;
    bool m_bNotFiled = false;  // the station being read left a report unfiled
};
