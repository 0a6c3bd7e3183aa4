/*
 * Works out where the program lies, which device stands for a COM number and where the user's
 * settings belong, and creates folder chains. Environment variables take precedence for the
 * device, home and configuration paths; the fallbacks apply when they are unset or unusable.
 */
#include "platform/AppPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace plat {

std::string ProgramPath()
{
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        // readlink cuts a long path without an error, so a result that fills the buffer may be
        // incomplete and is read again into one twice as large, up to 1 MiB.
        if (static_cast<std::size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<std::size_t>(n));
        if (buf.size() >= (1u << 20))
            return {};
        buf.resize(buf.size() * 2);
    }
}

std::string ProgramFolder()
{
    const std::string path = ProgramPath();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1);
}

std::string ComDevicePath(int n)
{
    if (n < 1)
        return {};
    const std::string name = "OSTREL_COM" + std::to_string(n);
    if (const char* dev = std::getenv(name.c_str()); dev && *dev)
        return dev;
    // COM numbers count from 1 and ttyS from 0, so 1 gives /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(n - 1);
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw;
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return {};
}

std::string UserConfigFolder()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/ostrel";
    return HomeFolder() + "/.config/ostrel";
}

bool MakeFolders(const std::string& path, unsigned mode)
{
    if (path.empty())
        return false;
    struct stat st;
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/')
            continue;
        const std::string part = path.substr(0, pos);
        if (::stat(part.c_str(), &st) == 0)
            continue;
        // EEXIST covers a folder created by another process since the stat; the final check still
        // rejects a path that is not a folder.
        if (::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return false;
    }
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace plat
