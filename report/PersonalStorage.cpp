/*
 * Builds the folder and file names under which a report is stored, and the full paths made from
 * them. Header texts are cleaned as CP1251 names first, turned into UTF-8 components only when
 * joined to the root, and the joined path is then compared with the root as text. MakeStoragePath
 * runs this chain and keeps its results in the object's members. The root it uses comes from an
 * earlier LoadStorageRoot, or from the default while none is set.
 */
#include "report/PersonalStorage.h"

#include "platform/AppPaths.h"
#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "report/ReportHeader.h"

#include <vector>

namespace {

// rfolder.ini values are cut to this many characters.
constexpr std::size_t kMaxRootLength = 159;
// Longest name of one file or folder on the file system, in bytes.
constexpr std::size_t kMaxNameBytes = 255;

std::string TrimSpaces(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return std::string(s);
}

// A CP1251 name as one UTF-8 path component, cut at a character boundary so that
// it fits the file system's name length.
std::string ToPathComponent(const std::string& cp1251)
{
    std::string utf8 = plat::Cp1251ToUtf8(cp1251);
    if (utf8.size() > kMaxNameBytes) {
        // The byte at `cut` is the first one dropped. If it is a UTF-8 continuation byte
        // (10xxxxxx), the cut would split a character, so it moves back. 128 two-byte letters make
        // 256 bytes: byte 255 is a continuation, the cut becomes 254 and 127 whole letters remain.
        std::size_t cut = kMaxNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8.resize(cut);
    }
    return utf8;
}

// True when `name` can stand as one name inside a folder.
bool IsSafeComponent(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // A slash would add a folder level, and a zero byte would end the path early in a system call.
    for (char c : name)
        if (c == '/' || c == 0)
            return false;
    return true;
}

}  // namespace

std::string SanitizeFolderName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        switch (c) {
        case '"': out += "''"; break;
        case '/':
        case '\\': out += '_'; break;
        case ':':
        case '|':
        case '?':
        case '<':
        case '>':
        case '*': break;
        default: out += c; break;
        }
    }
    return TrimSpaces(out);
}

std::string StorageSafeName(std::string_view name)
{
    std::string cleaned;
    for (char c : SanitizeFolderName(name)) {
        // CP1251 letters lie at 0x80 and above; where char is signed they would be negative and
        // fail the 0x20 test without this cast.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F)
            cleaned += c;
    }
    // No hidden names, no "." or "..": leading dots (and the blanks they
    // uncover) go.
    std::string_view s = cleaned;
    while (!s.empty() && (s.front() == '.' || s.front() == ' '))
        s.remove_prefix(1);
    // Dropping control characters can uncover blanks at the end too, so the name is trimmed again.
    return TrimSpaces(s);
}

std::string DefaultStorageRoot()
{
    std::string home = plat::HomeFolder();
    if (!home.empty() && home.back() != '/')
        home += '/';
    return home + "OstrelDataStorage/";
}

// Works on the text alone: the file system is not asked and links are not resolved. "/a/./b//../c"
// becomes "/a/c".
std::string NormalPath(std::string_view path)
{
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> names;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos)
            slash = path.size();
        const std::string_view name = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            // ".." takes back the name before it. With none to take back, an absolute path drops
            // it ("/.." is "/"), while a relative one keeps it, so "../../x" stays as it is.
            if (!names.empty() && names.back() != "..")
                names.pop_back();
            else if (!absolute)
                names.push_back(name);
            continue;
        }
        names.push_back(name);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += '/';
        out += names[i];
    }
    // A relative path whose names cancel out, such as "a/..", is the current folder.
    return out.empty() ? "." : out;
}

bool IsInsideRoot(const std::string& root, const std::string& path)
{
    const std::string r = NormalPath(root);
    const std::string p = NormalPath(path);
    // Under a relative root of "." there is no prefix to compare, so absolute paths and those
    // climbing out through ".." are ruled out instead.
    if (r == ".")
        return p != "." && p.front() != '/' && p.substr(0, 3) != "../" && p != "..";
    // The closing slash keeps "/a/bc" from counting as inside "/a/b"; "/" already has it.
    const std::string prefix = r == "/" ? r : r + "/";
    return p.size() > prefix.size() && p.compare(0, prefix.size(), prefix) == 0;
}

