/*
 * Checks reading and changing CP1251 ini files, both through calls that take a path and through
 * IniFile, which holds a parsed file in memory. The read tests compare single values, while the
 * write tests compare the whole file byte for byte. Later tests cover what must survive a failed
 * save, missing permissions and several threads writing at once. Tests that touch the disk each
 * make their own TempDir, so no file passes from one to another.
 */
#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <thread>

namespace {

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// The sample gathers the irregular forms a reader has to accept: blanks around the equals sign,
// both kinds of quotes, a repeated key, a section repeated in another case, and numbers with a
// tail or too many digits.
const std::string kSample =
    "; station settings\r\n"
    "[COMMON]\r\n"
    "ShowTisBar=1\r\n"
    "CycleTime = 25 \r\n"
    "Name=\"  quoted  \"\r\n"
    "Single='x'\r\n"
    "Dup=first\r\n"
    "Dup=second\r\n"
    "Neg=-42abc\r\n"
    "Text=abc\r\n"
    "Big=99999999999\r\n"
    "\r\n"
    "[common]\r\n"
    "Later=in duplicate section\r\n"
    "[TIS_TYPES]\n"          // LF-only lines read as well
    "3000=Kalvo\n";

// One lookup and its expected result. The size counts a terminator, as a C buffer would, so at
// most size - 1 bytes come back: "abc" with size 3 gives "ab".
struct ReadCase {
    const char* what;
    std::string section, key, def;
    int size;
    std::string expected;
};

TEST(Profile, ReadStringTable)
{
    TempDir dir;
    // The station section is converted first because names and values in the file are CP1251
    // bytes, while this source is UTF-8.
    WriteFile(dir / "Ostrel.ini", kSample + plat::Cp("[Станция]\r\nимя=Котельная №1\r\n"));
    const std::string path = dir / "Ostrel.ini";
    const ReadCase cases[] = {
        {"plain value", "COMMON", "ShowTisBar", "d", 64, "1"},
        {"blanks trimmed", "COMMON", "CycleTime", "d", 64, "25"},
        {"quotes removed, inner blanks kept", "COMMON", "Name", "d", 64, "  quoted  "},
        {"single quotes removed", "COMMON", "Single", "d", 64, "x"},
        {"section and key without case", "common", "SHOWTISBAR", "d", 64, "1"},
        {"Cyrillic section and key without case", plat::Cp("СТАНЦИЯ"), plat::Cp("ИМЯ"), "d", 64,
         plat::Cp("Котельная №1")},
        {"first duplicate key wins", "COMMON", "Dup", "d", 64, "first"},
        {"duplicate section searched next", "COMMON", "Later", "d", 64, "in duplicate section"},
        {"LF-only lines", "TIS_TYPES", "3000", "d", 64, "Kalvo"},
        {"missing key gives default", "COMMON", "Nope", "default", 64, "default"},
        {"missing section gives default", "NOPE", "ShowTisBar", "default", 64, "default"},
        {"cut to size-1", "COMMON", "Text", "d", 3, "ab"},
        {"size 1 gives empty", "COMMON", "Text", "d", 1, ""},
        {"size 0 gives empty", "COMMON", "Text", "d", 0, ""},
        {"default cut too", "COMMON", "Nope", "default", 4, "def"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::GetProfileString(c.section, c.key, c.def, c.size, path), c.expected) << c.what;
    // A missing file is no error: it reads like a missing key and gives the default.
    EXPECT_EQ(plat::GetProfileString("COMMON", "ShowTisBar", "none", 64, dir / "Missing.ini"), "none");
}

TEST(Profile, ReadIntTable)
{
    TempDir dir;
    WriteFile(dir / "a.ini", kSample);
    const std::string path = dir / "a.ini";
    EXPECT_EQ(plat::GetProfileInt("COMMON", "CycleTime", 10, path), 25);
    EXPECT_EQ(plat::GetProfileInt("COMMON", "Neg", 10, path), -42);
    // The default stands in only for a missing key or file. A key whose text is not a number gives
    // 0.
    EXPECT_EQ(plat::GetProfileInt("COMMON", "Text", 10, path), 0);
    // Too large a number stops at the 32-bit limit.
    EXPECT_EQ(plat::GetProfileInt("COMMON", "Big", 10, path), 2147483647);
    EXPECT_EQ(plat::GetProfileInt("COMMON", "Nope", 10, path), 10);
    EXPECT_EQ(plat::GetProfileInt("COMMON", "CycleTime", 10, dir / "none.ini"), 10);
}

TEST(Profile, FileNameMatchedWithoutCase)
{
    TempDir dir;
    WriteFile(dir / "Ostrel.ini", "[COMMON]\r\nA=1\r\n");
    // Only the case differs, and the spelling found on disk is returned.
    EXPECT_EQ(plat::ResolvePathNoCase(dir / "OSTREL.INI"), dir / "Ostrel.ini");
    EXPECT_EQ(plat::GetProfileString("COMMON", "A", "", 8, dir / "ostrel.INI"), "1");
    // A write through another spelling changes the existing file, not a new one.
    ASSERT_TRUE(plat::WriteProfileString("COMMON", "B", "2", dir / "OSTREL.ini"));
    EXPECT_EQ(ReadFile(dir / "Ostrel.ini"), "[COMMON]\r\nA=1\r\nB=2\r\n");
    // One entry in the folder proves that the write made no second file beside the first.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    // Cyrillic file names (UTF-8 on disk) fold as well.
    WriteFile(dir / "Отчёт.ini", "[S]\r\nk=v\r\n");
    EXPECT_EQ(plat::GetProfileString("S", "k", "", 8, dir / "ОТЧЁТ.INI"), "v");
}

// One change to a file: its bytes before, the call to make, and the bytes expected after. An empty
// optional stands for a file that does not exist, which differs from an empty file.
struct WriteCase {
    const char* what;
    std::optional<std::string> before;  // nullopt: no file
    std::function<bool(const std::string& path)> change;
    std::optional<std::string> after;   // nullopt: still no file
};

TEST(Profile, WriteTable)
{
    // Comments, odd spacing and a blank line are there to show that a change touches just its own
    // line. The key y keeps its blanks, quotes and trailing note whenever another key changes.
    const std::string base = "; head comment\r\n[A]\r\nx=1\r\n; about y\r\ny = \" two \" ; note\r\n\r\n[B]\r\nz=3\r\n";
    const WriteCase cases[] = {
        {"write creates file and section", std::nullopt,
         [](const std::string& p) { return plat::WriteProfileString("NEW", "k", "v", p); }, "[NEW]\r\nk=v\r\n"},
        {"new key after the last key, before the blank line", base,
         [](const std::string& p) { return plat::WriteProfileString("a", "w", "4", p); },
         "; head comment\r\n[A]\r\nx=1\r\n; about y\r\ny = \" two \" ; note\r\nw=4\r\n\r\n[B]\r\nz=3\r\n"},
        {"changed key keeps its place and spelling, other lines untouched", base,
         [](const std::string& p) { return plat::WriteProfileString("A", "X", "9", p); },
         "; head comment\r\n[A]\r\nx=9\r\n; about y\r\ny = \" two \" ; note\r\n\r\n[B]\r\nz=3\r\n"},
        {"new section appended", base,
         [](const std::string& p) { return plat::WriteProfileString("C", "q", "", p); }, base + "[C]\r\nq=\r\n"},
        {"delete key keeps the comments around it", base,
         [](const std::string& p) { return plat::DeleteProfileKey("A", "Y", p); },
         "; head comment\r\n[A]\r\nx=1\r\n; about y\r\n\r\n[B]\r\nz=3\r\n"},
        {"delete section", base, [](const std::string& p) { return plat::DeleteProfileSection("a", p); },
         "; head comment\r\n[B]\r\nz=3\r\n"},
        {"delete every duplicate of a key", std::string("[A]\nk=1\nk=2\n[a]\nk=3\nm=4\n"),
         [](const std::string& p) { return plat::DeleteProfileKey("A", "K", p); }, "[A]\r\n[a]\r\nm=4\r\n"},
        {"LF file rewritten with CR LF", std::string("[A]\nx=1\n"),
         [](const std::string& p) { return plat::WriteProfileString("A", "x", "2", p); }, "[A]\r\nx=2\r\n"},
        {"CP1251 bytes pass through", std::nullopt,
         [](const std::string& p) { return plat::WriteProfileString(plat::Cp("Ё"), plat::Cp("ключ"), "\xC0\xFF\x98", p); },
         plat::Cp("[Ё]\r\nключ=") + "\xC0\xFF\x98\r\n"},
        {"delete in a missing file creates nothing", std::nullopt,
         [](const std::string& p) { return plat::DeleteProfileKey("A", "x", p); }, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case keeps one case's file from becoming the next one's starting
        // point.
        TempDir dir;
        const std::string path = dir / "t.ini";
        if (c.before)
            WriteFile(path, *c.before);
        // Deleting from a missing file also reports success, since there is nothing left to
        // delete.
        EXPECT_TRUE(c.change(path)) << c.what;
        if (c.after)
            EXPECT_EQ(ReadFile(path), *c.after) << c.what;
        else
            EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
    }
}

TEST(Profile, WrittenValueReadsBack)
{
    TempDir dir;
    const std::string path = dir / "r.ini";
    ASSERT_TRUE(plat::WriteProfileString("S", "k", "  padded ", path));
    // Blanks around a bare value are lost by the time it is read. A caller that needs them must
    // put quotes around the value, as the next step does.
    EXPECT_EQ(plat::GetProfileString("S", "k", "", 64, path), "padded");
    ASSERT_TRUE(plat::WriteProfileString("S", "q", "\"  kept  \"", path));
    EXPECT_EQ(plat::GetProfileString("S", "q", "", 64, path), "  kept  ");
}

TEST(Profile, FailedWriteReportsAndLeavesNoTemporary)
{
    TempDir dir;
    // Missing folders are not created on the way to the file.
    EXPECT_FALSE(plat::WriteProfileString("A", "x", "2", dir / "no/such/folder/t.ini"));
    // The rename cannot replace a folder: the write fails and cleans up.
    std::filesystem::create_directory(dir / "t.ini");
    EXPECT_FALSE(plat::WriteFileAtomically(dir / "t.ini", "[A]\r\n"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "t.ini"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "temporary left behind";
}

// Plain checks (no test macros) so that they can also run in a child
// process that gave up root's rights. The first failing step, or 0.
int UnwritableOrUnreadableSteps(const std::string& sub)
{
    const std::string path = sub + "/t.ini";
    const std::string original = "[A]\r\nx=1\r\n";
    WriteFile(path, original);
    ::chmod(sub.c_str(), 0555);  // no temporary file can be made here
    // A save puts a new file in place of the old one, so it needs write permission on the folder.
    // The file's own mode would have allowed the change.
    if (plat::WriteProfileString("A", "x", "2", path))
        return 1;
    ::chmod(sub.c_str(), 0755);
    if (ReadFile(path) != original)
        return 2;
    // A file that exists but cannot be read is never replaced by a new one.
    ::chmod(path.c_str(), 0200);
    // The folder is writable again and the file can be written but not read, so a save could
    // succeed here. Treating the unreadable file as empty would lose x=1.
    if (plat::WriteProfileString("A", "y", "2", path))
        return 3;
    ::chmod(path.c_str(), 0644);
    if (ReadFile(path) != original)
        return 4;
    // The mode is back to 0644 and the folder to 0755, so the caller can remove both.
    return 0;
}

TEST(Profile, UnwritableOrUnreadableFileIsKept)
{
    TempDir dir;
    const std::string sub = dir / "ro";
    std::filesystem::create_directory(sub);
    // An ordinary user is already bound by permissions and can run the steps in this process.
    if (::geteuid() != 0) {
        EXPECT_EQ(UnwritableOrUnreadableSteps(sub), 0);
        return;
    }
    // Permissions do not bind root: run the steps as an ordinary user.
    ASSERT_EQ(::chown(dir.Path().c_str(), 65534, 65534), 0);
    // The user the child turns into must own the folder, or its chmod calls and file creation
    // would fail for the wrong reason.
    ASSERT_EQ(::chown(sub.c_str(), 65534, 65534), 0);
    // Giving up root cannot be undone, so a child does it, and the parent keeps the rights it
    // needs for later tests.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because after setuid the process may no longer change it. Exit
        // code 100 lies outside the step numbers and marks a failed switch. Leaving through _exit
        // keeps the child from running the parent's cleanup and the rest of the tests.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        ::_exit(UnwritableOrUnreadableSteps(sub));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failing step";
}

TEST(Profile, RewriteKeepsPermissions)
{
    TempDir dir;
    const std::string path = dir / "p.ini";
    WriteFile(path, "[A]\r\n");
    ::chmod(path.c_str(), 0640);
    // The saved file is a new one that takes the old one's place, so the mode has to be carried
    // over or it would fall back to a default.
    ASSERT_TRUE(plat::WriteProfileString("A", "x", "1", path));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(Profile, ConcurrentWritersLoseNothing)
{
    TempDir dir;
    const std::string path = dir / "c.ini";
    std::vector<std::thread> threads;
    // The thread number is captured by value: the loop changes t while the threads run, and a
    // shared one would mix up the key names.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i)
                plat::WriteProfileString("S", "k" + std::to_string(t) + "_" + std::to_string(i), "v", path);
        });
    for (auto& th : threads)
        th.join();
    plat::IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    // Each write reads the file, changes it and replaces it, so two unguarded writers would drop
    // each other's keys. Four threads with ten different keys each must leave 40 entries, and a
    // single section shows that none of them added a second [S].
    ASSERT_EQ(ini.Sections().size(), 1u);
    EXPECT_EQ(ini.Sections()[0].entries.size(), 40u);
}

}  // namespace

// One ini held in memory through a run of changes, as the station list uses
// it: lookups stay right after sections come and go.
TEST(Profile, LookupsFollowChangesInMemory)
{
    plat::IniFile ini;
    ini.Parse("[A]\r\nk=1\r\n[B]\r\nk=2\r\n[a]\r\nm=3\r\n[C]\r\nk=4\r\n");
    // The sections after B move up one place, so any stored positions of [a] and [C] have to
    // follow.
    ini.DeleteSection("b");
    EXPECT_EQ(ini.Get("C", "k", "-"), "4");
    EXPECT_EQ(ini.Get("A", "m", "-"), "3");  // duplicate section still searched after the shift
    EXPECT_FALSE(ini.HasSection("B"));
    ini.Set("b", "k", "5");                   // a new section at the end
    EXPECT_EQ(ini.Get("B", "K", "-"), "5");
    // Both [A] and its duplicate [a] go, so the key m is no longer found.
    ini.DeleteSection("A");
    EXPECT_EQ(ini.Get("a", "m", "-"), "-");
    EXPECT_EQ(ini.Get("C", "k", "-"), "4");
    // The new key joins [C], which now comes first, and not the section at the end of the file.
    ini.Set("C", "n", "6");
    // The order is that of the file, with the added section last and spelled as Set received it.
    EXPECT_EQ(ini.Text(), "[C]\r\nk=4\r\nn=6\r\n[b]\r\nk=5\r\n");
}
