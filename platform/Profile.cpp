/*
 * Keeps an ini file in memory as sections, entries and notes that still hold their original lines,
 * so that a rewrite changes only what was set or deleted. Load resolves the name without case and
 * hands the text to Parse; Text puts the lines back together and Save passes them to
 * WriteFileAtomically, which replaces the file by a rename. Lookups go through m_index, which
 * holds positions in m_sections and must be brought up to date whenever sections are added or
 * removed. The profile functions at the end load the file anew on each call, and the writing ones
 * share one lock from load to save.
 */
#include "platform/Profile.h"

#include "platform/CodePage.h"
#include "platform/NumberText.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>
#include <fstream>
#include <mutex>
#include <sstream>

namespace plat {

namespace {

// Read-modify-write calls of this process on ini files go one at a time, so
// two threads writing different keys of one file lose neither change.
std::mutex g_profileWriteLock;

// Cuts spaces and tabs, no other white space. The result is a view into the caller's text and must
// not outlive it.
std::string_view Trim(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Removes one matching pair only: '"a"' gives a, while a lone quote or a pair of different quotes
// stays. The size test keeps a single quote character from counting as both ends.
std::string_view Unquote(std::string_view s)
{
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

// "a.ini" gives ".", "/a.ini" gives "/" and "/x/a.ini" gives "/x", so the result can be opened as
// a folder in each case.
std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A write may take only part of the bytes, so the loop goes on from `done`; a call interrupted by
// a signal is repeated. After false the file may hold part of the data.
bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Creates a new, empty temporary file beside `path`; -1 on failure.
int CreateTemporaryBeside(const std::string& path, std::string& tempPath)
{
    // Shared by all threads, so two saves of one file at the same time get different temporary
    // names.
    static std::atomic<unsigned> counter{0};
    const std::string folder = FolderOf(path);
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()),
                      counter.fetch_add(1, std::memory_order_relaxed));
        tempPath = folder + "/." + name + suffix;
        // 0666 less the umask, as for any new file of the user.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try with the next counter value; any other
        // error would come back, so it ends the loop at once.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The process id in the name of a temporary of `name` (".<name>.<pid>.<n>.tmp"),
// or 0 when `entry` is no such name.
long TemporaryOwner(const std::string& entry, const std::string& name)
{
    const std::string head = "." + name + ".";
    const std::string tail = ".tmp";
    // The strict size test leaves at least one character between head and tail. For the name
    // "a.ini", the entry ".a.ini.1234.7.tmp" leaves "1234.7" and yields 1234.
    if (entry.size() <= head.size() + tail.size() || entry.compare(0, head.size(), head) != 0 ||
        entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0)
        return 0;
    const std::string middle = entry.substr(head.size(), entry.size() - head.size() - tail.size());
    const auto dot = middle.find('.');
    // Both number parts must be non-empty here, because the digits test below would accept an
    // empty text. The process id may have ten digits at most.
    if (dot == std::string::npos || dot == 0 || dot > 10 || dot + 1 == middle.size())
        return 0;
    const auto digits = [](std::string_view t) {
        return t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(std::string_view(middle).substr(0, dot)) || !digits(std::string_view(middle).substr(dot + 1)))
        return 0;
    return std::strtol(middle.c_str(), nullptr, 10);
}

// Removes the temporaries of `name` in `folder` that saves killed before
// their rename left behind: regular files whose process no longer exists.
// Nothing else is touched.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const long self = static_cast<long>(::getpid());
    // Names are gathered first and removed after closedir, so the folder does not change while it
    // is being read.
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        const long owner = TemporaryOwner(e->d_name, name);
        // Files of this process are skipped because another thread may be writing one now. An id
        // beyond pid_t would turn into a different one in the cast below.
        if (owner <= 0 || owner == self || owner > std::numeric_limits<pid_t>::max())
            continue;
        // Signal 0 sends nothing and only tests whether the process exists; ESRCH is the one
        // answer that proves it is gone.
        if (::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH)
            continue;  // the process runs (perhaps saving right now) or is not ours to judge
        stale.push_back(e->d_name);
    }
    ::closedir(dir);
    for (const auto& entry : stale) {
        const std::string full = folder + "/" + entry;
        struct stat st;
        // lstat does not follow links, so a symbolic link with a fitting name is not a regular
        // file here and stays.
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(full.c_str());
    }
}

}  // namespace

