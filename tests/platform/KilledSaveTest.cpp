// Saves killed before their rename: the file is the old one or the new one,
// never half of either, and the next save in the folder removes the
// temporaries the killed process left behind, and nothing else.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Profile.h"
#include "tests/platform/TempDir.h"

namespace {

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

std::string TempName(const std::string& name, long pid, int n)
{
    return "." + name + "." + std::to_string(pid) + "." + std::to_string(n) + ".tmp";
}

// A pid that belonged to a process of ours that has ended.
long EndedPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(KilledSave, FileIsWholeAndTheNextSaveRemovesTheLeftovers)
{
    testutil::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string target = dir / "report.tis";
    const std::string oldBytes(4 << 20, 'o');
    const std::string newBytes(5 << 20, 'n');
    ASSERT_TRUE(plat::WriteFileAtomically(target, oldBytes));

    // Kill a process that saves over and over until one kill lands between
    // the creation of its temporary and the rename.
    long killed = 0;
    for (int round = 0; round < 50 && !killed; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;)
                plat::WriteFileAtomically(target, newBytes);
        }
        const std::string prefix = ".report.tis." + std::to_string(child) + ".";
        for (bool seen = false; !seen;) {
            for (const auto& name : Names(dir.Path()))
                seen = seen || name.rfind(prefix, 0) == 0;
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        for (const auto& name : Names(dir.Path()))
            if (name.rfind(prefix, 0) == 0)
                killed = child;
        const std::string now = testutil::ReadFile(target);
        ASSERT_TRUE(now == oldBytes || now == newBytes) << "a half-written file of " << now.size() << " bytes";
    }
    ASSERT_NE(killed, 0) << "no kill landed inside a save";

    // Besides the leftover: a temporary of a running process, one of this
    // process (another thread may be saving), one of another file, names that
    // only look alike, and a link; all of them stay.
    const long ended = EndedPid();
    const std::set<std::string> kept = {
        "report.tis",
        "other.tis",
        TempName("report.tis", static_cast<long>(::getppid()), 1),
        TempName("report.tis", static_cast<long>(::getpid()), 999),
        TempName("other.tis", ended, 0),
        ".report.tis." + std::to_string(ended) + ".x.tmp",
        "report.tis." + std::to_string(ended) + ".0.tmp",
        ".report.tis." + std::to_string(ended) + ".0.tmp.bak",
        TempName("report.tis", ended, 5) + "-link",
    };
    for (const auto& name : kept)
        if (name != "report.tis" && name.find("-link") == std::string::npos)
            testutil::WriteFile(dir / name, "keep");
    ASSERT_EQ(::symlink("other.tis", (dir / TempName("report.tis", ended, 7)).c_str()), 0);
    testutil::WriteFile(dir / (TempName("report.tis", ended, 5) + "-link"), "keep");
    testutil::WriteFile(dir / TempName("report.tis", ended, 3), "stale");

    ASSERT_TRUE(plat::WriteFileAtomically(target, "fresh"));
    std::set<std::string> expected = kept;
    expected.insert(TempName("report.tis", ended, 7));  // a link is not a temporary of ours
    EXPECT_EQ(Names(dir.Path()), expected);
    EXPECT_EQ(testutil::ReadFile(target), "fresh");
    EXPECT_EQ(testutil::ReadFile(dir / TempName("report.tis", static_cast<long>(::getppid()), 1)), "keep");
}

}  // namespace