void CPersonalStorage::LoadStorageRoot(const std::string& appFolder)
{
    plat::IniFile ini;
    ini.Load(appFolder + "rfolder.ini");
    const std::string* value = ini.Find("PATH", "FolderPath");
    if (!value) {
        m_strStorageRoot = m_strDefaultStorageRoot;
    } else {
        // Cutting before the conversion counts CP1251 characters and cannot split a UTF-8
        // sequence.
        std::string root = plat::Cp1251ToUtf8(std::string_view(*value).substr(0, kMaxRootLength));
        for (char& c : root)
            if (c == '\\')
                c = '/';
        m_strStorageRoot = root;
    }
    if (m_strStorageRoot.empty() || m_strStorageRoot.back() != '/')
        m_strStorageRoot += '/';
}

std::string CPersonalStorage::ObjectFolderOf(const ReportHeader& header)
{
    // The texts are joined before cleaning, so the "_" between them survives even when both are
    // empty, and the folder name is never empty.
    return StorageSafeName(ReportHeader::GetText(header.szAbonent) + "_" + ReportHeader::GetText(header.szName));
}

std::string CPersonalStorage::StationFolderOf(std::string_view abonent, std::string_view name)
{
    // Cut as request building cuts them into a report's header.
    ReportHeader header{};
    ReportHeader::SetText(header.szAbonent, abonent);
    ReportHeader::SetText(header.szName, name);
    return ObjectFolderOf(header);
}

std::string CPersonalStorage::BaseNameOf(const ReportHeader& header, const std::tm& local)
{
    char date[16];
    std::strftime(date, sizeof date, "_%d%m%y", &local);
    // Only the serial is cleaned; one that cleans to nothing leaves a name starting with the
    // date's "_".
    std::string base = StorageSafeName(ReportHeader::GetText(header.szSerial)) + date;
    switch (header.KindLetter()) {
    case 'C': base += plat::Cp("_Тек"); break;
    case 'D': base += plat::Cp("_Сут"); break;
    case 'H': base += plat::Cp("_Час"); break;
    case 'T': base += plat::Cp("_Тот"); break;
    default: break;
    }
    return base;
}

std::string CPersonalStorage::JoinInsideRoot(const std::string& root, const std::string& dateFolder,
                                             const std::string& objectFolder, const std::string& fileName)
{
    std::string date = dateFolder;
    // The day folder arrives with its closing slash, which IsSafeComponent would refuse.
    if (!date.empty() && date.back() == '/')
        date.pop_back();
    // Converted and cut before the check, so the check sees the very bytes that enter the path.
    const std::string object = ToPathComponent(objectFolder);
    if (root.empty() || !IsSafeComponent(date) || !IsSafeComponent(object))
        return {};
    std::string path = root;
    if (path.back() != '/')
        path += '/';
    path += date + "/" + object;
    // An empty file name asks for the folder's path alone.
    if (!fileName.empty()) {
        const std::string file = ToPathComponent(fileName);
        if (!IsSafeComponent(file))
            return {};
        path += "/" + file;
    }
    return IsInsideRoot(root, path) ? path : std::string{};
}

void CPersonalStorage::ClearNames()
{
    m_strDateFolder.clear();
    m_strObjectFolder.clear();
    m_strReportFileName.clear();
    m_strReportFolderPath.clear();
    m_strReportFilePath.clear();
}

ReportHeader CPersonalStorage::NamedByStation(const ReportHeader& header, std::string_view stationId)
{
    ReportHeader named = header;
    const std::string id = StorageSafeName(stationId);
    // Tested after cleaning: an identifier like ".." leaves nothing, and the copied serial stays.
    if (!id.empty())
        ReportHeader::SetText(named.szSerial, id);
    return named;
}

bool CPersonalStorage::MakeStoragePath(const ReportHeader& header, std::time_t now, std::string& baseName,
                                       std::string* error)
{
    std::tm local{};
    localtime_r(&now, &local);
    baseName = BaseNameOf(header, local);
    m_strReportFileName = baseName + ".tis";
    if (m_strStorageRoot.empty())
        m_strStorageRoot = m_strDefaultStorageRoot;
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d/", &local);
    m_strDateFolder = date;
    m_strObjectFolder = ObjectFolderOf(header);
    m_strReportFilePath = JoinInsideRoot(m_strStorageRoot, m_strDateFolder, m_strObjectFolder, m_strReportFileName);
    m_strReportFolderPath = JoinInsideRoot(m_strStorageRoot, m_strDateFolder, m_strObjectFolder, {});
    // Both paths are cleared together, so a folder path never stands without its file path.
    if (m_strReportFilePath.empty() || m_strReportFolderPath.empty()) {
        m_strReportFilePath.clear();
        m_strReportFolderPath.clear();
        if (error)
            *error = plat::Cp("Имя отчёта не помещается в Личное хранилище: ") + m_strReportFileName;
        return false;
    }
    return true;
}
