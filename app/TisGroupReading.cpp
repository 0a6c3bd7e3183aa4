#include "app/TisGroupReading.h"

#include "app/GroupMemberDlg.h"
#include "app/TisListModel.h"
#include "platform/CodePage.h"
#include "reading/ReadEngine.h"

CTisGroupReading::CTisGroupReading(CTisListModel& list, CReadEngine& engine)
    : m_List(list), m_Engine(engine), m_Session(engine.m_Session)
{
}

// --- row classes --------------------------------------------------------------

bool CTisGroupReading::IsEnlisted(const CTisListModel& list, int row)
{
    // Any text enlists the row, not just the "X" written by the commands below, so a value loaded
    // from the ini file counts whatever it is.
    return !list.CellText(row, kColEnlist).empty();
}

bool CTisGroupReading::IsMember(const CTisListModel& list, int row)
{
    return IsEnlisted(list, row) && list.CellText(row, kColResult) != g_strMarkExcluded;
}

bool CTisGroupReading::IsRead(const CTisListModel& list, int row)
{
    return IsMember(list, row) && list.CellText(row, kColResult) == g_strMarkOk;
}

bool CTisGroupReading::IsEligible(const CTisListModel& list, int row)
{
    return IsMember(list, row) && list.CellText(row, kColResult) != g_strMarkOk;
}

int CTisGroupReading::MemberCount() const
{
    int n = 0;
    for (int row = 0; row < m_List.RowCount(); ++row)
        n += IsMember(m_List, row) ? 1 : 0;
    return n;
}

int CTisGroupReading::ReadCount() const
{
    // Counted over the members only: a station read and then taken out of
    // the group must not make the group look finished.
    int n = 0;
    for (int row = 0; row < m_List.RowCount(); ++row)
        n += IsRead(m_List, row) ? 1 : 0;
    return n;
}

void CTisGroupReading::SetCell(int row, int col, const std::string& text)
{
    // Unchanged text returns early, so m_cellChanged fires for real changes alone. A row number of
    // -1 is ignored here too.
    if (!m_List.IsRow(row) || m_List.CellText(row, col) == text)
        return;
    m_List.SetCellText(row, col, text);
    if (m_cellChanged)
        m_cellChanged(row, col);
}

// --- choosing the next station ------------------------------------------------

int CTisGroupReading::SelectForRead()
{
    if (!m_Engine.m_bGroupRunning.load()) {
        // The first call of this group reading.
        m_List.m_nGroupCursor = 0;
        m_choice = Choice::None;
        ++m_nPauseId;
        m_bNotFiled = false;
    }
    m_Engine.m_bGroupRunning.store(1);
    if (m_Session.m_bGroupStarted.load())
        return m_List.m_nGroupCursor;  // the current station is still being read
    if (m_choice == Choice::Pausing)
        return kMemberPending;

    int row;
    if (m_choice == Choice::PauseOver) {
        m_choice = Choice::None;
        m_Session.m_bGroupStarted.store(1);
        row = FinishNextMember();
    } else {
        row = BeginNextMember();
        if (row == kMemberPending) {
            StartPause();
            return kMemberPending;
        }
        m_Session.m_bGroupStarted.store(1);
    }
    if (row >= 0) {
        m_List.SetSelectedRow(row);
        if (m_selectRow)
            m_selectRow(row);
    }
    return row;
}

void CTisGroupReading::StartPause()
{
    m_choice = Choice::Pausing;
    // The callback keeps its own copy of the id and compares it with the member later. With no
    // m_pause set, it runs inside this call, so m_onPauseOver is called before SelectForRead has
    // returned kMemberPending.
    const unsigned id = ++m_nPauseId;
    auto over = [this, id] {
        if (id != m_nPauseId || m_choice != Choice::Pausing)
            return;  // a pause of a group reading that has ended since
        m_choice = Choice::PauseOver;
        if (m_onPauseOver)
            m_onPauseOver();
    };
    if (m_pause)
        m_pause(kPauseMs, over);
    else
        over();
}

int CTisGroupReading::BeginNextMember()
{
    m_Engine.m_bNextMember.store(0);
    if (!m_Session.m_bGroupPoll.load())
        return End();
    const int n = m_List.RowCount();
    // m_bQuiet doubles as the sign that this group has already made its first choice. While it is
    // set, marks, cursor and round carry over from station to station.
    if (!m_Session.m_bQuiet.load()) {
        // The first choice of this group reading: fresh rounds and marks,
        // except the exclusions.
        if (n == 0)
            return End();
        for (int row = 0; row < n; ++row) {
            SetCell(row, kColAttempt, "");
            if (m_List.CellText(row, kColResult) != g_strMarkExcluded)
                SetCell(row, kColResult, "");
        }
        if (MemberCount() == 0)
            return End();
        // The search starts at cursor + 1, so -1 makes row 0 the first candidate.
        m_List.m_nGroupCursor = -1;
        m_List.m_nGroupRound = 1;
    }
    m_Session.m_bQuiet.store(1);
    m_Session.m_bAutoHangUp.store(1);

    const int members = MemberCount();
    const int read = ReadCount();
    // Every member shows "+". Clearing m_bQuiet lets the next group reading start with fresh marks
    // and round 1.
    if (members <= read) {
        m_Session.m_bQuiet.store(0);
        return End();
    }
    m_Session.SetStatus(plat::Cp("\n> Групповой опрос. Приборов в группе: ") + std::to_string(members) +
                        plat::Cp("  Опрошено: ") + std::to_string(read));
    return kMemberPending;
}

