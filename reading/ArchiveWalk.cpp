/*
 * Counts the answers of an archive walk through one Note call per record, and Finish then reports
 * any shortfall to the session.
 */
#include "reading/ArchiveWalk.h"

#include <cstdio>

#include "platform/CodePage.h"
#include "reading/ReadSession.h"

bool CArchiveWalk::Note(bool answered)
{
    if (answered) {
        ++m_nAnswered;
        // Only an unbroken run counts as silence: two misses, an answer and another miss leave 1,
        // not 3.
        m_nInRow = 0;
    } else {
        ++m_nInRow;
    }
    return !IsSilent();
}

std::string CArchiveWalk::MissingText() const
{
    char text[128];
    std::snprintf(text, sizeof text, plat::Cp("Не прочитано записей: %d из %d").c_str(), Missing(), m_nTotal);
    return text;
}

void CArchiveWalk::Finish(CReadSession& session) const
{
    if (Missing() <= 0)
        return;
    const std::string missing = MissingText();
    session.SetStatus(missing);
    session.ShowError(IsSilent() ? plat::Cp("Нет ответа от ТИС") : missing);
    session.SetEndStatus(missing);
}
