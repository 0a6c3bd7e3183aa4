#pragma once
// The process's trace logger: builds trace lines by the flag word and writes
// them to the log file and to stderr. Every member is used under the
// library's one lock (Exports.cpp).

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zimtrace {

constexpr std::uint32_t kDefaultFlags = 0xF3;
constexpr int kMaxLevel = 32;
constexpr std::size_t kLineSize = 1024;     // a line holds at most 1023 characters
constexpr std::size_t kHeaderSize = 259;    // header and thread lines: at most 258
constexpr std::size_t kProgramNameSize = 32;

namespace flag {
constexpr std::uint32_t kToFile = 0x0001;
constexpr std::uint32_t kToDebugger = 0x0002;
constexpr std::uint32_t kNoIndent = 0x0004;
constexpr std::uint32_t kEmptyFile = 0x0008;
constexpr std::uint32_t kProgramName = 0x0010;
constexpr std::uint32_t kThreadId = 0x0020;
constexpr std::uint32_t kTime = 0x0040;
constexpr std::uint32_t kDate = 0x0080;
constexpr std::uint32_t kFields = kProgramName | kThreadId | kTime | kDate;
constexpr std::uint32_t kPrefixMask = 0x3000;
}  // namespace flag

// The settings key of a program: the program's name in capitals under the
// trace settings path.
std::string SettingsKey(const std::string& programName);

// The program's own path (from /proc/self/exe), as it is on disk.
std::string get_program_path();

// Fills the default log path (the program path with its extension replaced
// by "$LG") and the program name (file name without extension, at most 31
// bytes, not cutting a UTF-8 letter).
void make_default_log_name(const std::string& programPath, std::string& logPath,
                           char (&programName)[kProgramNameSize]);

// Reads "flags" and "log_file" of the program from the settings store,
// making the key when it is missing and writing the default flags when
// "flags" cannot be read. A key that cannot be made gives 0 (nothing is
// written then) and a message on stderr.
std::uint32_t read_logger_settings(const char* programName, std::string& logFile);

class Zim_Trace_Logger {
public:
    Zim_Trace_Logger();
    ~Zim_Trace_Logger();
    Zim_Trace_Logger(const Zim_Trace_Logger&) = delete;
    Zim_Trace_Logger& operator=(const Zim_Trace_Logger&) = delete;

    // One line: the fields the flag word asks for, then the caller's format
    // applied to `args`. The result is the formatted message's length.
    int write_line(const char* format, va_list args);
    // One line whose message is `text` exactly as it stands (no format).
    void write_text(const char* text);
    void set_log_file(const char* name);
    void level_downward();
    void level_upward();

    Zim_Trace_Logger* next = nullptr;  // link in logger_list
    std::uint32_t process_id = 0;
    std::uint32_t main_thread_id = 0;
    int level = 0;
    std::uint32_t flags = kDefaultFlags;
    std::string program_path;
    char program_name[kProgramNameSize] = {};
    std::string log_path;

private:
    std::size_t begin_line(char* line) const;
    void emit(const char* line, std::size_t length) const;
};

// The loggers that exist (one per process), newest first.
extern Zim_Trace_Logger* logger_list;

// The calling thread's identifier as the lines show it.
std::uint32_t CurrentThreadId();

}  // namespace zimtrace