int CTisGroupReading::FinishNextMember()
{
    // Set in advance and cleared again by Take, so each way out without a station leaves the group
    // marked as over.
    m_Session.m_bGroupOver.store(1);
    if (!m_Session.m_bGroupPoll.load())
        return End();
    const int n = m_List.RowCount();
    const int attempts = m_Engine.m_nAttempts.load();
    int& cursor = m_List.m_nGroupCursor;
    int& round = m_List.m_nGroupRound;
    // The last row was the previous station. With 5 rows, cursor 4, round 1 and 3 attempts, the
    // cursor becomes -1, the round 2, and the search restarts at row 0.
    if (cursor >= n - 1) {
        // A round is complete.
        cursor = -1;
        if (++round > attempts)
            return End();
    }
    for (int row = cursor + 1; row < n; ++row)
        if (IsEligible(m_List, row))
            return Take(row);
    // Nothing is eligible below the cursor, so the search wraps into the next round. With cursor 2
    // and rows 3 and 4 already read, round 1 becomes 2 and an unread row 0 is taken.
    if (++round > attempts)
        return End();
    for (int row = 0; row < n; ++row)
        if (IsEligible(m_List, row))
            return Take(row);
    // No row in the whole list is eligible. Both answers are negative, so SelectForRead selects
    // nothing.
    ++round;
    return round > attempts ? -1 : -100;
}

int CTisGroupReading::Take(int row)
{
    m_bNotFiled = false;
    m_List.m_nGroupCursor = row;
    SetCell(row, kColAttempt, std::to_string(m_List.m_nGroupRound));
    m_Session.m_bGroupOver.store(0);
    m_Session.m_bGroupPoll.store(1);
    return row;
}

int CTisGroupReading::End()
{
    m_Session.m_bGroupPoll.store(0);
    m_Session.m_bGroupOver.store(1);
    return -1;
}

// --- the worker's writes --------------------------------------------------------

void CTisGroupReading::ShowAttempt()
{
    const int row = m_List.m_nRequestRow;
    SetCell(row, kColAttempt, std::to_string(m_List.m_nGroupRound));
}

void CTisGroupReading::MarkResult(bool failed)
{
    if (!m_Session.m_bDone.load() || m_bHoldMarks)
        return;
    failed = failed || m_bNotFiled;
    if (failed && m_Session.m_bGroupPoll.load())
        m_Engine.m_bNextMember.store(1);
    const int row = m_List.m_nRequestRow;
    const char* mark = !failed ? g_strMarkOk : (m_Session.GetLineError() ? g_strMarkModemFail : g_strMarkFail);
    if (!m_List.IsRow(row))
        return;
    m_List.SetCellText(row, kColResult, mark);
    if (m_cellChanged)
        m_cellChanged(row, kColResult);
}

// --- the operator's commands ------------------------------------------------------

bool CTisGroupReading::NoRowSucceeded() const
{
    for (int row = 0; row < m_List.RowCount(); ++row)
        if (m_List.CellText(row, kColResult) == g_strMarkOk)
            return false;
    return true;
}

void CTisGroupReading::MarkSucceededExcluded(bool skip)
{
    if (!skip)
        return;
    // An excluded row stops being a member, so it leaves both the member and the read counts.
    for (int row = 0; row < m_List.RowCount(); ++row)
        if (m_List.CellText(row, kColResult) == g_strMarkOk)
            SetCell(row, kColResult, g_strMarkExcluded);
}

bool CTisGroupReading::CanChangeGroup() const
{
    return m_Engine.m_bGroupRunning.load() == 0;
}

void CTisGroupReading::EnlistAll(bool enlist)
{
    if (!CanChangeGroup())
        return;
    // Cells are written directly and m_rowsChanged is called once at the end, instead of one
    // notification per row.
    for (int row = 0; row < m_List.RowCount(); ++row)
        m_List.SetCellText(row, kColEnlist, enlist ? "X" : "");
    if (m_rowsChanged)
        m_rowsChanged();
}

bool CTisGroupReading::PrepareMemberDialog(int row, CGroupMemberDlg& dlg) const
{
    if (!CanChangeGroup() || !m_List.IsRow(row))
        return false;
    dlg.m_strName = m_List.CellText(row, kColName) + " ";
    dlg.m_bIncluded = IsEnlisted(m_List, row);
    // Only an exclusion shows as one: a "+" or ":(" is a result, not a choice.
    dlg.m_bExclude = m_List.CellText(row, kColResult) == g_strMarkExcluded;
    return true;
}

bool CTisGroupReading::ApplyMemberDialog(int row, const CGroupMemberDlg& dlg)
{
    if (!CanChangeGroup() || !m_List.IsRow(row))
        return false;
    // Clearing the exclusion empties the column; a result mark the operator
    // did not exclude stays as it is.
    if (dlg.m_bExclude)
        SetCell(row, kColResult, g_strMarkExcluded);
    else if (m_List.CellText(row, kColResult) == g_strMarkExcluded)
        SetCell(row, kColResult, "");
    // The result reports column 11 alone, because column 13 is not among the keys saved to the ini
    // file. Any non-empty column 11 counts as included, so its text is left alone when the choice
    // agrees.
    if (dlg.m_bIncluded == IsEnlisted(m_List, row))
        return false;
    SetCell(row, kColEnlist, dlg.m_bIncluded ? "X" : "");
    return true;
}
