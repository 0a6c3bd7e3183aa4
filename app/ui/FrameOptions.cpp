/*
 * Makes the menu and shortcut actions for the program's switches and a few station and report
 * commands, and carries those commands out. One table drives the creation of most actions; the
 * menu-filling methods then look them up by command id, so creation must come before menu
 * building. A command passes first through the switch handler, which may ask for a new report
 * layout, and otherwise goes to the station list or to one of two handlers here. Those two ask the
 * operator through the dialogs interface, so a cancelled question changes nothing. The list and
 * view are handed over later than construction.
 */
#include "app/ui/FrameOptions.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "app/ui/FrameDialogs.h"
#include "app/ui/TisListCtrl.h"
#include "reading/ReadEngine.h"
#include "report/DisplayOptions.h"
#include "report/OstrelDoc.h"
#include "report/ui/OstrelView.h"
#include "ui_common/QtText.h"

namespace {

struct OptionDef {
    int id;
    const char* text;
    bool checkable;
};

// One row per action with a fixed text; the order here does not affect the menus, which pick by
// id. The mode item is not checkable because UpdateTexts shows its state by changing its wording.
const OptionDef kOptions[] = {
    {cmd::kAddTis, "Добавить ТИС...", false},
    {cmd::kEditTis, "Изменить ТИС...", false},
    {cmd::kUpdToggle, "Включить", false},
    {cmd::kUpd9600, "9600", true},
    {cmd::kUpd19200, "19200", true},
    {cmd::kUpd38400, "38400", true},
    {cmd::kUpd115200, "115200", true},
    {cmd::kAutoDial, "Автодозвон", true},
    {cmd::kRead128, "Считывать по 128 байт", true},
    {cmd::kRunTimeFromHours, "Суточные tвкл из Часовых", true},
    {cmd::kExchangeLog, "Вести протокол обмена данными через порт", true},
    {cmd::kShowT1T2M1M2, "Показывать T1-T2, M1-M2", true},
    {cmd::kShowM3M4, "Показывать M3-M4", true},
    {cmd::kDateByCurrent, "Датировать документы текущей датой  (месяц + год)", true},
    {cmd::kSaveMemoryImage, "Сохранить ТИС2...", false},
    {cmd::kChangeHeader, "Изменить заголовок", false},
};

}  // namespace

CFrameOptions::CFrameOptions(QWidget& frame, CReadEngine& engine, COstrelDoc& doc, IFrameDialogs& dialogs)
    : m_Frame(frame), m_Engine(engine), m_Doc(doc), m_Dialogs(dialogs), m_Options(engine)
{
}

// Must run before an add, edit or header command arrives, since those use m_pList without a null
// check. Only the view is tested before use.
void CFrameOptions::SetParts(CTisListCtrl* list, COstrelView* view)
{
    m_pList = list;
    m_pView = view;
}

// Must run before the Add... methods: they read m_actions with operator[], which would insert a
// null pointer for an id that has no action yet.
void CFrameOptions::CreateActions(const ActionMaker& make)
{
    for (const OptionDef& o : kOptions) {
        QAction* a = make(o.id, QString::fromUtf8(o.text));
        a->setCheckable(o.checkable);
        m_actions[o.id] = a;
    }
    // The portable-device port is always COM2: the port items only show it.
    for (int n = 0; n < cmd::kUpdComCount; ++n)
        m_actions[cmd::kUpdFirstCom + n] = make(cmd::kUpdFirstCom + n, QStringLiteral("COM%1").arg(n + 1));
    // Reachable by their keys only, from anywhere in the window.
    m_actions[cmd::kSaveMemoryImage]->setShortcut(QKeySequence(QStringLiteral("Alt+S")));
    m_actions[cmd::kChangeHeader]->setShortcut(QKeySequence(QStringLiteral("Alt+C")));
    // These two sit in no menu that this class fills, so they are added to the window itself; a
    // QAction's shortcut works only while the action belongs to some widget.
    for (int id : {cmd::kSaveMemoryImage, cmd::kChangeHeader}) {
        m_actions[id]->setShortcutContext(Qt::WindowShortcut);
        m_Frame.addAction(m_actions[id]);
    }
}

