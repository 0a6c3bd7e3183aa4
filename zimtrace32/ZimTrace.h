/* The trace-logging library's interface, for programs that load
 * libzimtrace32.so (usually with dlopen by absolute path) and call it.
 *
 * A trace line goes to the log file and/or to stderr, as the flag word says.
 * The flag word and the log file's name are read at load time from the
 * user's settings store, key
 *   System\CurrentControlSet\Services\Debug_Print\Application\<PROGRAM>
 * (the program's file name without extension, in capitals), values "flags"
 * (32-bit) and "log_file" (text; missing or empty: the program's own path
 * with the extension ".$LG"). */
#ifndef ZIMTRACE32_ZIMTRACE_H
#define ZIMTRACE32_ZIMTRACE_H

#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ZIM_TO_FILE = 0x0001,       /* append each line to the log file */
    ZIM_TO_DEBUGGER = 0x0002,   /* write each line to stderr */
    ZIM_NO_INDENT = 0x0004,     /* no indentation by level */
    ZIM_EMPTY_FILE = 0x0008,    /* empty the log file at start-up and when it is set */
    ZIM_PROGRAM_NAME = 0x0010,
    ZIM_THREAD_ID = 0x0020,
    ZIM_TIME = 0x0040,
    ZIM_DATE = 0x0080,          /* only together with ZIM_TIME */
    ZIM_PREFIX_MASK = 0x3000,   /* 0x1000 "TRACE: ", 0x2000 "WARNG: ", 0x3000 "ERROR: " */
    ZIM_DEFAULT_FLAGS = 0x00F3
};

/* Formats `format` with `args` (printf rules) and writes it as one line,
 * with the flag word ORed with `extraFlags` for this line only. The
 * result is the length of the formatted message (a line holds at most 1023
 * characters; the rest is cut), 0 when the library is not set up. */
int __ZIM_VPRINTF(uint32_t extraFlags, const char* format, va_list args);
uint32_t __GET_FLAGS(void);
/* Replaces the flag word; the result is the previous one. */
uint32_t __SET_FLAGS(uint32_t flags);
/* One indentation level less (at least 0) / more (at most 32). */
void __LEVEL_UPWARD(void);
void __LEVEL_DOWNWARD(void);
/* Sets the log file; a null or empty name gives the default file. */
void __SET_LOG_FILE(const char* name);

#ifdef __cplusplus
}
#endif

#endif
