#include "app/GroupMemberDlg.h"

void CGroupMemberDlg::DoDataExchange(bool save)
{
    if (save) {
        m_bIncluded = m_bIncludedChecked;
        m_bExclude = m_bExcludeChecked;
    } else {
        m_bIncludedChecked = m_bIncluded;
        m_bExcludeChecked = m_bExclude;
    }
    m_bNotIncluded = !m_bIncluded;
    OnMemberRadio();
}

void CGroupMemberDlg::OnMemberRadio()
{
    // Hiding the box keeps its value: OK still returns it.
    m_bShowExclude = m_bIncludedChecked;
}
