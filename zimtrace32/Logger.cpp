/*
 * Builds each trace line in one static buffer and writes it to the log file, to stderr or to both,
 * as the flag word says. The constructor takes the flag word and log path from the settings store,
 * then prepares the log file. Both write_line and write_text start with begin_line, add their text
 * and finish in emit. The buffer, flags and level have no lock of their own, so callers must hold
 * the library's lock throughout.
 */
#include "zimtrace32/Logger.h"

#include "platform/AppPaths.h"
#include "platform/SettingsStore.h"

#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zimtrace {

// Head of a linked list of live loggers: the constructor puts itself in front and the destructor
// takes itself out.
Zim_Trace_Logger* logger_list = nullptr;

namespace {

// The buffer a line is built in; used only under the library's lock.
char line_buffer[kLineSize];

// Indexed by the prefix bits of the flag word shifted down by 12, so a field value of 2 gives
// "WARNG: " and 0 gives no prefix. The mask must not let through more than 3.
const char* const kPrefixes[] = {"", "TRACE: ", "WARNG: ", "ERROR: "};

struct LocalTime {
    int hour, minute, second, millisecond, day, month, year;
};

// Reads the clock once, so date, time and milliseconds belong to the same instant. Nanoseconds are
// cut, not rounded: 7900000 gives 7.
LocalTime Now()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    ::localtime_r(&ts.tv_sec, &t);
    return {t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ts.tv_nsec / 1000000), t.tm_mday, t.tm_mon + 1,
            t.tm_year + 1900};
}

// Appends to a line, keeping it within kLineSize - 1 characters.
struct LineWriter {
    char* line;
    std::size_t length = 0;

    void Put(const char* text, std::size_t n)
    {
        // length never passes kLineSize - 1, so the subtraction cannot wrap and one byte stays for
        // the terminator. Text that does not fit is cut, and once the line is full further calls
        // add nothing.
        n = std::min(n, kLineSize - 1 - length);
        std::memcpy(line + length, text, n);
        length += n;
        line[length] = '\0';
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    void Spaces(std::size_t n)
    {
        n = std::min(n, kLineSize - 1 - length);
        std::memset(line + length, ' ', n);
        length += n;
        line[length] = '\0';
    }
};

// Formatting of the caller's message in the C locale, whatever locale the
// host program set, so numbers always read the same.
int FormatInCLocale(char* out, std::size_t size, const char* format, va_list args)
{
    // Made once and kept for later calls. uselocale switches the calling thread only, so other
    // host threads keep their locale; if newlocale fails, the host's locale is used.
    static locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    locale_t previous = cLocale ? ::uselocale(cLocale) : static_cast<locale_t>(0);
    const int n = std::vsnprintf(out, size, format, args);
    if (cLocale)
        ::uselocale(previous);
    return n;
}

// write may take only part of the data, so the loop goes on with the rest. An interrupted call is
// repeated; any other failure drops the remainder without telling the caller.
void WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }

// Only ASCII letters are raised, so the bytes of UTF-8 letters stay as they are and the key does
// not depend on the locale.
std::string SettingsKey(const std::string& programName)
{
    std::string upper = programName;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return "System\\CurrentControlSet\\Services\\Debug_Print\\Application\\" + upper;
}

std::string get_program_path()
{
    std::string path = plat::ProgramPath();
    if (path.empty() && program_invocation_name)
        path = program_invocation_name;
    return path;
}

// "/opt/app/tool.v2.bin" gives the log "/opt/app/tool.v2.$LG" and the name "tool.v2". Only
// programName is cut to its array; the log path keeps the full name.
void make_default_log_name(const std::string& programPath, std::string& logPath,
                           char (&programName)[kProgramNameSize])
{
    const auto slash = programPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    // The extension starts at the last dot of the file name; a leading dot
    // (a hidden file) belongs to the name.
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    logPath = folder + name + ".$LG";

    std::size_t n = std::min(name.size(), kProgramNameSize - 1);
    // name[n] is the first byte left out. While it is a continuation byte, n moves back to the
    // letter's first byte, and the whole letter is dropped.
    while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        --n;  // do not cut a UTF-8 letter in two
    std::memcpy(programName, name.data(), n);
    programName[n] = '\0';
}

// Returns 0 with an empty logFile if the key cannot be created. A missing "flags" value is stored
// with its default, while a stored 0 is kept as a real setting.
std::uint32_t read_logger_settings(const char* programName, std::string& logFile)
{
    logFile.clear();
    plat::SettingsStore store;
    const std::string key = SettingsKey(programName);
    if (!store.CreateKey(key)) {
        std::fprintf(stderr, "Logger: Cannot create key \"%s\" in %s; trace lines are off\n", key.c_str(),
                     store.FilePath().c_str());
        return 0;
    }
    std::uint32_t flags = kDefaultFlags;
    if (auto stored = store.GetDword(key, "flags"))
        flags = *stored;
    else
        store.SetDword(key, "flags", kDefaultFlags);
    // Read whole, whatever its length (see set_log_file).
    logFile = store.GetString(key, "log_file").value_or("");
    return flags;
}

