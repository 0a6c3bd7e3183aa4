#include "app/TisListModel.h"

#include "platform/CodePage.h"
#include "platform/DataProtection.h"
#include "platform/NumberText.h"
#include "platform/Profile.h"
#include "reading/Records.h"
#include "report/ColumnMask.h"
#include "report/PersonalStorage.h"
#include "report/ReportHeader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// These texts are state as well as display: group reading compares column 13 with "+" and "###" to
// decide who is a member and who still has to be read.
const char* const g_strMarkOk = "+";
const char* const g_strMarkFail = ":(";
const char* const g_strMarkModemFail = "/\\/\\";
const char* const g_strMarkExcluded = "###";

namespace {

// This prefix in the telephone column marks a station reached over TCP. The comparison is exact,
// so "ip:" is taken as an ordinary telephone text.
constexpr std::string_view kIpPrefix = "IP:";
constexpr std::string_view kUserPrefix = "User:";
constexpr std::string_view kTcpServer = "TCPServer";
// Values read from the ini files are cut to this many characters.
constexpr std::size_t kMaxValue = 99;
// A station written without an identifier would end the list for the next
// load; it gets the identifier a new station starts with.
constexpr std::string_view kBlankIdReplacement = "000000";

struct ColumnLayout {
    const char* header;  // UTF-8
    int width;
    TisAlign align;
};

// TisColumnAt indexes this table by column number, so the entries must stay in the order of the
// kCol constants.
constexpr ColumnLayout kColumns[kTisColumnCount] = {
    {"№", 55, TisAlign::Left},
    {"ТИС (Имя объекта)", 160, TisAlign::Left},
    {"Тип", 70, TisAlign::Left},
    {"Телефон", 90, TisAlign::Left},
    {"Порт", 40, TisAlign::Left},
    {"Скорость", 60, TisAlign::Left},
    {"Размер", 20, TisAlign::Left},
    {"Четность", 20, TisAlign::Left},
    {"Стоп", 20, TisAlign::Left},
    {"Строка инициализации", 2, TisAlign::Left},
    {"Сет.адр.", 25, TisAlign::Left},
    {"авт.", 36, TisAlign::Centre},
    {"попытки", 30, TisAlign::Centre},
    {"результат", 50, TisAlign::Centre},
    {"Имя папки (хранилище)", 20, TisAlign::Left},
    {"Абонент", 90, TisAlign::Left},
    {"Адрес", 60, TisAlign::Left},
    {"Отв.лицо", 70, TisAlign::Left},
    {"Тел.", 50, TisAlign::Left},
    {"C", 50, TisAlign::Right},  // Latin C
    {"Ч", 50, TisAlign::Right},
    {"О", 50, TisAlign::Right},
    {"HC", 50, TisAlign::Right},
    {"M3max", 50, TisAlign::Right},
    {"M4max", 50, TisAlign::Right},
    {"M5max", 50, TisAlign::Right},
};

// Tis.ini keys of the columns that are stored one to one, in write order
// after the channel keys.
struct KeyColumn {
    const char* key;
    int col;
};
// Loading and saving both walk this table, so an entry added here is read and written alike. The
// attempt, result and folder columns are absent and so are not stored.
constexpr KeyColumn kTailKeys[] = {
    {"NetAdr", kColNetAddr},       {"Enlist", kColEnlist},         {"Abonent", kColAbonent},
    {"Address", kColAddress},      {"Responsible", kColResponsible}, {"AbPhone", kColAbPhone},
    {"ParamDAYS", kColParamDays},  {"ParamHOURS", kColParamHours}, {"ParamTOTALS", kColParamTotals},
    {"HCflags", kColHCflags},      {"M3max", kColM3max},           {"M4max", kColM4max},
    {"M5max", kColM5max},
};
constexpr KeyColumn kLineKeys[] = {
    {"Port", kColPort},         {"BaudRate", kColBaudRate}, {"ByteSize", kColByteSize},
    {"Parity", kColParity},     {"StopBits", kColStopBits},
};

std::string Numbered(const char* prefix, int n)
{
    return std::string(prefix) + std::to_string(n);
}

// A value as read from a file: at most kMaxValue characters.
std::string ReadValue(const plat::IniFile& ini, const std::string& section, const char* key)
{
    std::string value = ini.Get(section, key, "");
    if (value.size() > kMaxValue)
        value.resize(kMaxValue);
    return value;
}

// A value as it may stand in the file: no control characters, which would
// break the line structure (a CR LF in a meter's serial).
std::string FileValue(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The cast keeps letters above 0x7F from turning negative where char is signed, which
        // would drop all Cyrillic text as control characters. "12\r\n34" comes out as "1234".
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F)
            out += c;
    }
    return out;
}

