#pragma once
// When the main window's commands are enabled and checked, and what its
// status-bar panes say, as plain functions over a snapshot of the program's
// state. The Qt main window takes a snapshot at idle time and applies the
// answers to its menu items, toolbar buttons and panes.

#include <cstddef>
#include <cstring>
#include <string>

// Command identifiers of the menus, the toolbar and the accelerators.
namespace cmd {
constexpr int kFileNew = 57600;
constexpr int kFileOpen = 57601;
constexpr int kFileSave = 57603;
constexpr int kFileSaveAs = 57604;
constexpr int kFileRecent = 57616;       // first entry of the recent-file list
constexpr int kAppExit = 57665;
constexpr int kAppAbout = 57664;
constexpr int kViewRefresh = 32820;
constexpr int kViewToolBar = 59392;
constexpr int kViewListBar = 32771;
constexpr int kViewStatusBar = 59393;
constexpr int kReadDays = 32779;
constexpr int kReadHours = 32778;
constexpr int kReadCurrent = 32776;
constexpr int kReadTotals = 32793;
constexpr int kConnect = 32797;
constexpr int kDisconnect = 32798;
constexpr int kStop = 32780;
constexpr int kDeleteTis = 32775;
// The group membership of every station.
constexpr int kEnlistAll = 32841;       // "Включить все приборы в список на групповое считывание"
constexpr int kDelistAll = 32842;       // "Исключить все приборы из списка"
constexpr int kAddTis = 32773;          // "Добавить ТИС..."
constexpr int kEditTis = 32774;         // "Изменить ТИС..."
// Switches and the two accelerator commands.
constexpr int kUpdToggle = 32827;       // "Включить" / "Выключить" (portable-device submenu)
constexpr int kUpd9600 = 32824;
constexpr int kUpd19200 = 32825;
constexpr int kUpd38400 = 32826;
constexpr int kUpd115200 = 32828;
constexpr int kUpdFirstCom = 32829;     // "COM1" ... "COM8": no command, always disabled
constexpr int kUpdComCount = 8;
constexpr int kAutoDial = 32807;        // "Автодозвон"
constexpr int kRead128 = 32817;         // "Считывать по 128 байт"
constexpr int kRunTimeFromHours = 32837; // "Суточные tвкл из Часовых"
constexpr int kExchangeLog = 32857;     // "Вести протокол обмена данными через порт"
constexpr int kShowT1T2M1M2 = 32858;    // "Показывать T1-T2, M1-M2"
constexpr int kShowM3M4 = 32859;        // "Показывать M3-M4"
constexpr int kDateByCurrent = 32856;   // "Датировать документы текущей датой  (месяц + год)"
constexpr int kSaveMemoryImage = 32790; // Alt+S: the two Кальво-2 memory images
constexpr int kChangeHeader = 32803;    // Alt+C: the report header again from the station list
// The report view's commands.
constexpr int kSaveToStorage = 32843;   // "Сохранить документ в Личном хранилище ТИС"
constexpr int kSaveSelection = 32822;   // "Сохранить выделенный фрагмент..."
constexpr int kExport = 32782;          // "Экспорт..."
constexpr int kPrintSetup = 57606;      // "Настройка печати..."
constexpr int kTableColumns = 32821;    // "Формирование таблицы"
constexpr int kColumnWidths = 32855;    // "Настроить ширину столбцов таблицы в отчёте"
constexpr int kFirstReportForm = 32844; // the ten templates of the daily report, 32844..32853
constexpr int kReportFormCount = 10;
// Printing, automatic mode, the portable-device and radio-modem modes and
// the help contents.
constexpr int kFilePrint = 57607;       // "Печать..."
constexpr int kFilePreview = 57609;     // "Предварительный просмотр"
constexpr int kAutoMode = 32838;        // "Режим "Автоматический" - через модем"
constexpr int kUpdMode = 32787;         // "Режим "УПД"" (toolbar)
constexpr int kRadioModem = 32814;      // "Режим "Радиомодем""
constexpr int kHelpContents = 32805;    // "Содержание..."
// The clipboard commands of the report grid, reached from the whole window.
constexpr int kEditCopy = 57634;
}  // namespace cmd

// The toolbar's buttons from left to right; 0 is a separator.
constexpr int kToolBarLayout[] = {
    cmd::kFileNew,    cmd::kFileOpen,   cmd::kFileSave,    0,
    cmd::kFilePreview, cmd::kFilePrint, 0,
    cmd::kReadDays,   cmd::kReadHours,  cmd::kReadCurrent, cmd::kReadTotals, 0,
    cmd::kStop,       0,
    cmd::kConnect,    cmd::kDisconnect, cmd::kAutoMode,    0,
    cmd::kUpdMode,    cmd::kRadioModem, 0,
    cmd::kHelpContents, 0,
    cmd::kSaveToStorage,
};

// The template index of a report-form command, or -1 for any other command.
constexpr int ReportFormIndex(int nId)
{
    return nId >= cmd::kFirstReportForm && nId < cmd::kFirstReportForm + cmd::kReportFormCount
               ? nId - cmd::kFirstReportForm
               : -1;
}

// What the rules look at, taken on the user-interface thread.
struct CommandState {
    bool bBusy = false;           // the read engine reports busy (request pending or exit under way)
    bool bConnected = false;      // a modem or TCP connection is up
    bool bAborting = false;       // "Остановить" was given and the worker has not taken a new request
    bool bAutoMode = false;       // automatic modem mode is on in the reading session
    bool bAutoButton = false;     // the automatic-mode button is pressed
    bool bGroupRunning = false;   // a group reading walks the station list
    bool bToolBarVisible = true;
    bool bStatusBarVisible = true;
    bool bListBarVisible = true;  // the station-list pane is shown
    bool bListHasSelection = false;
    // The open report and its view.
    bool bStorageNameKnown = false;  // the report has its personal-storage names
    bool bHasRecords = false;        // the document holds at least one row
    bool bGridHasSelection = false;  // a cell of the report grid is selected
    bool bTemplatesApply = false;    // a daily report of the type the templates are made for
    // The switches.
    bool bUpdMode = false;           // portable-device mode
    int nUpdBaudRate = 38400;        // its speed
    bool bAutoDial = false;
    bool bRead128 = false;
    bool bRunTimeFromHours = true;
    bool bExchangeLog = false;
    bool bShowT1T2M1M2 = false;
    bool bShowM3M4 = false;
    bool bDateByCurrent = true;
};

// The speed a portable-device speed command sets; 0 for any other command.
int UpdBaudRateOf(int nId);
// The text of the portable-device mode command: "Выключить" while the mode
// is on, "Включить" while it is off (CP1251).
std::string UpdToggleText(bool bUpdMode);

struct CommandUi {
    bool bEnabled = false;
    bool bChecked = false;
};

// The enable and check state of command `nId`. Commands without a rule are
// disabled, as menu items without a handler are.
CommandUi CommandRule(int nId, const CommandState& s);

// Texts of the status-bar panes for a report header's values (CP1251).
// The device family pane: empty for codes below 1000, " Кальво-%d" with
// the family number (code / 1000) for codes of 9000 and above.
std::string PaneTypeText(int nDeviceType);
// The model pane: " %03d" of the code modulo 1000; empty for code 0.
std::string PaneCodeText(int nDeviceType);
// The object and serial panes: a blank followed by the header's text field
// (read up to its zero byte, never past the field).
template <std::size_t N>
std::string PaneHeaderText(const char (&field)[N])
{
    return " " + std::string(field, ::strnlen(field, N));
}