void CFrameOptions::AddStationItems(QMenu* menu)
{
    menu->addAction(m_actions[cmd::kAddTis]);
    menu->addAction(m_actions[cmd::kEditTis]);
}

void CFrameOptions::AddReportItems(QMenu* menu)
{
    menu->addSeparator();
    for (int id : {cmd::kShowT1T2M1M2, cmd::kShowM3M4, cmd::kDateByCurrent})
        menu->addAction(m_actions[id]);
}

void CFrameOptions::AddSettingsMenu(QMenuBar* bar)
{
    QMenu* settings = bar->addMenu(QStringLiteral("Настройки"));
    QMenu* upd = settings->addMenu(QStringLiteral("Режим \"УПД\""));
    upd->addAction(m_actions[cmd::kUpdToggle]);
    upd->addSeparator();
    for (int id : {cmd::kUpd9600, cmd::kUpd19200, cmd::kUpd38400, cmd::kUpd115200})
        upd->addAction(m_actions[id]);
    upd->addSeparator();
    for (int n = 0; n < cmd::kUpdComCount; ++n)
        upd->addAction(m_actions[cmd::kUpdFirstCom + n]);
    settings->addAction(m_actions[cmd::kAutoDial]);
    settings->addSeparator();
    settings->addMenu(QStringLiteral("Кальво-2"))->addAction(m_actions[cmd::kRead128]);
    settings->addMenu(QStringLiteral("Кальво-3"))->addAction(m_actions[cmd::kRunTimeFromHours]);
    settings->addSeparator();
    settings->addAction(m_actions[cmd::kExchangeLog]);
}

// The text is set only when it differs, because setText makes every widget showing the action
// refresh, which is wasted work on repeated calls with the same state.
void CFrameOptions::UpdateTexts(const CommandState& s)
{
    const QString text = FromCp(UpdToggleText(s.bUpdMode));
    QAction* toggle = m_actions[cmd::kUpdToggle];
    if (toggle->text() != text)
        toggle->setText(text);
}

bool CFrameOptions::OnCommand(int nId)
{
    // Switches are tested first and count as handled whatever their effect. Only a Relayout result
    // touches the report, and the two display flags are read after Toggle so that the view gets
    // their new values.
    if (COptionCommands::IsSwitch(nId)) {
        if (m_Options.Toggle(nId) == COptionCommands::Effect::Relayout && m_pView) {
            m_pView->SetDisplayOptions(g_bShowT1T2M1M2 != 0, g_bShowM3M4 != 0);
            m_Doc.UpdateAllViews();
        }
        return true;
    }
    switch (nId) {
    case cmd::kAddTis: m_pList->OnAddTis(); return true;
    case cmd::kEditTis: m_pList->OnEditTis(); return true;
    case cmd::kSaveMemoryImage: OnSaveMemoryImage(); return true;
    case cmd::kChangeHeader: OnChangeHeader(); return true;
    default: return false;
    }
}

void CFrameOptions::OnSaveMemoryImage()
{
    const QString path = m_Dialogs.AskImagePath(&m_Frame);
    // An empty path means no file was chosen, so nothing is written and no message appears.
    if (path.isEmpty())
        return;
    std::string error;
    if (!SaveMemoryImages(path.toStdString(), error))
        m_Dialogs.ShowMessage(&m_Frame, FromCp(error));
}

void CFrameOptions::OnChangeHeader()
{
    if (!m_Dialogs.AskYesNo(&m_Frame, QStringLiteral("Вы действительно хотите изменить заголовок?")))
        return;
    // RebuildHeader is given the open document's own header to work on, so no copy back is needed
    // afterwards.
    const TisRequestResult r = RebuildHeader(m_pList->Model(), m_Doc.m_Header);
    if (!r.ok) {
        // A failure without a text ends quietly; a box is shown only when there is something to
        // tell.
        if (!r.message.empty())
            m_Dialogs.ShowMessage(&m_Frame, FromCp(r.message));
        return;
    }
    // The title and modified flag are set before the views are told, so that they redraw from the
    // finished state.
    m_Doc.SetTitle(ChangedHeaderTitle());
    m_Doc.SetModifiedFlag(true);
    m_Doc.UpdateAllViews();
}