// A value as a line of the file holds it: the reader trims blanks around a
// value and drops one pair of enclosing quotes, so a value that begins or
// ends with a blank, or stands in quotes itself, goes in one more pair of
// quotes and reads back as it was.
std::string QuotedWhereNeeded(std::string value)
{
    if (value.empty())
        return value;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const char first = value.front(), last = value.back();
    const bool quoted = value.size() >= 2 && (first == '"' || first == '\'') && last == first;
    if (blank(first) || blank(last) || quoted)
        return '"' + value + '"';
    return value;
}

// True when a value written to the file would be read back as empty: blanks
// only, or blanks and one pair of enclosing quotes, which the reader drops.
bool ReadsBackEmpty(const std::string& value)
{
    // The check runs the real parser on a one-key file instead of copying its trimming and quoting
    // rules, so the two cannot drift apart.
    plat::IniFile probe;
    probe.Parse("[S]\r\nK=" + value + "\r\n");
    return probe.Get("S", "K", "").empty();
}

// The host and the TCP port of an "IP:host/port" text, split at the last
// slash; both empty when there is no slash.
void SplitTcpAddress(std::string_view phone, std::string& host, std::string& port)
{
    host.clear();
    port.clear();
    // The text must start with the prefix, as the caller has checked; substr throws on a text
    // shorter than that. "IP:host/a/4001" gives host "host/a" and port "4001".
    const std::string_view rest = phone.substr(kIpPrefix.size());
    const auto slash = rest.rfind('/');
    if (slash == std::string_view::npos)
        return;
    host = std::string(rest.substr(0, slash));
    port = std::string(rest.substr(slash + 1));
}

// Copies at most `max` characters of `text` into a zero-terminated field.
template <std::size_t N>
void CopyField(char (&field)[N], std::string_view text, std::size_t max = N - 1)
{
    // The smallest of the three limits wins, and N - 1 keeps room for the terminator. A
    // 10-character text put into an 8-byte field with max 31 is cut to 7 characters.
    const std::size_t n = std::min({text.size(), max, N - 1});
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// Getters that return a reference need an object that outlives the call, so they hand out this one
// for a missing row or column.
const std::string kEmpty;

}  // namespace

const TisColumnInfo& TisColumnAt(int col)
{
    // Built on the first call and kept, so the returned references stay valid. A column number out
    // of range gets the default entry.
    static const std::vector<TisColumnInfo> infos = [] {
        std::vector<TisColumnInfo> v;
        for (const auto& c : kColumns)
            v.push_back(TisColumnInfo{plat::Cp(c.header), c.width, c.align});
        return v;
    }();
    static const TisColumnInfo none;
    return col >= 0 && col < kTisColumnCount ? infos[static_cast<std::size_t>(col)] : none;
}

TisListColors TisColorsFor(bool bRequestPending, bool bConnected)
{
    // A pending request takes precedence over an open connection when both are true.
    if (bRequestPending)
        return {0xFFFFFF, 0xC83C3C};
    if (bConnected)
        return {0x782896, 0xC800C8};
    return {0xFFFFFF, 0x006E00};
}

