#pragma once
// The per-user settings store: named string and 32-bit values under key
// paths such as "System\CurrentControlSet\Services\Debug_Print\Application\X",
// kept in place of a system registry.
//
// The store is one file, settings.ini, in the store's folder: a section per
// key path (matched without case, like key and value names), one line per
// value, in CP1251 like the program's other ini files:
//
//   [System\CurrentControlSet\Services\Debug_Print\Application\OSTREL]
//   flags=dword:000000f3
//   log_file=sz:"/home/user/trace.log"
//
// Every change reads the file anew, changes it and replaces it through a
// temporary file, under an advisory lock (settings.lock) so that programs
// sharing the store lose no change.

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

// The store's folder: $OSTREL_SETTINGS_DIR when set and not empty, else
// UserConfigFolder() + "/settings".
std::string SettingsFolder();

class SettingsStore {
public:
    explicit SettingsStore(std::string folder = SettingsFolder());

    const std::string& Folder() const { return m_folder; }
    std::string FilePath() const { return m_folder + "/settings.ini"; }

    bool KeyExists(const std::string& key) const;
    // Makes the key when it is missing (the folder too). False when the
    // store cannot be written or the key path is not a valid one.
    bool CreateKey(const std::string& key);
    bool DeleteKey(const std::string& key);

    // A value of the named kind; nullopt when the key or value is missing or
    // holds the other kind.
    std::optional<std::string> GetString(const std::string& key, const std::string& name) const;
    std::optional<std::uint32_t> GetDword(const std::string& key, const std::string& name) const;
    // Creates the key as needed. Strings holding CR, LF or NUL, names holding
    // '=' or line breaks and key paths holding ']' are refused (false).
    bool SetString(const std::string& key, const std::string& name, const std::string& value);
    bool SetDword(const std::string& key, const std::string& name, std::uint32_t value);
    bool DeleteValue(const std::string& key, const std::string& name);

private:
    std::optional<std::string> Raw(const std::string& key, const std::string& name) const;
    template <typename Change>
    bool Update(Change change);

    std::string m_folder;
};

}  // namespace plat
