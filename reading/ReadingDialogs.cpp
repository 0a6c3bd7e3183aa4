/*
 * Works out what the two mid-reading dialogs show and what their OK yields, with no widget code.
 * Each dialog is used in a fixed order: the caller fills the inputs, OnInitDialog derives the
 * texts and starting selection, and OnOK turns the operator's choice into a result field. The
 * depth dialog also recomputes its note through the edit's change callback. Record choice can
 * refuse OK, in which case m_nSel keeps its earlier value.
 */
#include "reading/ReadingDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/NumberText.h"

void CArchiveDepthDlg::OnInitDialog()
{
    m_strMaxDepth = std::to_string(m_nMaxDepth);
    m_Edit.SetRange(1, m_nMaxDepth);
    m_Edit.m_onChange = [this] { OnChangeDepth(); };
    // The texts the dialog starts with.
    m_strUnit = plat::Cp("суток");
    m_strDaysNote = plat::Cp("замечание:");
    m_strHoursNote = plat::Cp("замечание:");
    if (m_nMode == 0) {
        m_strUnit = plat::Cp("суток");
        m_bShowHoursNote = false;
        m_strDaysNote = plat::Cp("Для получения информации о времени наработки в течение суток "
                                 "дополнительно будут считаны часовые параметры за");
        m_bShowDaysNote = m_bHideHourNote == 0;
        m_Edit.SetValue(30);
    } else if (m_nMode == 1) {
        m_strUnit = plat::Cp("часов");
        m_bShowDaysNote = false;
        m_bShowHoursNote = true;
        m_strHoursNote = plat::Cp("Замечание: это соответствует ");
        m_Edit.SetValue(48);
    }
    // Called directly so that the note matches the starting depth without relying on SetValue to
    // notify.
    OnChangeDepth();
    m_Edit.Validate();
}

void CArchiveDepthDlg::OnChangeDepth()
{
    // The days note counts one day more than the depth (30 gives 31); the hours note converts to
    // days (48 gives 2.00).
    if (m_nMode == 0)
        m_strNoteValue = plat::FormatFixed(m_Edit.GetValue() + 1, 4, 0, false);
    else if (m_nMode == 1)
        m_strNoteValue = plat::FormatFixed(m_Edit.GetValue() / 24, 3, 2, false);
    else
        m_strNoteValue.clear();
}

void CArchiveDepthDlg::OnOK()
{
    m_Edit.Validate();
    // NaN fails the >= 1 test and becomes 1, and the 1e9 cap keeps the cast within int.
    const double value = m_Edit.GetValue();
    // Whatever was typed or pasted, the depth stays within the archive.
    int depth = value >= 1 ? (value < 1e9 ? static_cast<int>(value) : 1000000000) : 1;
    // With a maximum of 60, 100 becomes 60; an archive holding nothing gives 0 instead of 1.
    if (m_nMaxDepth < 1)
        depth = 0;
    else
        depth = std::min(depth, m_nMaxDepth);
    m_nDepth = depth;
}

void CChooseRecordDlg::OnInitDialog()
{
    m_Lines.clear();
    const int n = std::min(m_nCount, kMaxEntries);
    for (int i = 1; i <= n; ++i) {
        const std::uint8_t* entry = m_Headers[i - 1];
        char line[128];
        if (entry[0] == 0xFF) {
            std::snprintf(line, sizeof line, "%d:", i);
        } else {
            // A name filling all 56 bytes has no terminator, so the search stops at the entry's
            // end.
            const void* zero = std::memchr(entry, 0, kEntrySize);
            const std::size_t len =
                zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - entry) : kEntrySize;
            const std::string text(reinterpret_cast<const char*>(entry), len);
            std::snprintf(line, sizeof line, "%d: %6s", i, text.c_str());
        }
        m_Lines.emplace_back(line);
    }
    m_nCurSel = m_Lines.empty() ? -1 : 0;
}

CChooseRecordDlg::OkResult CChooseRecordDlg::OnOK()
{
    const int n = std::min(m_nCount, kMaxEntries);
    if (m_nCurSel < 0 || m_nCurSel >= n)
        return OkResult::Stay;
    const std::uint8_t* entry = m_Headers[m_nCurSel];
    // Only the first 16 bytes decide, and 0x00 and 0xFF may be mixed, so a listed line can still
    // be refused here.
    const bool empty = std::all_of(entry, entry + 16, [](std::uint8_t b) { return b == 0x00 || b == 0xFF; });
    if (empty)
        return OkResult::NoData;
    m_nSel = m_nCurSel;
    return OkResult::Accept;
}

std::string CChooseRecordDlg::NoDataText() { return plat::Cp("Нет данных в этой записи"); }
