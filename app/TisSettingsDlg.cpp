#include "app/TisSettingsDlg.h"

#include <algorithm>
#include <utility>

#include "platform/CodePage.h"
#include "platform/NumberText.h"
#include "platform/Profile.h"
#include "platform/SerialProbe.h"
#include "reading/Records.h"
#include "report/ColumnMask.h"
#include "report/PersonalStorage.h"

// Serves as list label, list value and stored port text at once; IsTcp compares m_strPort with it,
// so a changed spelling would turn stored TCP stations into line stations here.
const char* const kTisTcpServer = "TCPServer";

// The first member is the bit in the flags text of kColHCflags. Bits 9, 10 and 11 also take a
// limit, which ThresholdOf maps to the M3, M4 and M5 fields.
const TisAlarmCheck kTisAlarmChecks[14] = {
    {0, "T1 = 0"},
    {1, "T2 = 0"},
    {2, "T3 = 0"},
    {3, "T4 = 0"},
    {4, "M3 = 0"},
    {5, "M4 = 0"},
    {6, "M5 = 0"},
    {7, "Q1 = 0"},
    {8, "Q2 = 0"},
    {9, "M3 (G3) >"},
    {10, "M4 (G4) >"},
    {11, "M5 (G5) >"},
    {12, "|M1-M2|/M1 >=  4%"},
    {13, "|M3-M4|/M3 >=  4%  при M3<M4"},
};

namespace {

// Column kColModemInit serves two purposes: a TCP station stores this prefix and the user name
// there, a line station its modem string.
constexpr std::string_view kUserPrefix = "User:";

// The order is fixed by DefaultBlockOf, whose results 0 to 5 index both this array and
// m_aDefaults.
const char* const kDefaultSections[6] = {
    "KALVO1_DEFAULT_SETTINGS", "KALVO2_DEFAULT_SETTINGS", "KALVO3_DEFAULT_SETTINGS",
    "ORK714_DEFAULT_SETTINGS", "QRN01I_DEFAULT_SETTINGS", "QRN01_DEFAULT_SETTINGS",
};
constexpr int kMaxDefaultValue = 9999;
constexpr std::size_t kMaxCaption = 18;
constexpr std::size_t kMaxHost = 255;

// Label and value are the same text here. An unlisted stored value goes last, so a stored "14400"
// would follow "115200" in the baud rate list.
std::vector<TisListItem> Items(std::initializer_list<const char*> values, const std::string& stored)
{
    std::vector<TisListItem> items;
    for (const char* v : values)
        items.push_back({v, v});
    // A stored value the list does not hold stays selectable, so OK keeps it.
    if (!stored.empty() && CTisSettingsDlg::IndexOf(items, stored) < 0)
        items.push_back({stored, stored});
    return items;
}

std::string ComText(int n) { return "COM" + std::to_string(n); }

// The threshold member of alarm bits 9, 10 and 11.
std::string* ThresholdOf(CTisSettingsDlg& dlg, int bit)
{
    switch (bit) {
    case 9: return &dlg.m_strM3max;
    case 10: return &dlg.m_strM4max;
    case 11: return &dlg.m_strM5max;
    default: return nullptr;
    }
}

// Text without the prefix gives an empty string, so a modem string that is not in the "User:" form
// never shows up as a user name.
std::string AfterPrefix(const std::string& text, std::string_view prefix)
{
    return text.starts_with(prefix) ? text.substr(prefix.size()) : std::string();
}

}  // namespace

CTisSettingsDlg::CTisSettingsDlg()
    : m_strName(plat::Cp("Новая")),
      m_strId("000000"),
      m_strPort("1"),
      m_strBaudRate("9600"),
      m_strByteSize("8"),
      m_strParity("N"),
      m_strStopBits("1"),
      m_strPhone("0"),
      m_strModemInit("ATL2&D2&C1&S1&S7=90"),
      m_strNetAddr("01"),
      m_strFolder(plat::Cp("Новая")),
      m_strParamDays("0"),
      m_strParamHours("0"),
      m_strParamTotals("0"),
      m_strHCflags("0"),
      m_strM3max("0"),
      m_strM4max("0"),
      m_strM5max("0")
{
}