// An exact match wins before any search, and only the last part of the path is matched without
// case: "cfg/ostrel.INI" can become "cfg/Ostrel.ini", but "CFG" is not looked up as "cfg".
std::string ResolvePathNoCase(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return path;
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return path;
    DIR* dir = ::opendir(FolderOf(path).c_str());
    if (!dir)
        return path;
    // Several names may match (a folder copied from elsewhere); take the
    // first in byte order so the choice does not depend on the directory.
    std::string best;
    while (const dirent* e = ::readdir(dir)) {
        const std::string candidate = e->d_name;
        if (Utf8EqualNoCase(candidate, name) && (best.empty() || candidate < best))
            best = candidate;
    }
    ::closedir(dir);
    if (best.empty())
        return path;
    return slash == std::string::npos ? best : path.substr(0, slash + 1) + best;
}

// The order matters: the data is written, given its permissions, synced and closed under the
// temporary name, and only then renamed. Until the rename, readers of `path` see the old file.
bool WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    {
        const auto slash = path.rfind('/');
        RemoveStaleTemporaries(FolderOf(path), slash == std::string::npos ? path : path.substr(slash + 1));
    }
    std::string tempPath;
    const int fd = CreateTemporaryBeside(path, tempPath);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes);
    struct stat old;
    // Set through the descriptor before the rename, so the file never appears under its final name
    // with other permission bits. When there is no old file, the mode from creation stays.
    if (ok && ::stat(path.c_str(), &old) == 0)
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    if (ok)
        ok = ::fsync(fd) == 0;
    // Closing happens whatever failed before, so the descriptor is not leaked, and an error
    // reported only at close also stops the rename.
    if (::close(fd) != 0)
        ok = false;
    if (ok)
        ok = ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }
    // Make the rename itself durable; a failure here does not undo it.
    const int dirFd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// ---------------------------------------------------------------- IniFile

bool IniFile::Load(const std::string& path)
{
    // The resolved name is kept, so Save writes back to the file that was found and not to a
    // second one with other capitals.
    m_path = ResolvePathNoCase(path);
    m_preamble.clear();
    m_sections.clear();
    m_index.clear();
    m_readFailed = false;
    std::ifstream in(m_path, std::ios::binary);
    if (!in) {
        struct stat st;
        // Tells a missing file from one that exists but does not open; only the second blocks a
        // later Save.
        m_readFailed = ::stat(m_path.c_str(), &st) == 0;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        m_readFailed = true;
        return false;
    }
    Parse(text.str());
    return true;
}

// Sorts each line into the preamble, a section header, an entry or a note, and replaces the former
// contents. The path and the read-failed mark stay as they are.
void IniFile::Parse(const std::string& text)
{
    m_preamble.clear();
    m_sections.clear();
    std::size_t start = 0;
    // A final line break adds no empty line, since `start` then equals the size; a last line
    // without a break is taken up to the end of the text.
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();

        const std::string_view t = Trim(line);
        if (!t.empty() && t.front() == '[') {
            const auto close = t.find(']');
            // Without a closing bracket the rest of the line is the name: "[COM" gives "COM". Text
            // after the bracket survives only in the header line.
            const auto name = t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
            m_sections.push_back(Section{std::string(Trim(name)), {}, line});
            continue;
        }
        if (m_sections.empty()) {
            m_preamble.push_back(line);
            continue;
        }
        Section& sec = m_sections.back();
        const auto eq = t.find('=');
        const std::string_view key = eq == std::string_view::npos ? std::string_view{} : Trim(t.substr(0, eq));
        // A line without '=' or with nothing before it, such as "=5", is kept as a note. The
        // current entry count records its place among the entries.
        if (t.empty() || t.front() == ';' || key.empty()) {
            sec.notes.push_back(Note{sec.entries.size(), line});
            continue;
        }
        // The first '=' separates, so "a=b=c" has the key "a" and the value "b=c".
        sec.entries.push_back(Entry{std::string(key), std::string(Unquote(Trim(t.substr(eq + 1)))), line});
    }
    RebuildIndex();
}

