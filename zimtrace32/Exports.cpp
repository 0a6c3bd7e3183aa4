// The library's six exports and its life in the host process: the logger is
// made when the library is loaded and goes when it is unloaded (or the
// process ends). Every export and every start or end event runs under one
// lock; no exception leaves the library.

#include "zimtrace32/Logger.h"
#include "zimtrace32/ZimTrace.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#define ZIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace zimtrace {
namespace {

std::mutex logger_lock;
Zim_Trace_Logger* current_logger = nullptr;
// The buffer the header, thread and end lines are formatted in.
char header_buffer[kHeaderSize];

// Formats one of the library's own lines (a fixed format) into
// header_buffer, cut to 258 characters, and writes it as it stands.
template <typename... Args>
void WriteOwnLine(const char* format, Args... args)
{
    std::snprintf(header_buffer, sizeof header_buffer, format, args...);
    current_logger->write_text(header_buffer);
}

// A line in the style of the thread lines: time, program name and thread,
// no date; the flag word is as before afterwards.
template <typename... Args>
void WriteThreadStyleLine(const char* format, Args... args)
{
    const std::uint32_t saved = current_logger->flags;
    current_logger->flags = (saved & ~flag::kDate) | flag::kTime | flag::kProgramName | flag::kThreadId;
    WriteOwnLine(format, args...);
    current_logger->flags = saved;
}

void WriteHeaderBlock(const std::tm& start)
{
    static const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const std::string stars = "/" + std::string(69, '*');
    const std::uint32_t saved = current_logger->flags;
    current_logger->flags &= ~flag::kFields;
    current_logger->write_text("");
    current_logger->write_text(stars.c_str());
    WriteOwnLine("* Process \"%s\"", current_logger->program_path.c_str());
    WriteOwnLine("* ID: %08lX, Main thread ID: %08lX", static_cast<unsigned long>(current_logger->process_id),
                 static_cast<unsigned long>(current_logger->main_thread_id));
    WriteOwnLine("* is starting at %s %02d.%02d.%04d %02d:%02d:%02d ", kWeekdays[start.tm_wday % 7], start.tm_mday,
                 start.tm_mon + 1, start.tm_year + 1900, start.tm_hour, start.tm_min, start.tm_sec);
    current_logger->write_text(stars.c_str());
    current_logger->write_text("");
    current_logger->flags = saved;
}

// Threads other than the one that loaded the library get a start line at
// their first call of any export and an end line when they end (Linux tells
// a library of neither, so the start is noted when the thread first shows
// up, before the call does anything).
struct ThreadWatch {
    bool attached = false;
    ~ThreadWatch()
    {
        if (!attached)
            return;
        try {
            std::lock_guard<std::mutex> lock(logger_lock);
            if (current_logger)
                WriteThreadStyleLine("DETACH THREAD %08lX", static_cast<unsigned long>(CurrentThreadId()));
        } catch (...) {
        }
    }
};
thread_local ThreadWatch t_thread;

// Under the lock, with a logger.
void NoteThread()
{
    if (t_thread.attached || CurrentThreadId() == current_logger->main_thread_id)
        return;
    t_thread.attached = true;
    WriteThreadStyleLine("ATTACH THREAD %08lX", static_cast<unsigned long>(CurrentThreadId()));
}

__attribute__((constructor)) void ProcessAttach()
{
    try {
        std::lock_guard<std::mutex> lock(logger_lock);
        const std::time_t now = std::time(nullptr);
        std::tm start{};
        ::localtime_r(&now, &start);
        current_logger = new Zim_Trace_Logger();
        WriteHeaderBlock(start);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Logger: cannot start: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Logger: cannot start\n");
    }
}

__attribute__((destructor)) void ProcessDetach()
{
    try {
        std::lock_guard<std::mutex> lock(logger_lock);
        if (!current_logger)
            return;
        WriteThreadStyleLine("Detach process %08lX, MTh ID %08lX",
                             static_cast<unsigned long>(current_logger->process_id),
                             static_cast<unsigned long>(current_logger->main_thread_id));
        delete current_logger;
        current_logger = nullptr;
    } catch (...) {
    }
}

}  // namespace
}  // namespace zimtrace

using zimtrace::current_logger;
using zimtrace::logger_lock;

ZIM_EXPORT int __ZIM_VPRINTF(uint32_t extraFlags, const char* format, va_list args)
{
    try {
        std::lock_guard<std::mutex> lock(logger_lock);
        if (!current_logger)
            return 0;
        zimtrace::NoteThread();
        // The extra flags hold for this line only, also when it fails.
        struct Restore {
            std::uint32_t& flags;
            std::uint32_t saved;
            ~Restore() { flags = saved; }
        } restore{current_logger->flags, current_logger->flags};
        current_logger->flags |= extraFlags;
        return current_logger->write_line(format, args);
    } catch (...) {
        return 0;
    }
}

ZIM_EXPORT uint32_t __GET_FLAGS(void)
{
    try {
        std::lock_guard<std::mutex> lock(logger_lock);
        if (!current_logger)
            return 0;
        zimtrace::NoteThread();
        return current_logger->flags;
    } catch (...) {
        return 0;
    }
}

ZIM_EXPORT uint32_t __SET_FLAGS(uint32_t flags)
{
    try {
        std::lock_guard<std::mutex> lock(logger_lock);
        if (!current_logger)
            return 0;
        zimtrace::NoteThread();
        const std::uint32_t previous = current_logger->flags;
        current_logger->flags = flags;
        return previous;
    } catch (...) {
        return 0;
    }
}

ZIM_EXPORT void __LEVEL_UPWARD(void)
{
    try {
        std::lock_guard<std::mutex> lock(logger_lock);
        if (current_logger) {
            zimtrace::NoteThread();
            current_logger->level_upward();
        }
    } catch (...) {
    }
}

ZIM_EXPORT void __LEVEL_DOWNWARD(void)
{
    try {
        std::lock_guard<std::mutex> lock(logger_lock);
        if (current_logger) {
            zimtrace::NoteThread();
            current_logger->level_downward();
        }
    } catch (...) {
    }
}

ZIM_EXPORT void __SET_LOG_FILE(const char* name)
{
    try {
        std::lock_guard<std::mutex> lock(logger_lock);
        if (current_logger) {
            zimtrace::NoteThread();
            current_logger->set_log_file(name);
        }
    } catch (...) {
    }
}
