#include "app/ModemAutoDlg.h"

#include "platform/NumberText.h"
#include "reading/ReadEngine.h"

CModemAutoDlg::CModemAutoDlg()
{
    m_editAttempts.SetRange(kMinAttempts, kMaxAttempts);
    m_editAttempts.m_onChange = [this] { OnChangeAttempts(); };
}

const std::vector<std::string>& CModemAutoDlg::DepthItems()
{
    static const std::vector<std::string> items = {"3",  "5",  "7",  "10", "15", "20", "25", "30",
                                                   "31", "32", "33", "35", "45", "60", "90"};
    return items;
}

void CModemAutoDlg::OnInitDialog(CReadEngine& engine)
{
    const CReadSession& s = engine.m_Session;
    m_bCheckHangUp = s.m_bAutoHangUp.load() != 0;
    m_strDepth = std::to_string(s.m_nAutoDepth.load()).substr(0, 4);
    m_bGroup = false;
    m_bShowHangUp = true;
    m_bShowAttempts = false;
    m_bShowSkip = false;
    // The opening exchange takes the edit as it stands (empty: no attempts);
    // group reading is off until OK.
    Apply(engine, static_cast<int>(m_editAttempts.GetValue()));
}

void CModemAutoDlg::OnOK(CReadEngine& engine)
{
    Apply(engine, AttemptsValue());
}

void CModemAutoDlg::Apply(CReadEngine& engine, int attempts)
{
    CReadSession& s = engine.m_Session;
    s.m_nAutoDepth.store(plat::LeadingInt(m_strDepth.substr(0, 4)));
    s.m_bAutoHangUp.store(m_bCheckHangUp ? 1 : 0);
    s.m_bGroupPoll.store(m_bGroup ? 1 : 0);
    engine.m_nAttempts.store(attempts);
}

int CModemAutoDlg::AttemptsValue() const
{
    // Whatever the edit holds ("0" and "" included), OK gives a number of
    // rounds the group reading can use.
    const double v = m_editAttempts.GetValue();
    if (!(v >= kMinAttempts))
        return kMinAttempts;
    if (v >= kMaxAttempts)
        return kMaxAttempts;
    return static_cast<int>(v);
}

void CModemAutoDlg::OnGroupPoll(bool checked)
{
    m_bGroup = checked;
    m_bShowHangUp = !checked;
    m_bShowAttempts = checked;
    m_bShowSkip = checked && !m_bNoneSucceeded;
    if (checked)
        m_editAttempts.SetText("0003");
}

void CModemAutoDlg::OnChangeAttempts()
{
    // Validate rewrites the text, which calls this again with a valid one.
    const std::string& t = m_editAttempts.GetText();
    if (t.empty() || m_editAttempts.GetValue() > kMaxAttempts)
        m_editAttempts.Validate();
}
