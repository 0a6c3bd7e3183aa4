#pragma once
// "Параметры запроса данных через модемную связь": the dialog of the
// automatic-mode command, as GUI-free logic. It sets the automatic hang-up,
// the archive depth the Кальво-3 readers use without asking, and whether
// group reading runs with how many attempts. Every exchange copies the
// values into the reading session and the engine, so a dialog closed
// without OK leaves group reading off. Texts are CP1251.

#include <string>
#include <vector>

#include "reading/NumEdit.h"

class CReadEngine;

class CModemAutoDlg {
public:
    static constexpr int kMinAttempts = 1;
    static constexpr int kMaxAttempts = 10;

    CModemAutoDlg();
    CModemAutoDlg(const CModemAutoDlg&) = delete;
    CModemAutoDlg& operator=(const CModemAutoDlg&) = delete;

    // The items of the depth list.
    static const std::vector<std::string>& DepthItems();

    // The dialog opens: the members start from the session, the controls
    // from the members, and the values go into the session and the engine.
    void OnInitDialog(CReadEngine& engine);
    // OK: the controls into the members, then into the session and the
    // engine; the attempts always end within 1..10.
    void OnOK(CReadEngine& engine);
    // The group box was clicked (its new check state).
    void OnGroupPoll(bool checked);
    // The attempts edit changed: empty becomes 1, above 10 becomes 10.
    void OnChangeAttempts();

    // The attempts as OK takes them: the edit's value cut to an integer and
    // kept within 1..10.
    int AttemptsValue() const;

    bool m_bCheckHangUp = true;  // "автоматически разрывать связь ..."
    std::string m_strDepth;      // at most 4 characters
    CNumEdit m_editAttempts;     // "Число попыток считывания"
    bool m_bSkipRead = false;    // "Не опрашивать приборы, имеющие ... отметку ..."
    bool m_bGroup = false;       // "ГРУППОВОЙ ОПРОС ПРИБОРОВ"
    bool m_bNoneSucceeded = true;  // set by the caller: no row shows "+"

    // Visibility of the controls the group box switches.
    bool m_bShowHangUp = true;
    bool m_bShowAttempts = false;  // the edit and its label
    bool m_bShowSkip = false;

private:
    void Apply(CReadEngine& engine, int attempts);
};