// --- rows -------------------------------------------------------------------

const std::string& CTisListModel::CellText(int row, int col) const
{
    if (!IsRow(row) || col < 0 || col >= kTisColumnCount)
        return kEmpty;
    return m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)];
}

void CTisListModel::SetCellText(int row, int col, const std::string& text)
{
    if (!IsRow(row) || col < 0 || col >= kTisColumnCount)
        return;
    std::string& cell = m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)];
    // Host and port are split again only when the text really changes. A row loaded with host "a"
    // and port "4001/2" shows "IP:a/4001/2"; splitting that at the last slash would give host
    // "a/4001" and port "2", so rewriting the same text must not do it.
    if (col == kColPhone && cell != text) {
        Secret& s = m_secrets[static_cast<std::size_t>(row)];
        s.tcp = IsTcpPhone(text);
        if (s.tcp)
            SplitTcpAddress(text, s.host, s.port);
        else
            s.host.clear(), s.port.clear();
    }
    cell = text;
}

bool CTisListModel::IsRowTcp(int row) const
{
    return IsRow(row) && m_secrets[static_cast<std::size_t>(row)].tcp;
}

const std::string& CTisListModel::RowTcpHost(int row) const
{
    return IsRowTcp(row) ? m_secrets[static_cast<std::size_t>(row)].host : kEmpty;
}

const std::string& CTisListModel::RowTcpPort(int row) const
{
    return IsRowTcp(row) ? m_secrets[static_cast<std::size_t>(row)].port : kEmpty;
}

bool CTisListModel::SetRowTcp(int row, const std::string& host, const std::string& port, std::string* error)
{
    if (!IsRow(row))
        return false;
    // The port is checked before anything is stored, so a refused value leaves the row as it was.
    if (TcpPortNumber(port) == 0) {
        if (error)
            *error = plat::Cp("Неверный TCP порт ТИС (число от 1 до 65535): ") + port;
        return false;
    }
    Secret& s = m_secrets[static_cast<std::size_t>(row)];
    s.tcp = true;
    s.host = host;
    s.port = port;
    // Written straight to the cell, because SetCellText would split the joined text again and
    // could divide a host containing a slash differently.
    m_rows[static_cast<std::size_t>(row)].cells[kColPhone] = std::string(kIpPrefix) + host + "/" + port;
    return true;
}

int CTisListModel::TcpPortNumber(std::string_view port)
{
    // Five digits at most keep the sum below 100000, so it cannot overflow. "00080" gives 80,
    // while "70000", "+80" and "80 " all give 0, the answer for an invalid port.
    if (port.empty() || port.size() > 5)
        return 0;
    int value = 0;
    for (char c : port) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535 ? value : 0;
}

int CTisListModel::AppendRow()
{
    return InsertRow(RowCount());
}

int CTisListModel::InsertRow(int row)
{
    // Positions outside the list are clamped: a negative one inserts at the top, one past the end
    // appends. The result is the row's actual position.
    const int at = std::clamp(row, 0, RowCount());
    m_rows.insert(m_rows.begin() + at, Row{});
    m_secrets.insert(m_secrets.begin() + at, Secret{});
    // Selection and the request row follow the rows they point at.
    for (int* index : {&m_nSelectedRow, &m_nFocusedRow, &m_nRequestRow})
        if (*index >= at)
            ++*index;
    return at;
}

bool CTisListModel::DeleteRow(int row)
{
    if (!IsRow(row))
        return false;
    m_rows.erase(m_rows.begin() + row);
    m_secrets.erase(m_secrets.begin() + row);
    // Deleting row 2 turns an index of 2 into -1 and an index of 4 into 3; lower ones stay.
    for (int* index : {&m_nSelectedRow, &m_nFocusedRow}) {
        if (*index == row)
            *index = -1;
        else if (*index > row)
            --*index;
    }
    // The request row no longer exists: later marks must not land on the
    // station that moved into its place.
    if (m_nRequestRow == row)
        m_nRequestRow = -1;
    else if (m_nRequestRow > row)
        --m_nRequestRow;
    return true;
}

