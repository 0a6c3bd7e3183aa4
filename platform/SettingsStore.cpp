/*
 * Keeps typed settings in one ini file without caching any of it: the object holds just the folder
 * path, and each call loads the file again. Getters go through Raw and then check the tag that
 * tells a string from a number. Changes are passed as lambdas to Update, which loads, applies and
 * saves under a lock. Readers take no lock and rely on the file being replaced whole.
 */
#include "platform/SettingsStore.h"

#include "platform/AppPaths.h"
#include "platform/Profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace plat {

namespace {

constexpr const char* kStringTag = "sz:";
constexpr const char* kDwordTag = "dword:";

// The key path becomes a section header, so a bracket or line break in it would end or split that
// line. NUL needs its own search because the C-string set stops at its terminator. The empty test
// comes first because front() and back() need a character.
bool ValidKey(const std::string& key)
{
    return !key.empty() && key.find_first_of("[]\r\n", 0) == std::string::npos &&
           key.find('\0') == std::string::npos && key.front() != ' ' && key.back() != ' ';
}

// The name stands left of the '=' on its line, so it must not hold one. A leading ';' or '[' would
// make the line look like a comment or a section header.
bool ValidName(const std::string& name)
{
    return !name.empty() && name.find_first_of("=\r\n", 0) == std::string::npos &&
           name.find('\0') == std::string::npos && name.front() != ';' && name.front() != '[' &&
           name.front() != ' ' && name.front() != '\t' && name.back() != ' ' && name.back() != '\t';
}

// An advisory lock on the store for one read-modify-write.
class StoreLock {
public:
    explicit StoreLock(const std::string& folder)
    {
        // The lock sits on a file of its own because settings.ini is replaced by a new file on
        // each save, and a lock on the old one would no longer keep others out. O_CLOEXEC stops a
        // started program from inheriting the descriptor and with it the lock.
        m_fd = ::open((folder + "/settings.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~StoreLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);  // releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace

std::string SettingsFolder()
{
    if (const char* dir = std::getenv("OSTREL_SETTINGS_DIR"); dir && *dir)
        return dir;
    return UserConfigFolder() + "/settings";
}

SettingsStore::SettingsStore(std::string folder) : m_folder(std::move(folder)) {}

// The folder comes first because the lock file lives in it. The lock is taken before the load and
// released only after Save has returned; otherwise a change saved by another program in between
// would be overwritten.
template <typename Change>
bool SettingsStore::Update(Change change)
{
    if (!MakeFolders(m_folder, 0700))
        return false;
    StoreLock lock(m_folder);
    if (!lock.Held())
        return false;
    IniFile ini;
    ini.Load(FilePath());
    // Going on after a failed read would save a file holding little more than this one change.
    if (ini.ReadFailed())
        return false;
    change(ini);
    return ini.Save();
}

bool SettingsStore::KeyExists(const std::string& key) const
{
    IniFile ini;
    ini.Load(FilePath());
    return ini.HasSection(key);
}

bool SettingsStore::CreateKey(const std::string& key)
{
    if (!ValidKey(key))
        return false;
    // This check without the lock spares a rewrite when the key is there. The lambda asks again
    // because another program may have made the key in the meantime.
    if (KeyExists(key))
        return true;
    return Update([&](IniFile& ini) {
        if (!ini.HasSection(key)) {
            // A key without values: set and drop a value so the section stays.
            ini.Set(key, "-", "");
            ini.DeleteKey(key, "-");
        }
    });
}

bool SettingsStore::DeleteKey(const std::string& key)
{
    return Update([&](IniFile& ini) { ini.DeleteSection(key); });
}

std::optional<std::string> SettingsStore::Raw(const std::string& key, const std::string& name) const
{
    IniFile ini;
    ini.Load(FilePath());
    const std::string* v = ini.Find(key, name);
    if (!v)
        return std::nullopt;
    return *v;
}

std::optional<std::string> SettingsStore::GetString(const std::string& key, const std::string& name) const
{
    auto raw = Raw(key, name);
    if (!raw || !raw->starts_with(kStringTag))
        return std::nullopt;
    // Skips the three characters of the tag. Only one outer pair of quotes is taken off, so quotes
    // inside need no escaping: sz:"a"b" gives a"b. Text without the pair is returned as it stands.
    std::string text = raw->substr(3);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

std::optional<std::uint32_t> SettingsStore::GetDword(const std::string& key, const std::string& name) const
{
    auto raw = Raw(key, name);
    if (!raw || !raw->starts_with(kDwordTag))
        return std::nullopt;
    // Skips the six characters of the tag. Eight hexadecimal digits are the most that fit 32 bits,
    // and all of them must parse: "f3" gives 243, while "0x10" stops at the x and is refused.
    const std::string digits = raw->substr(6);
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

bool SettingsStore::SetString(const std::string& key, const std::string& name, const std::string& value)
{
    // The explicit length 3 makes the NUL part of the searched set.
    if (!ValidKey(key) || !ValidName(name) || value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return false;
    return Update([&](IniFile& ini) { ini.Set(key, name, std::string(kStringTag) + "\"" + value + "\""); });
}

bool SettingsStore::SetDword(const std::string& key, const std::string& name, std::uint32_t value)
{
    if (!ValidKey(key) || !ValidName(name))
        return false;
    char text[16];
    // Padded to eight digits, the longest form GetDword accepts: 243 becomes 000000f3.
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return Update([&](IniFile& ini) { ini.Set(key, name, std::string(kDwordTag) + text); });
}

bool SettingsStore::DeleteValue(const std::string& key, const std::string& name)
{
    return Update([&](IniFile& ini) { ini.DeleteKey(key, name); });
}

}  // namespace plat
