#pragma once
// Where things are on this machine: the program's own folder and the
// devices behind COM numbers.

#include <string>

namespace plat {

// The folder of the running executable (from /proc/self/exe) with a
// trailing '/'; empty when it cannot be read.
std::string ProgramFolder();

// The full path of the running executable; empty when it cannot be read.
std::string ProgramPath();

// The serial device of COM port `n`: the value of the environment variable
// OSTREL_COMn when it is set and not empty, else /dev/ttyS<n-1>. Numbers
// below 1 give an empty text.
std::string ComDevicePath(int n);

// The user's home folder ($HOME, else the password database).
std::string HomeFolder();

// The program's per-user configuration folder: $XDG_CONFIG_HOME/ostrel when
// that variable holds an absolute path, else ~/.config/ostrel (no trailing '/').
std::string UserConfigFolder();

// Creates `path` and any missing parent folders; folders made here get
// `mode` (less the umask). True when the folder exists afterwards.
bool MakeFolders(const std::string& path, unsigned mode);

}  // namespace plat
