/*
 * Turns a snapshot of the program's state into the enabled and checked state of one command, and
 * device codes into pane texts. The functions keep no state of their own and touch neither the
 * engine nor a window, so an answer is only as fresh as the snapshot passed in. CommandRule is one
 * switch over the identifier; it leans on UpdBaudRateOf for the speed items and on ReportFormIndex
 * for the report templates. The pane functions split a device code into thousands for the family
 * and the remainder for the model.
 */
#include "app/CommandRules.h"

#include <cstdio>

#include "platform/CodePage.h"
#include "reading/Records.h"

CommandUi CommandRule(int nId, const CommandState& s)
{
    const bool idle = !s.bBusy;
    switch (nId) {
    case cmd::kFileNew:
    case cmd::kFileOpen:
    case cmd::kFileSave:
    case cmd::kFileSaveAs:
    // The recent-file entries open a report like "Открыть...", so they follow
    // its rule: a report opened during a reading would receive its rows.
    case cmd::kFileRecent:
    case cmd::kReadDays:
    case cmd::kReadHours:
    case cmd::kReadCurrent:
    case cmd::kReadTotals:
        return {idle, false};
    case cmd::kConnect:
        // Automatic mode blocks the manual connect even when the line is down and the engine idle.
        return {idle && !s.bConnected && !s.bAutoMode, false};
    case cmd::kDisconnect:
        return {idle && s.bConnected, false};
    case cmd::kStop:
        // The one rule that needs a busy engine; bAborting keeps a second stop from being given
        // while the first is still taking effect.
        return {s.bBusy && !s.bAborting, false};
    case cmd::kDeleteTis:
        // Stations change only while nothing is read or connected, so the
        // marks and serials of a reading land on the station that was read.
        return {s.bListBarVisible && s.bListHasSelection && idle && !s.bConnected, false};
    case cmd::kAutoMode:
        // The check mark follows the button, not bAutoMode, so the two may differ in a snapshot.
        return {idle && !s.bConnected && !s.bGroupRunning, s.bAutoButton};
    case cmd::kEnlistAll:
    case cmd::kDelistAll:
        return {!s.bGroupRunning, false};
    case cmd::kAddTis:
        return {s.bListBarVisible, false};
    case cmd::kEditTis:
        return {s.bListBarVisible && s.bListHasSelection, false};
    case cmd::kUpdToggle:
        return {true, false};
    case cmd::kUpdMode:
        // Disabled but still checked while the mode is on: the item only displays the mode, and
        // kUpdToggle is the command that stays enabled.
        return {false, s.bUpdMode};
    case cmd::kUpd9600:
    case cmd::kUpd19200:
    case cmd::kUpd38400:
    case cmd::kUpd115200:
        // The four speeds behave like radio items: with nUpdBaudRate at 38400 only kUpd38400 is
        // checked, and a speed outside the four leaves them all unchecked.
        return {true, s.nUpdBaudRate == UpdBaudRateOf(nId)};
    case cmd::kAutoDial:
        return {true, s.bAutoDial};
    case cmd::kRead128:
        return {true, s.bRead128};
    case cmd::kRunTimeFromHours:
        return {true, s.bRunTimeFromHours};
    case cmd::kExchangeLog:
        return {true, s.bExchangeLog};
    case cmd::kShowT1T2M1M2:
        return {true, s.bShowT1T2M1M2};
    case cmd::kShowM3M4:
        return {true, s.bShowM3M4};
    case cmd::kDateByCurrent:
        return {true, s.bDateByCurrent};
    case cmd::kSaveMemoryImage:
    case cmd::kChangeHeader:
        return {idle, false};
    case cmd::kViewToolBar:
        return {true, s.bToolBarVisible};
    case cmd::kViewListBar:
        return {true, s.bListBarVisible};
    case cmd::kViewStatusBar:
        return {true, s.bStatusBarVisible};
    case cmd::kAppExit:
    case cmd::kAppAbout:
    case cmd::kHelpContents:
    case cmd::kViewRefresh:
    case cmd::kPrintSetup:
        return {true, false};
    case cmd::kSaveToStorage:
        return {idle && !s.bConnected && s.bStorageNameKnown, false};
    case cmd::kSaveSelection:
        return {s.bGridHasSelection, false};
    case cmd::kExport:
        return {idle, false};
    case cmd::kFilePrint:
    case cmd::kFilePreview:
        return {idle && s.bHasRecords, false};
    case cmd::kTableColumns:
    case cmd::kColumnWidths:
        return {s.bHasRecords, false};
    default:
        // The templates are a range of identifiers, so they are tested here instead of by case
        // labels: 32846 gives index 2, while 32854 gives -1 and falls through to disabled.
        if (ReportFormIndex(nId) >= 0)
            return {s.bTemplatesApply, false};
        return {false, false};
    }
}

int UpdBaudRateOf(int nId)
{
    switch (nId) {
    case cmd::kUpd9600: return 9600;
    case cmd::kUpd19200: return 19200;
    case cmd::kUpd38400: return 38400;
    case cmd::kUpd115200: return 115200;
    default: return 0;
    }
}

std::string UpdToggleText(bool bUpdMode)
{
    return plat::Cp(bUpdMode ? "Выключить" : "Включить");
}

std::string PaneTypeText(int nDeviceType)
{
    switch (FamilyOf(nDeviceType)) {
    case DeviceFamily::None: {
        // Codes of 9000 and above name no family the program reads; the
        // pane still shows their family number.
        if (nDeviceType < 9000)
            return {};
        char buf[32];
        // Integer division keeps the family digit, so a code of 9120 that has no family reads "
        // Кальво-9".
        std::snprintf(buf, sizeof buf, "%d", nDeviceType / 1000);
        return plat::Cp(" Кальво-") + buf;
    }
    case DeviceFamily::Kalvo1: return plat::Cp(" Кальво-1");
    case DeviceFamily::Kalvo2: return plat::Cp(" Кальво-2");
    case DeviceFamily::Kalvo3: return plat::Cp(" Кальво-3");
    case DeviceFamily::Ork714: return plat::Cp(" ОРК714");
    case DeviceFamily::Krn01i: return plat::Cp(" КРН-01И");
    case DeviceFamily::Krn01: return plat::Cp(" КРН-01");
    }
    // Reached only if FamilyOf returns a value outside the cases above.
    return {};
}

std::string PaneCodeText(int nDeviceType)
{
    if (nDeviceType == 0)
        return {};
    char buf[16];
    // Zero padding keeps the model at three digits: 2007 gives " 007". A code such as 3000 still
    // gives " 000", because only code 0 itself leaves the pane empty.
    std::snprintf(buf, sizeof buf, " %03d", nDeviceType % 1000);
    return buf;
}
