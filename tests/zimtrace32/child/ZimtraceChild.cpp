// A small host program for the trace library's tests: loads the library by
// absolute path, runs the commands of its arguments against the exports
// and reports results on stdout, one "name=value" line each.
//
//   zimtrace_child <library> [command...]
//   tid | get | set=<hex> | msg=<hex extra>:<text> | pct | long=<count> |
//   null | down=<n> | up=<n> | log=<path> | log-empty | log-null | thread=<text> |
//   thread-calls (a thread that calls the flag and level exports only)

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using VPrintf = int (*)(std::uint32_t, const char*, va_list);
using GetFlags = std::uint32_t (*)();
using SetFlags = std::uint32_t (*)(std::uint32_t);
using Level = void (*)();
using SetLogFile = void (*)(const char*);

// main sets this through Resolve before the first command runs, and Print calls it with no null
// check, so Print must not be used earlier.
VPrintf g_vprintf;

// The export takes a va_list, so the variable arguments are packed here and released only after
// the call has read them. The export's own result goes back to the caller.
int Print(std::uint32_t extra, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = g_vprintf(extra, format, args);
    va_end(args);
    return n;
}

unsigned long Tid() { return static_cast<unsigned long>(::syscall(SYS_gettid)); }

// A missing export ends the process with code 3 before any command runs, so callers get a non-null
// pointer. F must match the export's real signature, because dlsym carries no type.
template <typename F>
F Resolve(void* lib, const char* name)
{
    void* sym = ::dlsym(lib, name);
    if (!sym) {
        std::fprintf(stderr, "missing export %s\n", name);
        std::exit(3);
    }
    return reinterpret_cast<F>(sym);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    // Loading runs the library's constructor, so the header block is written here and this thread
    // becomes the main thread that gets no attach line.
    void* lib = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 2;
    }
    g_vprintf = Resolve<VPrintf>(lib, "__ZIM_VPRINTF");
    auto getFlags = Resolve<GetFlags>(lib, "__GET_FLAGS");
    auto setFlags = Resolve<SetFlags>(lib, "__SET_FLAGS");
    auto up = Resolve<Level>(lib, "__LEVEL_UPWARD");
    auto down = Resolve<Level>(lib, "__LEVEL_DOWNWARD");
    auto setLog = Resolve<SetLogFile>(lib, "__SET_LOG_FILE");

    // Commands run from left to right on one logger, so flags, level and log file set by one hold
    // for those after it.
    for (int i = 2; i < argc; ++i) {
        const std::string cmd = argv[i];
        const auto eq = cmd.find('=');
        const std::string name = cmd.substr(0, eq);
        // Only the first '=' splits, so "msg=0:a=b" keeps "0:a=b" as its argument.
        const std::string arg = eq == std::string::npos ? "" : cmd.substr(eq + 1);
        if (name == "tid") {
            std::printf("pid=%08lX\ntid=%08lX\n", static_cast<unsigned long>(::getpid()), Tid());
        } else if (name == "get") {
            std::printf("get=%X\n", getFlags());
        } else if (name == "set") {
            std::printf("prev=%X\n", setFlags(static_cast<std::uint32_t>(std::strtoul(arg.c_str(), nullptr, 16))));
        } else if (name == "msg") {
            const auto colon = arg.find(':');
            const auto extra = static_cast<std::uint32_t>(std::strtoul(arg.substr(0, colon).c_str(), nullptr, 16));
            // The text goes through "%s", so percent signs in it are printed as they stand.
            std::printf("n=%d\n", Print(extra, "%s", arg.substr(colon + 1).c_str()));
        } else if (name == "pct") {
            // Expands to "100% done, 50%", so n is 14.
            std::printf("n=%d\n", Print(0, "%d%% done, %s", 100, "50%"));
        } else if (name == "long") {
            const std::string text(std::strtoul(arg.c_str(), nullptr, 10), 'x');
            std::printf("n=%d\n", Print(0, "%s", text.c_str()));
        } else if (name == "null") {
            std::printf("n=%d\n", Print(0, nullptr));
        } else if (name == "down" || name == "up") {
            // A count that is zero, negative or not a number makes no call.
            for (int k = std::atoi(arg.c_str()); k > 0; --k)
                (name == "down" ? down : up)();
        } else if (name == "log") {
            setLog(arg.c_str());
        } else if (name == "log-empty") {
            setLog("");
        } else if (name == "log-null") {
            setLog(nullptr);
        } else if (name == "thread") {
            unsigned long threadId = 0;
            // The join comes before threadId is read, and the thread's detach line is written
            // before it returns.
            std::thread([&] {
                threadId = Tid();
                Print(0, "%s", arg.c_str());
            }).join();
            std::printf("thread_tid=%08lX\n", threadId);
        } else if (name == "thread-calls") {
            unsigned long threadId = 0;
            std::thread([&] {
                threadId = Tid();
                // Puts the same flags back; the attach line already comes from getFlags.
                setFlags(getFlags());
                down();
                up();
            }).join();
            std::printf("thread_tid=%08lX\n", threadId);
        } else {
            std::fprintf(stderr, "unknown command %s\n", cmd.c_str());
            return 2;
        }
        // Pushes the results out before the next command, so they survive if that one crashes.
        std::fflush(stdout);
    }
    ::dlclose(lib);
    return 0;
}