// Reads the six default blocks that OnSelchangeType copies from, so it has to run before the first
// type is chosen for a new station.
void CTisSettingsDlg::OnInitDialog(const std::string& appFolder)
{
    const std::string ini = appFolder + "Ostrel.ini";
    for (int i = 0; i < 6; ++i) {
        TisDefaults& d = m_aDefaults[static_cast<std::size_t>(i)];
        const auto get = [&](const char* key) {
            return plat::GetProfileString(kDefaultSections[i], key, "", kMaxDefaultValue + 1, ini);
        };
        d.baudrate = get("baudrate");
        d.byte = get("byte");
        d.parity = get("parity");
        d.stop = get("stop");
    }
    // Validate checks the port text for line stations too, so a port of 0 would block OK even
    // where TCP is not used.
    if (m_nTcpPort == 0)
        m_nTcpPort = kDefaultTcpPort;
    m_strFolder = FolderName();
}

// --- lists -------------------------------------------------------------------

std::vector<TisListItem> CTisSettingsDlg::TypeItems() const
{
    std::vector<TisListItem> items;
    if (m_pTypes)
        for (const auto& t : *m_pTypes)
            items.push_back({t.name, t.name});
    // A type that has since left the type table stays selectable, so opening and storing the
    // station keeps its name.
    if (!m_strTypeName.empty() && IndexOf(items, m_strTypeName) < 0)
        items.push_back({m_strTypeName, m_strTypeName});
    return items;
}

// The value is the bare number that the port column stores, while the label carries the state: a
// busy port 3 is shown as "COM3* (занят)" with the value "3". Absent ports are skipped.
std::vector<TisListItem> CTisSettingsDlg::PortItems(const std::function<int(int)>& probe) const
{
    std::vector<TisListItem> items{{kTisTcpServer, kTisTcpServer}};
    for (int n = 1; n <= kMaxComPort; ++n) {
        const int state = probe(n);
        if (state == plat::kPortAbsent)
            continue;
        std::string text = ComText(n);
        if (state == plat::kPortBusy)
            text += plat::Cp("* (занят)");
        items.push_back({text, std::to_string(n)});
    }
    // The station's own port is offered even when it is absent now. "7" appears as "COM7 (нет)";
    // "07" does not match its number written back as "7", so it is shown unchanged.
    if (!m_strPort.empty() && IndexOf(items, m_strPort) < 0) {
        const int n = plat::LeadingInt(m_strPort);
        const bool number = n >= 1 && std::to_string(n) == m_strPort;
        items.push_back({number ? ComText(n) + plat::Cp(" (нет)") : m_strPort, m_strPort});
    }
    return items;
}

std::vector<TisListItem> CTisSettingsDlg::BaudRateItems() const
{
    return Items({"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "56000", "57600", "115200"},
                 m_strBaudRate);
}

std::vector<TisListItem> CTisSettingsDlg::ByteSizeItems() const { return Items({"7", "8"}, m_strByteSize); }
std::vector<TisListItem> CTisSettingsDlg::ParityItems() const { return Items({"N", "E", "O"}, m_strParity); }
std::vector<TisListItem> CTisSettingsDlg::StopBitsItems() const { return Items({"1", "2"}, m_strStopBits); }

// Compares values, not labels, and exactly; -1 means the value is not in the list.
int CTisSettingsDlg::IndexOf(const std::vector<TisListItem>& items, const std::string& value)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].value == value)
            return static_cast<int>(i);
    return -1;
}

// --- rules -------------------------------------------------------------------

bool CTisSettingsDlg::IsTcp() const { return m_strPort == kTisTcpServer; }