void CTisListModel::Clear()
{
    m_rows.clear();
    m_secrets.clear();
    // Row numbers from the old list mean nothing in the next one. With m_nRequestRow at -1, a late
    // mark finds no row and is dropped.
    m_nSelectedRow = -1;
    m_nFocusedRow = -1;
    m_nRequestRow = -1;
}

const std::string& CTisListModel::GetRowPassword(int row) const
{
    return IsRow(row) ? m_secrets[static_cast<std::size_t>(row)].password : kEmpty;
}

void CTisListModel::SetRowPassword(int row, const std::string& password)
{
    if (!IsRow(row))
        return;
    Secret& secret = m_secrets[static_cast<std::size_t>(row)];
    // Setting the value the row already shows (an edit that left the password
    // field alone) keeps a stored password that could not be decoded.
    if (password == secret.password)
        return;
    secret.password = password;
    // SaveTisIni prefers the kept protected text to the password, so a new password must erase it
    // or the old one would be written back.
    secret.keptProtected.clear();
}

bool CTisListModel::HasUndecodedPassword(int row) const
{
    return IsRow(row) && !m_secrets[static_cast<std::size_t>(row)].keptProtected.empty();
}

void CTisListModel::SetSelectedRow(int row)
{
    m_nSelectedRow = IsRow(row) ? row : -1;
    // Selecting moves the focus as well, while SetFocusedRow leaves the selection alone.
    // BuildRequest takes the focused row when no group is polled.
    m_nFocusedRow = m_nSelectedRow;
}

void CTisListModel::SetFocusedRow(int row)
{
    m_nFocusedRow = IsRow(row) ? row : -1;
}

void CTisListModel::NormalizeNumber(const std::string& text, std::string& out)
{
    // The text is replaced by its number, so "007" becomes "7" and an empty text "0".
    out = std::to_string(plat::LeadingInt(text.empty() ? std::string_view("0") : std::string_view(text)));
}

bool CTisListModel::IsTcpPhone(std::string_view phone)
{
    return phone.starts_with(kIpPrefix);
}

int TisTypeCodeOf(const std::vector<TisTypeEntry>& types, const std::string& name)
{
    // The first entry with the name wins. The 0 returned for an unknown name is what BuildRequest
    // reads as an invalid type.
    for (const auto& type : types)
        if (type.name == name)
            return type.code;
    return 0;
}

int CTisListModel::TypeCodeOf(const std::string& name) const { return TisTypeCodeOf(m_aTisTypes, name); }

TisListColors CTisListModel::UpdateColors(bool bRequestPending, bool bConnected, bool* bRepaint)
{
    // The first call stores the two states as the starting point, so it reports no change and asks
    // for no repaint.
    if (!m_bColorsKnown) {
        m_bColorsKnown = true;
        m_bLastPending = bRequestPending;
        m_bLastConnected = bConnected;
    }
    bool changed = false;
    if (bRequestPending != m_bLastPending) {
        m_bLastPending = bRequestPending;
        changed = true;
    }
    if (bConnected != m_bLastConnected) {
        m_bLastConnected = bConnected;
        changed = true;
    }
    if (bRepaint)
        *bRepaint = changed;
    return TisColorsFor(bRequestPending, bConnected);
}

// --- files ------------------------------------------------------------------

