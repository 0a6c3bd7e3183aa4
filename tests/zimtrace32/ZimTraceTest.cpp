// Each scenario runs in a child process that loads the built library, so
// its start-up and end lines are really produced.

#include "platform/SettingsStore.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace {

using testutil::ReadFile;
using testutil::TempDir;

const std::string kLibrary = std::string(OSTREL_BIN_DIR) + "/libzimtrace32.so";
// The program's name in capitals is appended to this, so each host program has its own flags and
// log file.
const std::string kKeyBase = "System\\CurrentControlSet\\Services\\Debug_Print\\Application\\";
// This and kDate are pieces of regular expressions; they belong in a pattern, not in an exact
// comparison.
const std::string kTime = R"(\d\d:\d\d:\d\d\.\d{3})";
const std::string kDate = R"(\d\d\.\d\d\.\d{4})";

// exitCode stays -1 when the child could not be started or was ended by a signal, so a check for 0
// catches a crash as well.
struct ChildRun {
    int exitCode = -1;
    std::map<std::string, std::string> out;  // "name=value" lines of the child
    std::string err;
};

// Each test gets a fresh folder that holds the settings, the log and the child's output. The order
// matters: settings are written first, since the library reads them as the child starts, and the
// log is read only after RunChild has waited for the child, when the end line is in it.
class ZimTrace : public ::testing::Test {
protected:
    std::string SettingsDir() const { return m_dir / "settings"; }
    std::string LogPath() const { return m_dir / "trace.log"; }

    // Settings of the host program `program` (its name in capitals in the key).
    void Settings(std::uint32_t flags, const std::string& logFile, const std::string& program = "ZIMTRACE_CHILD")
    {
        plat::SettingsStore store(SettingsDir());
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(store.SetDword(kKeyBase + program, "flags", flags));
        ASSERT_TRUE(store.SetString(kKeyBase + program, "log_file", logFile));
    }

    // Starts the host program with the library's path and the commands as arguments, waits for it
    // to end and collects what it printed. The settings folder is handed over in the environment;
    // an empty `settingsDir` means the test's own one.
    ChildRun RunChild(const std::vector<std::string>& commands, const std::string& exe = ZIMTRACE_CHILD,
                 const std::string& settingsDir = "")
    {
        // The output goes to files, so the child can print any amount while the parent just waits.
        // Each run replaces the files of the run before it.
        const std::string outPath = m_dir / "child.out", errPath = m_dir / "child.err";
        std::vector<std::string> args = {exe, kLibrary};
        args.insert(args.end(), commands.begin(), commands.end());
        const std::string settings = settingsDir.empty() ? SettingsDir() : settingsDir;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("OSTREL_SETTINGS_DIR", settings.c_str(), 1);
            // From the fork on, environment and descriptors are changed in the child alone; the
            // test process keeps its own.
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(err, 2);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            // execv() needs the null pointer as the end of the list and returns only on failure.
            // _exit() then ends the child with 127 without running the test program's exit
            // handlers or flushing its copied buffers.
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ChildRun run;
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
        std::istringstream out(ReadFile(outPath));
        for (std::string line; std::getline(out, line);) {
            const auto eq = line.find('=');
            // The first value of a name is kept. A test that expects the same name twice has to
            // read child.out itself.
            if (eq != std::string::npos && !run.out.count(line.substr(0, eq)))
                run.out[line.substr(0, eq)] = line.substr(eq + 1);
        }
        run.err = ReadFile(errPath);
        return run;
    }

