// The worker's writes into the station list: result marks only after a
// finished session, and a failed group member hands on to the next one.

#include "app/TisListLink.h"
#include "app/TisListModel.h"
#include "reading/ExchangeBuffer.h"
#include "reading/ReadEngine.h"
#include "reading/UiLink.h"
#include "tests/reading/QuietUi.h"

#include <gtest/gtest.h>

namespace {

class TisListLinkTest : public ::testing::Test {
protected:
    // The session factory captures this and reaches m_ui and m_exchange, so both are declared
    // ahead of m_engine and outlive it.
    TisListLinkTest()
        : m_engine(m_ui, [this](const std::atomic<std::int32_t>* stop) {
              return std::make_unique<CReadSession>(m_ui, m_ui, m_exchange, stop);
          })
    {
        m_model.AppendRow();
        m_model.AppendRow();
        // Row 1 is the one being read; a mark put in row 0 by mistake would show, since the checks
        // and the repaint callback look for row 1.
        m_model.m_nRequestRow = 1;
    }
    QuietUi m_ui;
    CExchangeBuffer m_exchange;
    CReadEngine m_engine;
    CTisListModel m_model;
};

TEST_F(TisListLinkTest, MarksOnlyAFinishedSession)
{
    int repainted = -1;
    CTisListLink link(m_model, m_engine, [&](int row) { repainted = row; });
    CReadSession& session = m_engine.m_Session;

    session.m_bDone.store(0);  // stopped: no mark
    link.MarkResult(false);
    EXPECT_EQ(m_model.CellText(1, kColResult), "");
    EXPECT_EQ(repainted, -1);

    session.m_bDone.store(1);
    link.MarkResult(false);
    EXPECT_EQ(m_model.CellText(1, kColResult), "+");
    EXPECT_EQ(repainted, 1);
    EXPECT_EQ(m_engine.m_bNextMember.load(), 0);

    session.ClearLineError();
    // With group polling on, a failed reading writes the sad face and raises m_bNextMember, which
    // the successful one above left at 0.
    session.m_bGroupPoll.store(1);
    link.MarkResult(true);
    EXPECT_EQ(m_model.CellText(1, kColResult), ":(");
    EXPECT_EQ(m_engine.m_bNextMember.load(), 1);

    // The argument is the same true as before; the line error alone changes the mark.
    session.SetLineError();
    link.MarkResult(true);
    EXPECT_EQ(m_model.CellText(1, kColResult), "/\\/\\");

    m_model.m_nGroupRound = 2;
    link.ShowAttempt();
    EXPECT_EQ(m_model.CellText(1, kColAttempt), "2");
}

}  // namespace