// Turns a device type code into an index for m_aDefaults; -1 stands for a type without default
// line settings, and the caller then leaves the fields alone.
int CTisSettingsDlg::DefaultBlockOf(int deviceType)
{
    switch (FamilyOf(deviceType)) {
    case DeviceFamily::Kalvo1: return 0;
    case DeviceFamily::Kalvo2: return 1;
    case DeviceFamily::Kalvo3: return 2;
    case DeviceFamily::Ork714: return 3;
    case DeviceFamily::Krn01i: return 4;
    case DeviceFamily::Krn01: return 5;
    case DeviceFamily::None: break;
    }
    return -1;
}

int CTisSettingsDlg::TypeCode(const std::string& typeName) const
{
    return m_pTypes ? TisTypeCodeOf(*m_pTypes, typeName) : 0;
}

// Default line settings are applied only while adding. For an existing station a change of type
// must not overwrite the baud rate and framing stored for it.
void CTisSettingsDlg::OnSelchangeType(const std::string& typeName)
{
    m_strTypeName = typeName;
    if (!m_bAddMode)
        return;
    const int block = DefaultBlockOf(TypeCode(typeName));
    if (block < 0)
        return;
    const TisDefaults& d = m_aDefaults[static_cast<std::size_t>(block)];
    m_strBaudRate = d.baudrate;
    m_strStopBits = d.stop;
    m_strByteSize = d.byte;
    m_strParity = d.parity;
}

std::string CTisSettingsDlg::FolderName() const
{
    return CPersonalStorage::StationFolderOf(m_strAbonent, m_strName);
}

// Clearing the tick of bit 9, 10 or 11 also resets its limit to "0"; setting the tick leaves the
// limit as it is. For other bits ThresholdOf gives null and just the tick changes.
void CTisSettingsDlg::OnThreshold(int bit, bool checked)
{
    if (bit >= 0 && bit < kAlarmCount)
        m_abAlarm[static_cast<std::size_t>(bit)] = checked;
    if (std::string* threshold = ThresholdOf(*this, bit); threshold && !checked)
        *threshold = "0";
}

// Returns the text to show, with `field` naming the control at fault, or an empty string when all
// checks pass. The checks stop at the first failure, but an accepted port is already in m_nTcpPort
// by then.
std::string CTisSettingsDlg::Validate(const std::string& tcpPortText, Field& field)
{
    field = Field::None;
    // The port edit takes an integer: blanks around it, nothing else.
    std::string_view t = tcpPortText;
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    // The leading number alone would let "80a" through as 80, hence the separate test that every
    // character is a digit. That test also refuses a sign and blanks inside the number.
    const int port = plat::LeadingInt(t);
    const bool digits = !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || port < kMinTcpPort || port > kMaxTcpPort) {
        field = Field::TcpPort;
        return plat::Cp("Введите целое число в интервале от 1 до 65500.");
    }
    m_nTcpPort = port;
    // The type is demanded only when there is a table to choose from; with an empty one the
    // operator could never satisfy the check.
    if (m_bAddMode && m_strTypeName.empty() && m_pTypes && !m_pTypes->empty()) {
        field = Field::Type;
        return plat::Cp("Выберите тип прибора.");
    }
    if (IsTcp()) {
        if (m_strHost.empty()) {
            field = Field::Host;
            return plat::Cp("Введите интернет адрес IP прибора.");
        }
        if (m_strHost.size() > kMaxHost) {
            field = Field::Host;
            return plat::Cp("Слишком длинный IP адрес ТИС (не более 255 символов)");
        }
    }
    // These texts are derived from other members, so they are refreshed only after every check has
    // passed.
    m_strEnlist = m_bEnlist ? "X" : "";
    m_strFolder = FolderName();
    m_strHCflags = AlarmFlagsText();
    return {};
}

// --- column masks --------------------------------------------------------------

const std::string& CTisSettingsDlg::MaskText(int kind) const
{
    switch (kind) {
    case kHours: return m_strParamHours;
    case kTotals: return m_strParamTotals;
    default: return m_strParamDays;
    }
}

std::string& CTisSettingsDlg::MaskText(int kind)
{
    // The object is not const in this overload, so casting away the const added by std::as_const
    // is allowed, and the choice of field stays in one place.
    return const_cast<std::string&>(std::as_const(*this).MaskText(kind));
}

