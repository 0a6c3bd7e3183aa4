#include "platform/SerialProbe.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace plat {

namespace {

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// True when the kernel's lock table holds a lock on the inode `st`. A line
// reads "1: FLOCK  ADVISORY  WRITE 1234 00:1b:3 0 EOF": the device of the
// file system in hexadecimal major:minor, then the inode number; a lock
// another one waits for is shown with "->" and counts the same.
bool KernelLockHeld(const std::string& locksFile, const struct stat& st)
{
    std::ifstream in(locksFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            unsigned major = 0, minor = 0;
            unsigned long long inode = 0;
            char tail = 0;
            if (std::sscanf(word.c_str(), "%x:%x:%llu%c", &major, &minor, &inode, &tail) == 3) {
                if (major == ::major(st.st_dev) && minor == ::minor(st.st_dev) &&
                    inode == static_cast<unsigned long long>(st.st_ino))
                    return true;
                break;
            }
        }
    }
    return false;
}

// True when "LCK..<name>" exists and names a process that still runs. The
// file holds the process id as text (ASCII or binary forms: the text one is
// what current programs write).
bool LockFileHeld(const std::string& lockFolder, const std::string& name)
{
    std::ifstream in(lockFolder + "/LCK.." + name);
    if (!in)
        return false;
    long pid = 0;
    if (!(in >> pid) || pid <= 0 || pid > INT_MAX)
        return true;  // a lock file we cannot read is still somebody's lock
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

int ProbeComPort(const std::string& devicePath, const PortProbePlaces& places)
{
    if (devicePath.empty())
        return kPortAbsent;
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return kPortAbsent;
    char resolved[PATH_MAX];
    const std::string real = ::realpath(devicePath.c_str(), resolved) ? std::string(resolved) : devicePath;
    const std::string name = BaseName(real);
    // The kernel makes ttyS0..ttyS31 whether or not a UART answers; those
    // without one have the type 0.
    if (name.rfind("ttyS", 0) == 0 && FirstLine(places.ttyClassFolder + "/" + name + "/type") == "0")
        return kPortAbsent;
    if (KernelLockHeld(places.locksFile, st) || LockFileHeld(places.lockFolder, name))
        return kPortBusy;
    return kPortPresent;
}

}  // namespace plat
