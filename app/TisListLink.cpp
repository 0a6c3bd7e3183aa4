/*
 * Passes the worker's attempt and result marks to the list model and then tells the window which
 * row to repaint.
 */
#include "app/TisListLink.h"

#include "app/TisListModel.h"
#include "reading/ReadEngine.h"

CTisListLink::CTisListLink(CTisListModel& model, CReadEngine& engine, std::function<void(int row)> changed)
    : m_model(model), m_engine(engine), m_changed(std::move(changed))
{
}

void CTisListLink::ShowAttempt()
{
    m_model.ShowAttempt();
    if (m_changed && m_model.IsRow(m_model.m_nRequestRow))
        m_changed(m_model.m_nRequestRow);
}

void CTisListLink::MarkResult(bool failed)
{
    CReadSession& session = m_engine.m_Session;
    if (!session.m_bDone.load())
        return;
    // Set before any row check, so the group advances after a failure even if the request row is
    // gone.
    if (failed && session.m_bGroupPoll.load())
        m_engine.m_bNextMember.store(1);
    m_model.MarkResult(failed, session.GetLineError() != 0);
    if (m_changed && m_model.IsRow(m_model.m_nRequestRow))
        m_changed(m_model.m_nRequestRow);
}