bool CTisSettingsDlg::MaskSet(int kind) const { return ColumnMaskOf(MaskText(kind)) != 0; }

void CTisSettingsDlg::SetMask(int kind, std::uint32_t mask) { MaskText(kind) = ColumnMaskText(mask); }

std::vector<ColumnChoice> CTisSettingsDlg::ColumnChoices(int kind, const std::string& appFolder,
                                                         std::uint32_t& baseMask) const
{
    std::uint32_t mask = ColumnMaskOf(MaskText(kind));
    if (mask != 0)
        mask |= 1;
    std::vector<ColumnChoice> choices;
    const int code = TypeCode(m_strTypeName);
    if (code == 0) {
        baseMask = 0;
        return choices;
    }
    baseMask = mask;
    const char letter = kind == kHours ? 'h' : kind == kTotals ? 't' : 'd';
    plat::IniFile form;
    form.Load(plat::ResolvePathNoCase(appFolder + ReportFormName(code, letter)));
    for (int n = 1; n <= kMaxColumnChoices; ++n) {
        std::string caption = form.Get("COLUMN" + std::to_string(n), "Caption1", "");
        if (caption.size() > kMaxCaption)
            caption.resize(kMaxCaption);
        if (caption.empty())
            break;
        const bool shown = (mask & (std::uint32_t{1} << (n - 1))) != 0;
        choices.push_back(MakeColumnChoice(caption, shown ? 2 : 0));
    }
    return choices;
}

// The reverse of the ticks made in ColumnChoices: only state 2 counts as shown. With the first and
// third entries shown the result is 1 + 4 = 5.
std::uint32_t CTisSettingsDlg::MaskOf(const std::vector<ColumnChoice>& choices)
{
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < choices.size() && i < kMaxColumnChoices; ++i)
        if (choices[i].nShown == 2)
            mask |= std::uint32_t{1} << i;
    return mask;
}

// --- the station list --------------------------------------------------------------

std::string CTisSettingsDlg::AlarmFlagsText() const
{
    // Ticks on bits 0 and 9 give 1 + 512, stored as "513".
    unsigned flags = 0;
    for (int i = 0; i < kAlarmCount; ++i)
        if (m_abAlarm[static_cast<std::size_t>(i)])
            flags |= 1u << i;
    return std::to_string(flags);
}

// Keeps the text as given, but only bits below kAlarmCount reach the ticks. StoreToRow writes the
// flags back from the ticks, not from this text.
void CTisSettingsDlg::SetAlarmFlags(const std::string& text)
{
    m_strHCflags = text;
    const auto flags = static_cast<std::uint32_t>(plat::LeadingInt(text));
    for (int i = 0; i < kAlarmCount; ++i)
        m_abAlarm[static_cast<std::size_t>(i)] = (flags & (1u << i)) != 0;
}

namespace {

// The fields a station-list column holds as they are, loaded and stored
// alike; the others have rules of their own in LoadFromRow and StoreToRow.
using TextField = std::string CTisSettingsDlg::*;
// One table drives both directions, so a field added here is loaded and stored together. Columns
// that depend on the kind of connection, or are derived or normalised, must stay out of it.
constexpr std::pair<int, TextField> kPlainFields[] = {
    {kColId, &CTisSettingsDlg::m_strId},
    {kColName, &CTisSettingsDlg::m_strName},
    {kColType, &CTisSettingsDlg::m_strTypeName},
    {kColBaudRate, &CTisSettingsDlg::m_strBaudRate},
    {kColByteSize, &CTisSettingsDlg::m_strByteSize},
    {kColParity, &CTisSettingsDlg::m_strParity},
    {kColStopBits, &CTisSettingsDlg::m_strStopBits},
    {kColNetAddr, &CTisSettingsDlg::m_strNetAddr},
    {kColAbonent, &CTisSettingsDlg::m_strAbonent},
    {kColAddress, &CTisSettingsDlg::m_strAddress},
    {kColResponsible, &CTisSettingsDlg::m_strResponsible},
    {kColAbPhone, &CTisSettingsDlg::m_strAbPhone},
    {kColParamDays, &CTisSettingsDlg::m_strParamDays},
    {kColParamHours, &CTisSettingsDlg::m_strParamHours},
    {kColParamTotals, &CTisSettingsDlg::m_strParamTotals},
};

}  // namespace

