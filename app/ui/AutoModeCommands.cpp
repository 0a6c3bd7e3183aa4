#include "app/ui/AutoModeCommands.h"

#include <QTimer>

#include "app/GroupMemberDlg.h"
#include "app/ModemAutoDlg.h"
#include "app/ui/FrameDialogs.h"
#include "app/ui/GroupMemberDialog.h"
#include "app/ui/MainFrame.h"
#include "app/ui/ModemAutoDialog.h"
#include "app/ui/TisListCtrl.h"
#include "platform/Clock.h"

CAutoModeCommands::CAutoModeCommands(CMainFrame& frame, CReadEngine& engine, CTisListCtrl& list,
                                     IFrameDialogs& dialogs)
    : m_Frame(frame),
      m_List(list),
      m_Dialogs(dialogs),
      m_pController(std::make_unique<CAutoModeController>(engine, list.Model(), *this, frame.m_bAutoButton))
{
    m_List.SetGroupReading(&m_pController->Group());
    m_List.m_onRightClick = [this] { OnRClick(); };
}

CAutoModeCommands::~CAutoModeCommands()
{
    // The list holds a pointer into m_pController and a lambda over this object. Both are cleared
    // here because members are destroyed after this body.
    m_List.SetGroupReading(nullptr);
    m_List.m_onRightClick = nullptr;
}

void CAutoModeCommands::RunRead(int kind)
{
    switch (kind) {
    case kDays: m_Frame.OnReadDays(); break;
    case kHours: m_Frame.OnReadHours(); break;
    case kTotals: m_Frame.OnReadTotals(); break;
    case kCurrent: m_Frame.OnReadCurrent(); break;
    default: break;
    }
}

void CAutoModeCommands::Connect() { m_Frame.OnConnect(); }

void CAutoModeCommands::Disconnect() { m_Frame.OnDisconnect(); }

bool CAutoModeCommands::RunModemAutoDialog(CModemAutoDlg& dlg)
{
    CModemAutoDialog dialog(dlg, &m_Frame);
    return dialog.exec() == QDialog::Accepted;
}

void CAutoModeCommands::After(int ms, std::function<void()> fn)
{
    // Protocol time: a test's faster clock shortens the pause too. The
    // timer goes with the window.
    QTimer::singleShot(plat::WaitMs(ms), &m_Frame, std::move(fn));
}

void CAutoModeCommands::HoldStatus(const std::string& text)
{
    // Queued behind the worker's status texts already on their way.
    QMetaObject::invokeMethod(
        &m_Frame, [frame = &m_Frame, text] { frame->HoldStatusText(text); }, Qt::QueuedConnection);
}

void CAutoModeCommands::OnEnlistAll(bool enlist)
{
    CTisGroupReading& group = m_pController->Group();
    if (!group.CanChangeGroup())
        return;
    group.EnlistAll(enlist);
    m_List.SaveTisIni();
}

void CAutoModeCommands::OnRClick()
{
    CTisGroupReading& group = m_pController->Group();
    if (!group.CanChangeGroup())
        return;
    // Taken once, before the modal dialog, so that preparing and applying use the same row.
    const int row = m_List.Model().SelectedRow();
    CGroupMemberDlg dlg;
    if (!group.PrepareMemberDialog(row, dlg)) {
        m_Dialogs.ShowMessage(&m_List, QStringLiteral("Нет выбранной ТИС"));
        return;
    }
    CGroupMemberDialog dialog(dlg, &m_Frame);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (group.ApplyMemberDialog(row, dlg))
        m_List.SaveTisIni();
}