// Erasing a section shifts the positions after it, so the index must be rebuilt then. Going in
// file order keeps each list ascending, which "first occurrence wins" rests on.
void IniFile::RebuildIndex()
{
    m_index.clear();
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        m_index[Cp1251ToUpper(m_sections[i].name)].push_back(i);
}

const std::vector<std::size_t>* IniFile::SectionsNamed(const std::string& name) const
{
    const auto it = m_index.find(Cp1251ToUpper(name));
    return it == m_index.end() ? nullptr : &it->second;
}

std::string IniFile::Text() const
{
    std::string out;
    const auto put = [&out](const std::string& line) {
        out += line;
        out += "\r\n";
    };
    for (const auto& line : m_preamble)
        put(line);
    for (const auto& sec : m_sections) {
        put(sec.header.empty() ? "[" + sec.name + "]" : sec.header);
        std::size_t note = 0;
        // Runs one step past the last entry so that notes behind it are written too. With two
        // entries, a note with `before` 2 comes out in the round where i is 2. This needs the
        // notes in ascending order of `before`.
        for (std::size_t i = 0; i <= sec.entries.size(); ++i) {
            while (note < sec.notes.size() && sec.notes[note].before <= i)
                put(sec.notes[note++].text);
            if (i < sec.entries.size()) {
                const Entry& e = sec.entries[i];
                put(e.line.empty() ? e.key + "=" + e.value : e.line);
            }
        }
    }
    return out;
}

// Without the first test, a file that could not be read would be replaced by the empty contents
// Load left.
bool IniFile::Save() const
{
    if (m_readFailed || m_path.empty())
        return false;
    return WriteFileAtomically(m_path, Text());
}

// Leaves m_path alone, so a later Save still goes to the loaded file.
bool IniFile::SaveAs(const std::string& path) const { return WriteFileAtomically(ResolvePathNoCase(path), Text()); }

// The first section of that name. The pointer goes stale as soon as a section is added or erased.
IniFile::Section* IniFile::FindSection(const std::string& name)
{
    const auto* named = SectionsNamed(name);
    return named ? &m_sections[named->front()] : nullptr;
}

const IniFile::Section* IniFile::FindSection(const std::string& name) const
{
    return const_cast<IniFile*>(this)->FindSection(name);
}

bool IniFile::HasSection(const std::string& section) const { return FindSection(section) != nullptr; }

// Searches all sections of the same name in file order, so a key missing from the first is still
// found in the second. The pointer holds only until the ini is changed.
const std::string* IniFile::Find(const std::string& section, const std::string& key) const
{
    const auto* named = SectionsNamed(section);
    if (!named)
        return nullptr;
    for (const std::size_t i : *named)
        for (const auto& e : m_sections[i].entries)
            if (Cp1251EqualNoCase(e.key, key))
                return &e.value;
    return nullptr;
}

// A key present with an empty value gives the empty text, not `def`.
std::string IniFile::Get(const std::string& section, const std::string& key, const std::string& def) const
{
    const std::string* v = Find(section, key);
    return v ? *v : def;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value)
{
    // Same search order as Find, so the entry changed is the one a later Find returns.
    if (const auto* named = SectionsNamed(section)) {
        for (const std::size_t i : *named) {
            for (auto& e : m_sections[i].entries) {
                if (Cp1251EqualNoCase(e.key, key)) {
                    e.value = value;
                    // Dropping the original line makes Text write key=value anew, with the key
                    // spelled as in the file.
                    e.line.clear();
                    return;
                }
            }
        }
    }
    Section* sec = FindSection(section);
    if (!sec) {
        m_sections.push_back(Section{section, {}});
        // The new section is last and moves no other position, so the index is extended instead of
        // rebuilt.
        m_index[Cp1251ToUpper(section)].push_back(m_sections.size() - 1);
        sec = &m_sections.back();
    }
    // A new key goes after the last key, ahead of the notes that trail the
    // section (usually the blank line before the next section).
    const std::size_t at = sec->entries.size();
    sec->entries.push_back(Entry{key, value});
    // With two entries and a blank line at `before` 2, the new entry gets index 2 and the blank
    // line moves to 3.
    for (auto& note : sec->notes)
        if (note.before == at)
            ++note.before;
}

