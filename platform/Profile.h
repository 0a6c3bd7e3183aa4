#pragma once
// Private-profile (ini) files in the manner the program's ini callers expect:
// sections "[NAME]" and "key=value" lines, sections and keys matched without
// regard to case, values as CP1251 bytes, files and sections created on
// write. A file name is looked up without regard to case inside its folder
// ("ostrel.INI" finds "Ostrel.ini"). Every rewrite goes to a temporary file in
// the same folder, which is then renamed over the old one. Sections and keys
// compare without regard to the case of Latin and Cyrillic (CP1251) letters.
// Comment (';') and unknown lines are kept on rewrite; written lines end in
// CR LF, and both LF and CR LF are read.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat {

// An ini file held in memory: load, read, change, save as a whole.
class IniFile {
public:
    struct Entry {
        std::string key;
        std::string value;  // without surrounding blanks and enclosing quotes
        // The line as it stood in the file; written back unchanged until the
        // value is set again (empty for a new or changed key).
        std::string line{};
    };
    // A line of a section that is not a key (comment, blank or unknown
    // line), kept on rewrite before the entry with index `before` (equal
    // to the number of entries: after the last one).
    struct Note {
        std::size_t before;
        std::string text;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        std::string header{};  // the "[NAME]" line as read; empty: written as "[name]"
        std::vector<Note> notes{};
    };

    // Reads `path` (resolved without case in its folder). A missing file
    // gives an empty ini and returns false; the path is kept for Save. A
    // file that exists but cannot be read also returns false and marks the
    // ini unreadable (ReadFailed), so that Save refuses to replace it.
    bool Load(const std::string& path);
    bool ReadFailed() const { return m_readFailed; }
    // Writes the whole file through a temporary file and a rename, lines
    // ending in CR LF. False (and the old file untouched) when anything
    // fails or when the file could not be read by Load.
    bool Save() const;
    bool SaveAs(const std::string& path) const;

    const std::string& Path() const { return m_path; }

    // Parses ini text (lines ending in LF or CR LF) and gives it back.
    void Parse(const std::string& text);
    std::string Text() const;

    // Value of `key` in `section`; nullptr when missing. When a section or a
    // key appears more than once, the first occurrence wins.
    const std::string* Find(const std::string& section, const std::string& key) const;
    std::string Get(const std::string& section, const std::string& key, const std::string& def) const;
    // Changes the first occurrence of the key, else adds it at the end of
    // the section's keys; creates the section as needed.
    void Set(const std::string& section, const std::string& key, const std::string& value);
    // Remove every occurrence, so that the key or section then reads as missing.
    void DeleteKey(const std::string& section, const std::string& key);
    void DeleteSection(const std::string& section);
    bool HasSection(const std::string& section) const;

    const std::vector<Section>& Sections() const { return m_sections; }

private:
    Section* FindSection(const std::string& name);
    const Section* FindSection(const std::string& name) const;
    // The indices of the sections named `name` (any case), in file order;
    // nullptr when there is none.
    const std::vector<std::size_t>* SectionsNamed(const std::string& name) const;
    void RebuildIndex();

    std::string m_path;
    std::vector<std::string> m_preamble;  // lines before the first section
    std::vector<Section> m_sections;
    // Upper-cased section name -> indices into m_sections, so that a lookup
    // does not compare every section name of a large file.
    std::unordered_map<std::string, std::vector<std::size_t>> m_index;
    bool m_readFailed = false;
};

// The private-profile calls, each opening the file anew.
//
// The value of `key` in `section`, or `def` when the file, section or key is
// missing; cut to at most size-1 bytes (size counts the terminating zero of
// the original calls; size 0 gives an empty text). Surrounding blanks of the
// value are removed, and one pair of enclosing double (or single) quotes.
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
// rename. The data reaches the disk (fsync) before the rename; a replaced
// file keeps its permission bits, a new one gets 0666 less the umask.
// False (old file untouched, temporary removed) on any failure.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace plat