void CTisListModel::LoadTisTypes()
{
    // Cleared before the file is read, so a missing file leaves no types rather than those of an
    // earlier load.
    m_aTisTypes.clear();
    plat::IniFile ini;
    ini.Load(OstrelIniPath());
    // Numbering starts at 1 and stops at the first missing code or name. With C1/T1, C2/T2 and
    // C4/T4 in the file, two types are loaded.
    for (int n = 1;; ++n) {
        const std::string code = ReadValue(ini, "TIS_TYPES", Numbered("C", n).c_str());
        if (code.empty())
            break;
        std::string name = ReadValue(ini, "TIS_TYPES", Numbered("T", n).c_str());
        if (name.empty())
            break;
        if (name.size() > 64)
            name.resize(64);
        m_aTisTypes.push_back(TisTypeEntry{plat::LeadingInt(code), std::move(name)});
    }
}

bool CTisListModel::LoadTisIni()
{
    Clear();
    plat::IniFile ini;
    // The result tells whether the file was loaded, not whether it held stations: a loaded file
    // without a TIS1 identifier returns true with an empty list.
    const bool found = ini.Load(TisIniPath());
    plat::DataProtection protection;
    for (int n = 1;; ++n) {
        const std::string section = Numbered("TIS", n);
        const std::string id = ReadValue(ini, section, "ID");
        if (id.empty())
            break;
        const int row = AppendRow();
        // Both references stay valid through this pass because no further row is added before the
        // next one.
        Row& r = m_rows[static_cast<std::size_t>(row)];
        Secret& secret = m_secrets[static_cast<std::size_t>(row)];
        r.cells[kColId] = id;
        r.cells[kColName] = ReadValue(ini, section, "Name");

        const bool tcp = ReadValue(ini, section, "IsEthernet") == "OK";
        r.cells[kColType] = ReadValue(ini, section, "Type");
        // The keys decide how the station is reached; the host and the port
        // stay the two values they are in the file.
        secret.tcp = tcp;
        if (tcp) {
            secret.host = ReadValue(ini, section, "IsEthernetAddress");
            secret.port = ReadValue(ini, section, "IsEthernetPort");
            r.cells[kColPhone] = std::string(kIpPrefix) + secret.host + "/" + secret.port;
        } else {
            r.cells[kColPhone] = ReadValue(ini, section, "Phone");
        }
        for (const auto& k : kLineKeys)
            r.cells[static_cast<std::size_t>(k.col)] = ReadValue(ini, section, k.key);

        if (tcp) {
            r.cells[kColModemInit] = std::string(kUserPrefix) + ReadValue(ini, section, "IsEthernetUser");
            // Passwords are not cut: a cut protected text could never be opened.
            const std::string stored = ini.Get(section, "IsEthernetPasswdProtected", "");
            // Three cases: a protected text that opens gives the password; one that does not is
            // kept and the password stays empty; with none stored, the clear key is read, and the
            // next save writes it protected.
            if (!stored.empty()) {
                if (auto clear = protection.UnprotectHex(stored))
                    secret.password = *clear;
                else
                    secret.keptProtected = stored;  // written back as it is at the next save
            } else {
                secret.password = ini.Get(section, "IsEthernetPasswd", "");
            }
        } else {
            r.cells[kColModemInit] = ReadValue(ini, section, "ModemCustomIni");
        }
        for (const auto& k : kTailKeys)
            r.cells[static_cast<std::size_t>(k.col)] = ReadValue(ini, section, k.key);
        // The folder the station's reports are filed in.
        r.cells[kColFolder] = CPersonalStorage::StationFolderOf(r.cells[kColAbonent], r.cells[kColName]);
    }
    return found;
}

