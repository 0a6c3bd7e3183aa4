#pragma once
// Private-profile (ini) files in the manner the program's ini callers expect:
// sections "[NAME]" and "key=value" lines, sections and keys matched without
// regard to case, values as CP1251 bytes, files and sections created on
// write. A file name is looked up without regard to case inside its folder
// ("ostrel.INI" finds "Ostrel.ini"). Every rewrite goes to a temporary file in
// the same folder, which is then renamed over the old one.

#include <string>
#include <vector>

namespace plat {

// An ini file held in memory: load, read, change, save as a whole.
class IniFile {
public:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    // Reads `path` (resolved without case in its folder). A missing file
    // gives an empty ini and returns false; the path is kept for Save.
    bool Load(const std::string& path);
    // Writes the whole file through a temporary file and a rename. False
    // (and the old file untouched) when anything fails.
    bool Save() const;
    bool SaveAs(const std::string& path) const;

    const std::string& Path() const { return m_path; }

    // Value of `key` in `section`; nullptr when missing.
    const std::string* Find(const std::string& section, const std::string& key) const;
    std::string Get(const std::string& section, const std::string& key, const std::string& def) const;
    // Creates the section and the key as needed.
    void Set(const std::string& section, const std::string& key, const std::string& value);
    void DeleteKey(const std::string& section, const std::string& key);
    void DeleteSection(const std::string& section);
    bool HasSection(const std::string& section) const;

    const std::vector<Section>& Sections() const { return m_sections; }

private:
    Section* FindSection(const std::string& name);
    const Section* FindSection(const std::string& name) const;

    std::string m_path;
    std::vector<Section> m_sections;
};

// The private-profile calls, each opening the file anew.
//
// The value of `key` in `section`, or `def` when the file, section or key is
// missing; cut to at most size-1 bytes (size counts the terminating zero of
// the original calls; size 0 gives an empty text). Surrounding blanks of the
// value are removed, and one pair of enclosing double quotes.
std::string GetProfileString(const std::string& section, const std::string& key, const std::string& def,
                             int size, const std::string& path);
// The leading decimal number of the value (a '-' sign allowed), 0 when the
// value does not start with one, `def` when the key is missing.
int GetProfileInt(const std::string& section, const std::string& key, int def, const std::string& path);
// Writes the value, creating file and section as needed. False when the file
// cannot be written.
bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                        const std::string& path);
bool DeleteProfileKey(const std::string& section, const std::string& key, const std::string& path);
bool DeleteProfileSection(const std::string& section, const std::string& path);

// `path` with its file name replaced by the name of an existing file in the
// same folder that matches it without case; `path` itself when none does.
std::string ResolvePathNoCase(const std::string& path);

// Writes `bytes` to `path` through a temporary file in the same folder and a
// rename. False (old file untouched, temporary removed) on any failure.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace plat