    // The log's lines: every line starts with CR LF.
    static std::vector<std::string> Lines(const std::string& text)
    {
        // CR LF stands before a line, not after it: "\r\na\r\nb" gives "a" and "b", and a lone
        // "\r\n" gives one empty line. For a log that starts otherwise the marker and the text are
        // returned, so the failed comparison shows what was there.
        std::vector<std::string> lines;
        if (text.rfind("\r\n", 0) != 0)
            return {"<log does not start with CR LF>", text};
        std::size_t pos = 2;
        for (;;) {
            const auto next = text.find("\r\n", pos);
            lines.push_back(text.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
            if (next == std::string::npos)
                return lines;
            pos = next + 2;
        }
    }

    // The lines after the seven header lines, without the final end line.
    static std::vector<std::string> Body(const std::vector<std::string>& lines)
    {
        // Eight is the least a log with a header can have: seven header lines and the end line.
        // The body is then empty.
        if (lines.size() < 8)
            return {"<too few lines>"};
        return {lines.begin() + 7, lines.end() - 1};
    }

    TempDir m_dir;
};

TEST_F(ZimTrace, OnlyTheSixFunctionsAreExported)
{
    // nm lists the dynamic symbols the library defines, one per line with the name last, so the
    // text after the last space is the name.
    FILE* nm = ::popen(("nm -D --defined-only " + kLibrary).c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        std::string s = line;
        s.erase(s.find_last_not_of("\r\n") + 1);
        names.insert(s.substr(s.rfind(' ') + 1));
    }
    // A failing nm is reported here as such and does not show up as an empty list of names.
    ASSERT_EQ(::pclose(nm), 0);
    // The sets must be equal, so an additional export fails the test just as a missing one does.
    EXPECT_EQ(names, (std::set<std::string>{"__ZIM_VPRINTF", "__GET_FLAGS", "__SET_FLAGS", "__LEVEL_UPWARD",
                                            "__LEVEL_DOWNWARD", "__SET_LOG_FILE"}));
}

TEST_F(ZimTrace, HeaderBlockAndEndLine)
{
    // This flag word asks for no line fields, yet the end line checked below carries the time, the
    // program and the thread: its form does not follow the flags.
    Settings(0x0001, LogPath());
    const ChildRun run = RunChild({"tid"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The "tid" command reports the process ID too, so both can be compared with the header.
    const std::string pid = run.out.at("pid"), tid = run.out.at("tid");
    const auto lines = Lines(ReadFile(LogPath()));
    ASSERT_EQ(lines.size(), 8u) << ReadFile(LogPath());
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "/" + std::string(69, '*'));
    EXPECT_EQ(lines[2], "* Process \"" + std::string(ZIMTRACE_CHILD) + "\"");
    EXPECT_EQ(lines[3], "* ID: " + pid + ", Main thread ID: " + tid);
    // The pattern ends in a space because the start line does; without it regex_match, which must
    // cover the whole line, would fail.
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(\* is starting at (Sun|Mon|Tue|Wed|Thu|Fri|Sat) )" + kDate +
                                                      R"( \d\d:\d\d:\d\d )")))
        << lines[4];
    EXPECT_EQ(lines[5], lines[1]);
    EXPECT_EQ(lines[6], "");
    EXPECT_TRUE(std::regex_match(lines[7], std::regex(kTime + " zimtrace_child \\[TH:" + tid + "\\]: Detach process " +
                                                      pid + ", MTh ID " + tid)))
        << lines[7];
}