bool CTisListModel::SaveTisIni(std::string* error) const
{
    const auto fail = [&](std::string_view what) {
        if (error)
            *error = plat::Cp(what) + plat::Utf8ToCp1251(TisIniPath());
        return false;
    };
    plat::IniFile ini;
    ini.Load(TisIniPath());
    // A file that exists but cannot be read is never replaced: its
    // stations would give way to a list that could not load them.
    if (ini.ReadFailed())
        return fail("Не удалось прочитать файл ");
    plat::DataProtection protection;
    for (int row = 0; row < RowCount(); ++row) {
        const Row& r = m_rows[static_cast<std::size_t>(row)];
        const Secret& secret = m_secrets[static_cast<std::size_t>(row)];
        const std::string section = Numbered("TIS", row + 1);
        const auto put = [&](const char* key, std::string_view value) {
            ini.Set(section, key, QuotedWhereNeeded(FileValue(value)));
        };
        const auto cell = [&](int col) -> const std::string& { return r.cells[static_cast<std::size_t>(col)]; };

        std::string id = FileValue(cell(kColId));
        if (ReadsBackEmpty(id))
            id = kBlankIdReplacement;
        put("ID", id);
        put("Name", cell(kColName));
        put("Type", cell(kColType));
        const bool tcp = secret.tcp;
        if (tcp) {
            put("IsEthernet", "OK");
            put("IsEthernetAddress", secret.host);
            put("IsEthernetPort", secret.port);
        } else {
            put("IsEthernet", "");
            put("Phone", cell(kColPhone));
        }
        for (const auto& k : kLineKeys)
            put(k.key, cell(k.col));
        if (tcp && cell(kColModemInit).starts_with(kUserPrefix)) {
            put("IsEthernetUser", std::string_view(cell(kColModemInit)).substr(kUserPrefix.size()));
            std::string stored;
            if (!secret.keptProtected.empty()) {
                stored = secret.keptProtected;
            } else if (!secret.password.empty()) {
                auto protectedText = protection.ProtectToHex(secret.password);
                if (!protectedText)
                    return fail("Не удалось защитить пароль TCP; список ТИС не сохранён: ");
                stored = *protectedText;
            }
            put("IsEthernetPasswdProtected", stored);
        } else {
            put("ModemCustomIni", cell(kColModemInit));
            // A TCP section reads its user and password whatever column 9
            // holds: those of a station that stood here before must not be
            // handed to this one's host.
            if (tcp) {
                ini.DeleteKey(section, "IsEthernetUser");
                ini.DeleteKey(section, "IsEthernetPasswdProtected");
            }
        }
        for (const auto& k : kTailKeys)
            put(k.key, cell(k.col));
    }
    ini.Set(Numbered("TIS", RowCount() + 1), "ID", "");
    // No password stays behind in clear, in any section.
    std::vector<std::string> sections;
    for (const auto& sec : ini.Sections())
        sections.push_back(sec.name);
    for (const auto& name : sections)
        ini.DeleteKey(name, "IsEthernetPasswd");
    if (!ini.SaveAs(TisIniPath()))
        return fail("Не удалось записать файл ");
    return true;
}

// --- requests -----------------------------------------------------------------