void CTisSettingsDlg::LoadFromRow(const CTisListModel& list, int row)
{
    const auto cell = [&](int col) -> const std::string& { return list.CellText(row, col); };
    // Must be off for an existing row, or OnSelchangeType would replace its line settings with
    // defaults.
    m_bAddMode = false;
    for (const auto& [col, field] : kPlainFields)
        this->*field = cell(col);
    m_strPhone = cell(kColPhone);
    m_strModemInit = cell(kColModemInit);
    m_strEnlist = cell(kColEnlist);
    m_bEnlist = !m_strEnlist.empty();
    SetAlarmFlags(cell(kColHCflags));
    CTisListModel::NormalizeNumber(cell(kColM3max), m_strM3max);
    CTisListModel::NormalizeNumber(cell(kColM4max), m_strM4max);
    CTisListModel::NormalizeNumber(cell(kColM5max), m_strM5max);
    m_strFolder = FolderName();
    if (list.IsRowTcp(row)) {
        // Host and port as the station list keeps them, never re-read from
        // the telephone column's text.
        m_strPort = kTisTcpServer;
        // A stored port that is not a number from 1 to 65535 arrives as 0 and is later replaced by
        // the default in OnInitDialog.
        m_strHost = list.RowTcpHost(row);
        m_nTcpPort = CTisListModel::TcpPortNumber(list.RowTcpPort(row));
        // Has to be read before m_strModemInit is cleared below, since the user name exists only
        // inside that text.
        m_strUser = AfterPrefix(m_strModemInit, kUserPrefix);
        m_strPassword = list.GetRowPassword(row);
        m_strPhone.clear();
        m_strModemInit.clear();
    } else {
        m_strPort = cell(kColPort);
        m_strHost.clear();
        m_nTcpPort = 0;
        m_strUser.clear();
        m_strPassword.clear();
    }
}

// Enlist mark, folder and alarm flags are worked out afresh from the members they depend on, so
// the stored row does not rely on the texts Validate prepared.
void CTisSettingsDlg::StoreToRow(CTisListModel& list, int row) const
{
    const auto set = [&](int col, const std::string& text) { list.SetCellText(row, col, text); };
    for (const auto& [col, field] : kPlainFields)
        set(col, this->*field);
    set(kColPort, m_strPort);
    // Validate has held the TCP port to 1..65500, which the list takes.
    if (IsTcp() && list.SetRowTcp(row, m_strHost, std::to_string(m_nTcpPort))) {
        set(kColModemInit, std::string(kUserPrefix) + m_strUser);
        // Handing back the password that was loaded changes nothing in the list, so a protected
        // password that could not be decoded survives an edit that leaves this field alone.
        list.SetRowPassword(row, m_strPassword);
    } else {
        // A station that was reached over TCP becomes a line station even
        // when its telephone text is the same as before.
        if (list.IsRowTcp(row))
            set(kColPhone, {});
        set(kColPhone, m_strPhone);
        set(kColModemInit, m_strModemInit);
        list.SetRowPassword(row, {});
    }
    set(kColEnlist, m_bEnlist ? "X" : "");
    set(kColFolder, FolderName());
    set(kColHCflags, AlarmFlagsText());
    set(kColM3max, m_strM3max);
    set(kColM4max, m_strM4max);
    set(kColM5max, m_strM5max);
}

// The row is added empty first because StoreToRow writes only into an existing row; the new index
// is returned.
int AppendStation(CTisListModel& list, const CTisSettingsDlg& dlg)
{
    const int row = list.AppendRow();
    dlg.StoreToRow(list, row);
    return row;
}
