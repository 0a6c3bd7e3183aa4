#pragma once
// The main window's automatic-mode commands in Qt: the automatic-mode
// button and its dialog, the group membership commands of the station list
// and its right click, and the timer behind the pause before each group
// member. The logic is CAutoModeController's (app/AutoModeController.h);
// this object gives it the window's read, connect and disconnect commands.

#include <functional>
#include <memory>
#include <string>

#include "app/AutoModeController.h"

class CMainFrame;
class CReadEngine;
class CTisListCtrl;
class IFrameDialogs;

class CAutoModeCommands : public IAutoModeFrame {
public:
    CAutoModeCommands(CMainFrame& frame, CReadEngine& engine, CTisListCtrl& list, IFrameDialogs& dialogs);
    ~CAutoModeCommands() override;

    CAutoModeController& Controller() { return *m_pController; }

    // "Включить все приборы..." (true) and "Исключить все приборы..." (false).
    void OnEnlistAll(bool enlist);
    // The right click on the station list: the membership dialog.
    void OnRClick();

    // IAutoModeFrame
    void RunRead(int kind) override;
    void Connect() override;
    void Disconnect() override;
    bool RunModemAutoDialog(CModemAutoDlg& dlg) override;
    void After(int ms, std::function<void()> fn) override;
    void HoldStatus(const std::string& text) override;

private:
    CMainFrame& m_Frame;
    CTisListCtrl& m_List;
    IFrameDialogs& m_Dialogs;
    std::unique_ptr<CAutoModeController> m_pController;
};