TisRequestResult CTisListModel::BuildRequest(TisRequest& request, ReportHeader& header, std::string_view kind,
                                             ITisGroupReading* group)
{
    std::memset(&request, 0, sizeof request);
    std::memset(&header, 0, sizeof header);

    int row = -1;
    if (group && group->IsGroupPoll())
        row = group->SelectForRead();
    else
        row = m_nFocusedRow;
    m_nRequestRow = row;

    if (group && row == ITisGroupReading::kRowPending)
        return {false, {}};
    if (group && group->IsGroupOver()) {
        group->EndGroupReading();
        return {false, plat::Cp("Групповое считывание завершено.")};
    }
    if (!IsRow(row))
        return {false, plat::Cp("Нет выбранной ТИС")};

    const auto cell = [&](int col) -> const std::string& { return CellText(row, col); };

    CopyField(header.szKind, kind, 15);
    request.nTisId = plat::LeadingInt(cell(kColId));
    header.nTisId = request.nTisId;
    char serial[16];
    std::snprintf(serial, sizeof serial, "%06d", static_cast<int>(request.nTisId));
    CopyField(header.szSerial, serial, 31);
    CopyField(header.szName, cell(kColName), 63);
    CopyField(header.szAbonent, cell(kColAbonent), 79);
    CopyField(header.szAddress, cell(kColAddress), 63);
    CopyField(header.szResponsible, cell(kColResponsible), 23);
    CopyField(header.szAbPhone, cell(kColAbPhone), 31);
    header.nParamDays = ColumnMaskOf(cell(kColParamDays));
    header.nParamHours = ColumnMaskOf(cell(kColParamHours));
    header.nParamTotals = ColumnMaskOf(cell(kColParamTotals));
    header.wHCflags = static_cast<std::uint16_t>(static_cast<std::uint32_t>(plat::LeadingInt(cell(kColHCflags))) & 0xFFFF);
    header.fM3max = static_cast<float>(plat::LeadingDouble(cell(kColM3max)));
    header.fM4max = static_cast<float>(plat::LeadingDouble(cell(kColM4max)));
    header.fM5max = static_cast<float>(plat::LeadingDouble(cell(kColM5max)));

    request.nDeviceType = TypeCodeOf(cell(kColType));
    header.nDeviceType = request.nDeviceType;
    if (request.nDeviceType == 0)
        return {false, plat::Cp("Неверный Тип ТИС")};

    request.nNetAddress = plat::LeadingInt(cell(kColNetAddr));
    PortSettings& port = request.Port;
    CopyField(port.szPhone, cell(kColPhone), 31);
    CopyField(port.szModemInit, cell(kColModemInit), 255);
    port.nComPort = plat::LeadingInt(cell(kColPort));
    port.nBaudRate = plat::LeadingInt(cell(kColBaudRate));
    port.nByteSize = plat::LeadingInt(cell(kColByteSize));
    port.nParity = cell(kColParity).empty() ? 0 : static_cast<unsigned char>(cell(kColParity)[0]);
    port.nStopBits = plat::LeadingInt(cell(kColStopBits));

    // The TCP address comes from the whole cell, not from the telephone field,
    // which holds only its first 31 characters.
    if (IsRowTcp(row)) {
        const std::string& host = RowTcpHost(row);
        const std::string& tcpPort = RowTcpPort(row);
        if (host.size() >= sizeof port.Net.szHost) {
            std::memset(&request, 0, sizeof request);
            return {false, plat::Cp("Слишком длинный IP адрес ТИС (не более 255 символов)")};
        }
        // A port that is no number in range is refused, never read as
        // another port ("4001/2" is not 4001, 70000 is not 4464).
        if (TcpPortNumber(tcpPort) == 0) {
            std::memset(&request, 0, sizeof request);
            return {false, plat::Cp("Неверный TCP порт ТИС (число от 1 до 65535): ") + tcpPort};
        }
        CopyField(port.Net.szHost, host);
        port.Net.nTcpPort = TcpPortNumber(tcpPort);
        if (cell(kColModemInit).starts_with(kUserPrefix)) {
            CopyField(port.Net.szUser, std::string_view(cell(kColModemInit)).substr(kUserPrefix.size()), 255);
            CopyField(port.Net.szPassword, GetRowPassword(row), 255);
        }
    }
    return {true, {}};
}

// --- group-reading cells ------------------------------------------------------

void CTisListModel::ShowAttempt()
{
    // SetCellText ignores a number that is no row, so a deleted or unchosen request row needs no
    // check here.
    SetCellText(m_nRequestRow, kColAttempt, std::to_string(m_nGroupRound));
}

void CTisListModel::MarkResult(bool bFailed, bool bLineError)
{
    // The line error matters only after a failure; a successful reading gets "+" regardless.
    // Whether a mark is due at all is for the caller to decide, as CTisListLink does with the
    // session's done flag.
    const char* mark = !bFailed ? g_strMarkOk : (bLineError ? g_strMarkModemFail : g_strMarkFail);
    SetCellText(m_nRequestRow, kColResult, mark);
}
