#include "app/ReportKeeper.h"

#include <filesystem>

#include "platform/CodePage.h"
#include "report/OstrelDoc.h"
#include "report/PersonalStorage.h"

namespace {

// Characters of the title a name keeps (CP1251: one byte each), so that the
// numbered file name stays well inside a file system's name length.
constexpr std::size_t kMaxNameChars = 100;
// Numbered names tried before the folder counts as full.
constexpr int kMaxNumber = 999;

bool EndsWithTis(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".tis";
}

// Any kind of file there takes the name, a dangling link too.
bool Taken(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

}  // namespace

std::string CReportKeeper::PathFor(const std::string& titleCp1251) const
{
    std::string base = titleCp1251;
    if (EndsWithTis(base))
        base.resize(base.size() - 4);
    base = StorageSafeName(base);
    if (base.size() > kMaxNameChars)
        base = StorageSafeName(base.substr(0, kMaxNameChars));
    if (base.empty())
        base = plat::Cp("Отчёт");
    for (int n = 1; n <= kMaxNumber; ++n) {
        const std::string name = n == 1 ? base : base + "_" + std::to_string(n);
        const std::string path = m_folder + plat::Cp1251ToUtf8(name) + ".tis";
        if (!Taken(path))
            return path;
    }
    return {};
}

bool CReportKeeper::Keep(COstrelDoc& doc, std::string& path, std::string& error) const
{
    // A report already saved in this folder goes on in its own file.
    const std::string& own = doc.GetPathName();
    const bool keptBefore = own.size() > m_folder.size() && own.compare(0, m_folder.size(), m_folder) == 0 &&
                            own.find('/', m_folder.size()) == std::string::npos;
    path = keptBefore ? own : PathFor(doc.GetTitle());
    if (path.empty()) {
        error = plat::Cp("Не удается сохранить файл ") + plat::Utf8ToCp1251(m_folder) + StorageSafeName(doc.GetTitle());
        return false;
    }
    return doc.SaveFile(path, error);
}