Zim_Trace_Logger::Zim_Trace_Logger()
{
    next = logger_list;
    logger_list = this;
    process_id = static_cast<std::uint32_t>(::getpid());
    main_thread_id = CurrentThreadId();
    program_path = get_program_path();
    std::string defaultLog;
    // Called for program_name, which the settings key needs; defaultLog is not used further, as
    // set_log_file works out the path itself.
    make_default_log_name(program_path, defaultLog, program_name);
    std::string logFile;
    flags = read_logger_settings(program_name, logFile);
    // Must follow the flags, because set_log_file tests kEmptyFile.
    set_log_file(logFile.c_str());
}

Zim_Trace_Logger::~Zim_Trace_Logger()
{
    // p points at the link that leads to the current logger, so the head and later entries are
    // unlinked the same way.
    for (Zim_Trace_Logger** p = &logger_list; *p; p = &(*p)->next) {
        if (*p == this) {
            *p = next;
            break;
        }
    }
}

// The line break comes first, so a line stays open until the next one starts. With time, program
// name and thread a line begins like "09:05:03.007 tool [TH:0000002A]: ". Returns the length at
// which the message is to be added.
std::size_t Zim_Trace_Logger::begin_line(char* line) const
{
    LineWriter w{line};
    const std::uint32_t f = flags;
    w.Put("\n");
    w.Put(kPrefixes[(f & flag::kPrefixMask) >> 12]);
    char field[64];
    if (f & (flag::kTime | flag::kDate)) {
        const LocalTime t = Now();
        if (f & flag::kTime) {
            std::snprintf(field, sizeof field, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second, t.millisecond);
            w.Put(field);
            // A blank is added only if another field follows, so none stands before the colon.
            if (f & (flag::kDate | flag::kThreadId | flag::kProgramName))
                w.Put(" ");
            if (f & flag::kDate) {
                std::snprintf(field, sizeof field, "%02d.%02d.%04d", t.day, t.month, t.year);
                w.Put(field);
                if (f & (flag::kProgramName | flag::kThreadId))
                    w.Put(" ");
            }
        }
    }
    if (f & flag::kProgramName) {
        w.Put(program_name);
        if (f & flag::kThreadId)
            w.Put(" ");
    }
    if (f & flag::kThreadId) {
        std::snprintf(field, sizeof field, "[TH:%08lX]", static_cast<unsigned long>(CurrentThreadId()));
        w.Put(field);
    }
    if (f & flag::kFields)
        w.Put(": ");
    if (!(f & flag::kNoIndent))
        w.Spaces(static_cast<std::size_t>(3 * level));
    return w.length;
}

void Zim_Trace_Logger::emit(const char* line, std::size_t length) const
{
    if (flags & flag::kToFile) {
        // Written as in a text file of the original platform: every line
        // break as CR LF.
        std::string text;
        text.reserve(length + 8);
        for (std::size_t i = 0; i < length; ++i) {
            if (line[i] == '\n')
                text += '\r';
            text += line[i];
        }
        // Opened anew for each line, so a log file that was removed is made again. If opening
        // fails, only the file copy is lost.
        const int fd = ::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0) {
            WriteAll(fd, text.data(), text.size());
            ::close(fd);
        }
    }
    if (flags & flag::kToDebugger)
        WriteAll(STDERR_FILENO, line, length);
}

int Zim_Trace_Logger::write_line(const char* format, va_list args)
{
    std::size_t length = begin_line(line_buffer);
    int n = 0;
    if (format) {
        // begin_line leaves at least one byte, so the size is never 0.
        n = FormatInCLocale(line_buffer + length, kLineSize - length, format, args);
        // n is the uncut length: with kLineSize 100, 20 characters present and n 200, length
        // becomes 99 while the caller still gets 200. A negative n leaves the line's start to be
        // written alone.
        if (n > 0)
            length = std::min(length + static_cast<std::size_t>(n), kLineSize - 1);
        line_buffer[length] = '\0';
    }
    emit(line_buffer, length);
    return n;
}

// Takes finished text with no formatting, so a percent sign in a program path does no harm.
void Zim_Trace_Logger::write_text(const char* text)
{
    LineWriter w{line_buffer};
    w.length = begin_line(line_buffer);
    w.Put(text);
    emit(line_buffer, w.length);
}

void Zim_Trace_Logger::set_log_file(const char* name)
{
    if (!name || !*name) {
        make_default_log_name(program_path, log_path, program_name);
    } else {
        // Kept whole: a Linux path may be longer than the 259 characters of
        // the original platform, and a cut name would be another file.
        log_path = name;
    }
    struct stat st;
    // An existing file keeps its content unless kEmptyFile is set. Changing that flag later has no
    // effect until the next call.
    if (::stat(log_path.c_str(), &st) != 0 || (flags & flag::kEmptyFile)) {
        const int fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd >= 0)
            ::close(fd);
    }
}

// Steps beyond kMaxLevel are not counted, so one more call at the limit followed by level_upward
// ends one below it.
void Zim_Trace_Logger::level_downward() { level = std::min(level + 1, kMaxLevel); }

void Zim_Trace_Logger::level_upward() { level = std::max(level - 1, 0); }

}  // namespace zimtrace