TEST_F(ZimTrace, LineFieldsFollowTheFlagWord)
{
    // Taken together the rows show what each bit adds: 0x10 the program, 0x20 the thread, 0x40 the
    // time, 0x80 the date, and 0x1000, 0x2000 or both a severity word. So 0x00E1 gives time, date
    // and thread in that order. The colon appears as soon as one of these bits is set, even if its
    // field is left out, as with 0x0081.
    const struct {
        std::uint32_t flags;
        std::string expected;  // exact, or a pattern when `pattern`; $T stands for the thread field
        bool pattern = false;
    } cases[] = {
        {0x0001, "hello"},
        {0x0011, "zimtrace_child: hello"},
        {0x0021, "$T: hello"},
        {0x0031, "zimtrace_child $T: hello"},
        {0x0081, ": hello"},  // the date needs the time
        {0x0091, "zimtrace_child: hello"},
        {0x1001, "TRACE: hello"},
        {0x2011, "WARNG: zimtrace_child: hello"},
        {0x3021, "ERROR: $T: hello"},
        {0xC001, "hello"},  // bits without meaning
        {0x0041, kTime + ": hello", true},
        {0x0051, kTime + " zimtrace_child: hello", true},
        {0x00C1, kTime + " " + kDate + ": hello", true},
        {0x00E1, kTime + " " + kDate + " $T: hello", true},
        {0x00F3, kTime + " " + kDate + " zimtrace_child $T: hello", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        // The library appends to an existing log, so without this the body would also hold the
        // lines of the earlier cases.
        std::filesystem::remove(LogPath());
        Settings(c.flags, LogPath());
        const ChildRun run = RunChild({"tid", "msg=0:hello"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The call returns the length of the message alone, five for "hello", however many fields
        // stand before it.
        EXPECT_EQ(run.out.at("n"), "5");
        std::string expected = c.expected;
        // The thread ID is known only after the run, so it is put in here. The square brackets
        // need escaping only where the text is used as a pattern.
        const std::string thread = c.pattern ? "\\[TH:" + run.out.at("tid") + "\\]" : "[TH:" + run.out.at("tid") + "]";
        if (auto at = expected.find("$T"); at != std::string::npos)
            expected.replace(at, 2, thread);
        const auto body = Body(Lines(ReadFile(LogPath())));
        ASSERT_EQ(body.size(), 1u);
        if (c.pattern)
            EXPECT_TRUE(std::regex_match(body[0], std::regex(expected))) << body[0];
        else
            EXPECT_EQ(body[0], expected);
        // The debugger stream (stderr) gets the line with its leading newline.
        const bool toStderr = c.flags & 0x0002;
        // Checked in both directions: only the last row has bit 0x0002, and for the others the
        // line must not appear on standard error.
        EXPECT_EQ(run.err.find("\n" + body[0]) != std::string::npos, toStderr) << run.err;
    }
}

// A level is three spaces wide, so "down=2" gives six. The flag 4 on a single message suppresses
// the indentation. From level 2, "down=40" stops at 32 levels, which are 96 spaces and not the 126
// that 42 levels would need. Going up stops at 0, and a further "up=3" leaves it there.
TEST_F(ZimTrace, IndentationStaysWithinItsLimits)
{
    Settings(0x0001, LogPath());
    const ChildRun run = RunChild({"down=2", "msg=0:two", "msg=4:flat", "down=40", "msg=0:deep", "up=40", "msg=0:top",
                              "up=3", "msg=0:still top"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto body = Body(Lines(ReadFile(LogPath())));
    EXPECT_EQ(body, (std::vector<std::string>{"      two", "flat", std::string(96, ' ') + "deep", "top", "still top"}));
}

// The numbers in the commands are hexadecimal. "set=21" returns the old word and turns the thread
// field on. The 2000 given with one message adds the severity word to that line only: the next
// "get" still shows 21 and the last line has no severity.
TEST_F(ZimTrace, FlagCallsAndOneLineExtraFlags)
{
    Settings(0x0001, LogPath());
    const ChildRun run = RunChild({"tid", "set=21", "get", "msg=2000:careful", "get", "msg=0:after"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.at("prev"), "1");
    EXPECT_EQ(run.out.at("get"), "21");
    const std::string thread = "[TH:" + run.out.at("tid") + "]";
    const auto body = Body(Lines(ReadFile(LogPath())));
    EXPECT_EQ(body, (std::vector<std::string>{"WARNG: " + thread + ": careful", thread + ": after"}));
    // The map keeps only the first "get", so the second one is checked in the raw output, where it
    // must come right after the message.
    EXPECT_EQ(ReadFile(m_dir / "child.out").find("get=21\nn=7\nget=21\n") != std::string::npos, true)
        << ReadFile(m_dir / "child.out");
}

TEST_F(ZimTrace, MessagesKeepPercentSignsAndAreCut)
{
    // Bit 0x0002 is set as well, so the percent signs are checked on both ways out: the log file
    // and standard error.
    Settings(0x0003, LogPath());
    const ChildRun run = RunChild({"pct", "long=2000", "null", "msg=0:end"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto body = Body(Lines(ReadFile(LogPath())));
    ASSERT_EQ(body.size(), 4u);
    EXPECT_EQ(body[0], "100% done, 50%");
    EXPECT_NE(run.err.find("\n100% done, 50%\n"), std::string::npos) << run.err;
    EXPECT_EQ(body[1], std::string(1022, 'x')) << "1023 characters with the leading newline";
    EXPECT_EQ(body[2], "");  // no format: an empty message, no crash
    EXPECT_EQ(body[3], "end");
    // The returned count is the length before the cut: 2000 for the long message, although only
    // 1022 of its characters reached the log.
    EXPECT_EQ(ReadFile(m_dir / "child.out"), "n=14\nn=2000\nn=0\nn=3\n");
}

// Runs the same commands without and with bit 0x0008. With it, a log file is emptied when it is
// first used, both at the start and when the program switches to another file; without it, the old
// text stays in front.
TEST_F(ZimTrace, EmptyingTheLogFile)
{
    for (const std::uint32_t flags : {0x0001u, 0x0009u}) {
        SCOPED_TRACE(flags);
        testutil::WriteFile(LogPath(), "old line");
        testutil::WriteFile(m_dir / "other.log", "other old");
        Settings(flags, LogPath());
        const ChildRun run = RunChild({"msg=0:one", "log=" + (m_dir / "other.log"), "msg=0:two"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const bool emptied = flags & 0x0008;
        // rfind() with position 0 tests whether the text starts with the given words.
        EXPECT_EQ(ReadFile(LogPath()).rfind("old line", 0) == 0, !emptied);
        EXPECT_NE(ReadFile(LogPath()).find("\r\none"), std::string::npos);
        const std::string other = ReadFile(m_dir / "other.log");
        EXPECT_EQ(other.rfind("other old", 0) == 0, !emptied) << other;
        EXPECT_EQ(other.find("one"), std::string::npos);
        // "two" is followed by CR LF because the end line comes next, so that line went to the
        // file in use at the end.
        EXPECT_NE(other.find("\r\ntwo\r\n"), std::string::npos) << other;
    }
}

TEST_F(ZimTrace, DefaultLogFileBesideTheProgram)
{
    // A copy of the host program whose own folder is the test's folder.
    const std::string exe = m_dir / "Trace.Host.bin";
    std::filesystem::copy_file(ZIMTRACE_CHILD, exe);
    // Only the last extension is replaced: "Trace.Host.bin" becomes "Trace.Host.$LG".
    const std::string defaultLog = m_dir / "Trace.Host.$LG";

    // No settings yet: the key is made with the default flags, "log_file" is left alone.
    const ChildRun first = RunChild({"get", "msg=0:first"}, exe);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out.at("get"), "F3");
    plat::SettingsStore store(SettingsDir());
    // The defaults were not just used but stored, under the program's name without its extension
    // and in capitals. The lines in the log keep the name as it is spelt.
    EXPECT_EQ(store.GetDword(kKeyBase + "TRACE.HOST", "flags"), 0xF3u);
    EXPECT_FALSE(store.GetString(kKeyBase + "TRACE.HOST", "log_file"));
    const std::string log = ReadFile(defaultLog);
    EXPECT_NE(log.find(" Trace.Host [TH:"), std::string::npos) << log;
    EXPECT_NE(log.find("]: first\r\n"), std::string::npos) << log;
    EXPECT_NE(first.err.find("]: first"), std::string::npos);

    // A named file, then back to the default with an empty and a null name.
    Settings(0x0001, LogPath(), "TRACE.HOST");
    // Removes the first run's lines, so that the exact count further down covers the second run
    // alone.
    std::filesystem::remove(defaultLog);
    const ChildRun second = RunChild({"msg=0:named", "log-empty", "msg=0:default", "log=" + LogPath(), "msg=0:named again",
                                 "log-null", "msg=0:default again"},
                                exe);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const auto named = Lines(ReadFile(LogPath()));  // the header, then two lines; the end line went elsewhere
    // Seven header lines and two messages. Coming back to this file did not write a second header.
    ASSERT_EQ(named.size(), 9u) << ReadFile(LogPath());
    EXPECT_EQ(named[7], "named");
    EXPECT_EQ(named[8], "named again");
    const auto lines = Lines(ReadFile(defaultLog));
    // Two messages and the end line: a file that is switched to while the program runs gets no
    // header.
    ASSERT_EQ(lines.size(), 3u) << ReadFile(defaultLog);
    EXPECT_EQ(lines[0], "default");
    EXPECT_EQ(lines[1], "default again");
}

TEST_F(ZimTrace, KeyThatCannotBeMadeTurnsTracingOff)
{
    // A plain file where a folder is needed: the settings folder below it cannot be created, so
    // the library cannot make its key.
    testutil::WriteFile(m_dir / "not-a-folder", "");
    // A copy of the host, so that its (empty) default log lands in the test's folder.
    const std::string exe = m_dir / "host";
    std::filesystem::copy_file(ZIMTRACE_CHILD, exe);
    const ChildRun run = RunChild({"get", "msg=0:lost", "set=1", "msg=0:kept"}, exe, m_dir / "not-a-folder/settings");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.at("get"), "0");
    EXPECT_NE(run.err.find("Cannot create key"), std::string::npos) << run.err;
    // Messages return their length even with tracing off: "lost" gives 4 just like "kept", though
    // it was not written.
    EXPECT_EQ(ReadFile(m_dir / "child.out"), "get=0\nn=4\nprev=0\nn=4\n");
    // Nothing was written with the flag word 0 (no header either); "kept"
    // and the end line went to the file after __SET_FLAGS.
    const std::string log = ReadFile(m_dir / "host.$LG");
    // The log begins with the message itself. The header is written at the start, when the flags
    // were still 0, and is not made up for later.
    EXPECT_EQ(log.rfind("\r\nkept\r\n", 0), 0u) << log;
    EXPECT_NE(log.find("]: Detach process "), std::string::npos) << log;
}

TEST_F(ZimTrace, ThreadStartAndEndLines)
{
    Settings(0x00F1, LogPath());
    const ChildRun run = RunChild({"tid", "thread=worker", "msg=0:after"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string worker = run.out.at("thread_tid"), mainTid = run.out.at("tid");
    const auto body = Body(Lines(ReadFile(LogPath())));
    // The thread's start line, its message, its end line and the main thread's message.
    ASSERT_EQ(body.size(), 4u) << ReadFile(LogPath());
    // There is no date in this pattern although the flag word 0x00F1 asks for one: thread start
    // and end lines carry the time only, while the message between them has both.
    const std::string threadLine = kTime + " zimtrace_child \\[TH:" + worker + "\\]: ";
    EXPECT_TRUE(std::regex_match(body[0], std::regex(threadLine + "ATTACH THREAD " + worker))) << body[0];
    EXPECT_TRUE(std::regex_match(body[1], std::regex(kTime + " " + kDate + " zimtrace_child \\[TH:" + worker +
                                                     "\\]: worker")))
        << body[1];
    EXPECT_TRUE(std::regex_match(body[2], std::regex(threadLine + "DETACH THREAD " + worker))) << body[2];
    // The date is back in the lines that follow.
    EXPECT_TRUE(std::regex_match(body[3], std::regex(kTime + " " + kDate + " zimtrace_child \\[TH:" + mainTid +
                                                     "\\]: after")))
        << body[3];
}

TEST_F(ZimTrace, ThreadThatNeverPrintsStillGetsItsLines)
{
    // The date bit is left out here, so the start and end lines and the ordinary message share one
    // form.
    Settings(0x0071, LogPath());
    const ChildRun run = RunChild({"thread-calls", "msg=0:after"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string worker = run.out.at("thread_tid");
    const auto body = Body(Lines(ReadFile(LogPath())));
    // Two lines for the thread and one for the main program; the thread added no message of its
    // own.
    ASSERT_EQ(body.size(), 3u) << ReadFile(LogPath());
    const std::string threadLine = kTime + " zimtrace_child \\[TH:" + worker + "\\]: ";
    EXPECT_TRUE(std::regex_match(body[0], std::regex(threadLine + "ATTACH THREAD " + worker))) << body[0];
    EXPECT_TRUE(std::regex_match(body[1], std::regex(threadLine + "DETACH THREAD " + worker))) << body[1];
    // This run has no "tid" command, so the main thread's ID is unknown and only its form is
    // checked: eight hexadecimal digits in capitals.
    EXPECT_TRUE(std::regex_match(body[2], std::regex(kTime + " zimtrace_child \\[TH:[0-9A-F]{8}\\]: after")))
        << body[2];
}

TEST_F(ZimTrace, LongProgramNameAndPathAreCut)
{
    // A folder path long enough that the header's process line overflows.
    std::string folder = m_dir.Path();
    // Grows in steps of 41 characters until the path has at least 300. Several short folders are
    // needed because file systems commonly limit a single name to 255 bytes.
    while (folder.size() < 300)
        folder += "/" + std::string(40, 'd');
    std::filesystem::create_directories(folder);
    const std::string fullName = "a_host_program_with_a_name_of_forty_chars";  // 41 characters
    const std::string exe = folder + "/" + fullName + ".bin";
    std::filesystem::copy_file(ZIMTRACE_CHILD, exe);
    // The library keeps 31 characters of the program's name, and this cut name appears both in the
    // settings key and in the lines.
    const std::string shortName = fullName.substr(0, 31);
    std::string upper = shortName;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The empty log file name selects the default log beside the program.
    Settings(0x0011, "", upper);  // the key is that of the cut name

    const ChildRun run = RunChild({"msg=0:hello"}, exe);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = Lines(ReadFile(folder + "/" + fullName + ".$LG"));  // the default log keeps the full name
    // Seven header lines, the message and the end line. Finding nine lines also proves that the
    // settings were read under the cut name, as the default flags would have added more fields to
    // the message below.
    ASSERT_EQ(lines.size(), 9u);
    const std::string processLine = "* Process \"" + exe + "\"";
    // The line is cut at 258 characters. The text before the path takes 11 of them, so 247
    // characters of the path remain and the closing quotation mark is lost.
    EXPECT_EQ(lines[2], processLine.substr(0, 258));
    EXPECT_EQ(lines[7], shortName + ": hello");
}

}  // namespace
