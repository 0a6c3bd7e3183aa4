#pragma once
// The main window's switches, the station list's add and edit commands and
// the two accelerator commands (Alt+S, Alt+C): their actions, the menus that
// offer them, their part of the command state, and what they do. The main
// window owns one and routes these commands to it.

#include <QString>

#include <functional>
#include <map>

#include "app/CommandRules.h"
#include "app/OptionCommands.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class COstrelDoc;
class COstrelView;
class CReadEngine;
class CTisListCtrl;
class IFrameDialogs;

class CFrameOptions {
public:
    CFrameOptions(QWidget& frame, CReadEngine& engine, COstrelDoc& doc, IFrameDialogs& dialogs);

    // The station list and the report view, once the window has made them.
    void SetParts(CTisListCtrl* list, COstrelView* view);

    // Makes the actions through the window's own maker (which connects them
    // to its command routing); the accelerators are window-wide.
    using ActionMaker = std::function<QAction*(int nId, const QString& text)>;
    void CreateActions(const ActionMaker& make);
    // The items of the menu "ТИС", of the menu "Отчёт", and the menu "Настройки".
    void AddStationItems(QMenu* menu);
    void AddReportItems(QMenu* menu);
    void AddSettingsMenu(QMenuBar* bar);

    // The switch fields of the command state.
    void FillState(CommandState& s) const { m_Options.FillState(s); }
    // The texts that follow the state (the portable-device mode item).
    void UpdateTexts(const CommandState& s);
    // Runs one of these commands; false for any other command.
    bool OnCommand(int nId);

    // Alt+S: the two Кальво-2 memory images into a file the operator names.
    void OnSaveMemoryImage();
    // Alt+C: the open report's header again from the selected station.
    void OnChangeHeader();

private:
    QWidget& m_Frame;
    CReadEngine& m_Engine;
    COstrelDoc& m_Doc;
    IFrameDialogs& m_Dialogs;
    COptionCommands m_Options;
    CTisListCtrl* m_pList = nullptr;
    COstrelView* m_pView = nullptr;
    std::map<int, QAction*> m_actions;
};