void IniFile::DeleteKey(const std::string& section, const std::string& key)
{
    const auto* named = SectionsNamed(section);
    if (!named)
        return;
    for (const std::size_t s : *named) {
        Section& sec = m_sections[s];
        // Goes backwards so that an erase does not shift entries still to be looked at.
        for (std::size_t i = sec.entries.size(); i-- > 0;) {
            if (!Cp1251EqualNoCase(sec.entries[i].key, key))
                continue;
            sec.entries.erase(sec.entries.begin() + static_cast<std::ptrdiff_t>(i));
            // Notes behind the erased entry move down with their neighbours: with a and b, a note
            // between them at 1 goes to 0 when a is deleted.
            for (auto& note : sec.notes)
                if (note.before > i)
                    --note.before;
        }
    }
}

void IniFile::DeleteSection(const std::string& section)
{
    if (!SectionsNamed(section))
        return;
    std::erase_if(m_sections, [&](const Section& sec) { return Cp1251EqualNoCase(sec.name, section); });
    RebuildIndex();
}

// ------------------------------------------------------ profile functions

std::string GetProfileString(const std::string& section, const std::string& key, const std::string& def,
                             int size, const std::string& path)
{
    if (size <= 0)
        return {};
    IniFile ini;
    ini.Load(path);
    std::string value = ini.Get(section, key, def);
    // The cut applies to `def` as well: with size 5, "abcdef" becomes "abcd".
    if (value.size() > static_cast<std::size_t>(size - 1))
        value.resize(static_cast<std::size_t>(size - 1));
    return value;
}

int GetProfileInt(const std::string& section, const std::string& key, int def, const std::string& path)
{
    IniFile ini;
    ini.Load(path);
    const std::string* value = ini.Find(section, key);
    if (!value)
        return def;
    // "12abc" gives 12, and a key that is there with an empty value gives 0, not `def`. Blanks
    // inside quotes survive Unquote, so a quoted " 5" reads as 0.
    return LeadingIntMinusOnly(*value);
}

namespace {
// Loads, changes and saves one file. `createMissing` false: a missing file
// stays missing (there is nothing to delete in it).
template <typename Change>
bool UpdateProfile(const std::string& path, bool createMissing, Change change)
{
    // Held from load to save, since a change made by another thread in between would be
    // overwritten. It does not hold back other processes.
    std::lock_guard<std::mutex> lock(g_profileWriteLock);
    IniFile ini;
    const bool loaded = ini.Load(path);
    if (ini.ReadFailed())
        return false;
    // Reported as success, because what was to be deleted is already absent.
    if (!loaded && !createMissing)
        return true;
    change(ini);
    return ini.Save();
}
}  // namespace

bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                        const std::string& path)
{
    return UpdateProfile(path, true, [&](IniFile& ini) { ini.Set(section, key, value); });
}

bool DeleteProfileKey(const std::string& section, const std::string& key, const std::string& path)
{
    // The file is rewritten and the result is that of the save, even if the key was not in it.
    return UpdateProfile(path, false, [&](IniFile& ini) { ini.DeleteKey(section, key); });
}

bool DeleteProfileSection(const std::string& section, const std::string& path)
{
    return UpdateProfile(path, false, [&](IniFile& ini) { ini.DeleteSection(section); });
}

}  // namespace plat
