#pragma once
// The station settings dialog ("ТИС") without its widgets: the values of
// every control, their defaults, the items of the drop-down lists, which
// fields show for a serial line and which for "TCPServer", the line settings
// a new station takes from its family's section of Ostrel.ini, the checks
// made on OK, the column masks chosen through the column choice dialog, and
// the copy to and from a row of the station list. The Qt dialog (app/ui)
// shows what this class describes and hands the operator's input back.
//
// Every text is CP1251 bytes, like the station list's cells.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/TisListModel.h"
#include "report/ReportForm.h"

// The line settings of one default section of Ostrel.ini.
struct TisDefaults {
    std::string baudrate;
    std::string byte;
    std::string parity;
    std::string stop;
};

// One item of a drop-down list: the text shown and the value it stands for.
struct TisListItem {
    std::string text;
    std::string value;
};

class CTisSettingsDlg {
public:
    static constexpr int kAlarmCount = 16;
    static constexpr int kMinTcpPort = 1;
    static constexpr int kMaxTcpPort = 65500;
    static constexpr int kDefaultTcpPort = 4001;
    static constexpr int kMaxComPort = 254;
    static constexpr int kMaxColumnChoices = 32;

    // Report kinds of the three column buttons.
    enum ColumnKind { kDays = 1, kHours = 2, kTotals = 3 };

    // The defaults of a new station.
    CTisSettingsDlg();

    // Reads the six default sections of `appFolder` + "Ostrel.ini" and sets
    // the TCP port to 4001 when the station has none.
    void OnInitDialog(const std::string& appFolder);

    // --- lists -------------------------------------------------------------
    // The type names of the station list's table, in its order. A stored
    // name the table does not hold is kept as an item of its own.
    std::vector<TisListItem> TypeItems() const;
    // "TCPServer", then one item "COM<n>" for every port 1..254 whose probe
    // (n -> plat::PortProbe) is not absent; a busy port reads
    // "COM<n>* (занят)". A stored port that is not found stays as an item
    // "COM<n> (нет)". The item values are "TCPServer" and the numbers.
    std::vector<TisListItem> PortItems(const std::function<int(int)>& probe) const;
    // The fixed lists, each with a stored value outside them kept.
    std::vector<TisListItem> BaudRateItems() const;
    std::vector<TisListItem> ByteSizeItems() const;
    std::vector<TisListItem> ParityItems() const;
    std::vector<TisListItem> StopBitsItems() const;
    // The index of `value` among the items, -1 when none has it.
    static int IndexOf(const std::vector<TisListItem>& items, const std::string& value);

    // --- rules -------------------------------------------------------------
    // True when the port is "TCPServer": host, TCP port, user and password
    // are shown, the line settings, telephone and initialisation string
    // hidden; otherwise the reverse.
    bool IsTcp() const;
    // A new type was chosen. When adding, the line settings become those
    // of the type family's default section (an empty key empties the
    // field); editing never changes them.
    void OnSelchangeType(const std::string& typeName);
    // The default section of a device type code: 0..5 for KALVO1, KALVO2,
    // KALVO3, ORK714, QRN01I (families 5 to 7), QRN01 (family 8); -1 for
    // a code of no family.
    static int DefaultBlockOf(int deviceType);
    // The type code of a name, as the station list knows it (0: none).
    int TypeCode(const std::string& typeName) const;
    // The station's folder in personal storage, by the storage's own rule
    // (subscriber, "_", name), shown read-only.
    std::string FolderName() const;
    // A threshold check (alarm bit 9, 10 or 11) was clicked: unchecking it
    // sets its threshold to "0".
    void OnThreshold(int bit, bool checked);

    // OK: takes the TCP port text and checks the values. Empty when they
    // may be stored; otherwise the message to show (the dialog stays open)
    // and `field` names the control to give the focus to.
    enum class Field { None, Type, TcpPort, Host };
    std::string Validate(const std::string& tcpPortText, Field& field);

    // --- column masks ----------------------------------------------------
    // The entries of the column choice dialog for a kind: one per [COLUMNn]
    // of the type's form "FRM<code><d|h|t>.INI" while its Caption1 (at most
    // 18 characters) is not empty, at most 32; checked (2) when bit n-1 of
    // the mask is set. `baseMask` receives the mask a cancel gives: the
    // stored mask, with bit 0 added when it is not 0. Without a type code
    // there are no entries and the base mask is 0.
    std::vector<ColumnChoice> ColumnChoices(int kind, const std::string& appFolder, std::uint32_t& baseMask) const;
    // The mask of the checked entries after OK.
    static std::uint32_t MaskOf(const std::vector<ColumnChoice>& choices);
    // The mask member of a kind and whether its display check is set.
    std::string& MaskText(int kind);
    const std::string& MaskText(int kind) const;
    bool MaskSet(int kind) const;
    // A chosen mask into the mask member of its kind, as Tis.ini keeps it.
    void SetMask(int kind, std::uint32_t mask);

    // --- the station list ------------------------------------------------
    // Fills the members from a row for editing (add mode off).
    void LoadFromRow(const CTisListModel& list, int row);
    // Writes the members into a row, as adding and editing do: columns 0
    // to 11 and 14 to 25, with the "IP:" and "User:" forms for "TCPServer";
    // columns 12 and 13 keep their texts.
    void StoreToRow(CTisListModel& list, int row) const;
    // The 16 alarm states as the decimal flags text, and back.
    std::string AlarmFlagsText() const;
    void SetAlarmFlags(const std::string& text);

    std::string m_strName;
    std::string m_strTypeName;
    std::string m_strId;
    std::string m_strPort;
    std::string m_strBaudRate;
    std::string m_strByteSize;
    std::string m_strParity;
    std::string m_strStopBits;
    std::string m_strPhone;
    std::string m_strModemInit;
    std::string m_strNetAddr;
    std::string m_strFolder;
    bool m_bEnlist = false;
    std::string m_strEnlist;
    std::string m_strAbonent;
    std::string m_strAddress;
    std::string m_strResponsible;
    std::string m_strAbPhone;
    std::string m_strParamDays;
    std::string m_strParamHours;
    std::string m_strParamTotals;
    std::string m_strHCflags;
    std::array<bool, kAlarmCount> m_abAlarm{};
    std::string m_strM3max;
    std::string m_strM4max;
    std::string m_strM5max;
    std::string m_strHost;
    int m_nTcpPort = 0;
    std::string m_strUser;
    std::string m_strPassword;  // in memory only
    bool m_bAddMode = false;
    const std::vector<TisTypeEntry>* m_pTypes = nullptr;
    std::array<TisDefaults, 6> m_aDefaults{};
    std::string m_strStorageRoot;  // shown under the folder name (UTF-8 path)
};

// "Добавить ТИС..." after OK: appends a row at the end of the list (not
// selected) filled from the dialog, and returns it. The caller saves.
int AppendStation(CTisListModel& list, const CTisSettingsDlg& dlg);

// The alarm checks with their texts (UTF-8 source texts, as the dialog
// shows them), in the order of the dialog.
struct TisAlarmCheck {
    int bit;
    const char* text;
};
extern const TisAlarmCheck kTisAlarmChecks[14];

// Texts of the list items for "TCPServer".
extern const char* const kTisTcpServer;
