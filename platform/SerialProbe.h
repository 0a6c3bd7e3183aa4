#pragma once
// Whether a serial device is there and whether another program holds it,
// found out without opening it: opening a serial line raises its modem
// control lines, which a station list dialog must never do.

#include <string>

namespace plat {

enum PortProbe : int {
    kPortAbsent = 0,   // no such device, or a serial port without hardware behind it
    kPortPresent = 1,  // the device is there and nobody holds it
    kPortBusy = 2,     // the device is there and a lock on it is held
};

// Where the probe looks; tests point these at files of their own.
struct PortProbePlaces {
    std::string locksFile = "/proc/locks";      // the kernel's table of file locks
    std::string ttyClassFolder = "/sys/class/tty";  // "<name>/type" of serial ports
    std::string lockFolder = "/run/lock";       // UUCP-style "LCK..<name>" files
};

// Probes `devicePath` (a symbolic link is followed): absent when it is not a
// character device, or when it is a "ttyS" port whose type the kernel gives
// as 0 (no UART); busy when the kernel lists a lock on it (the serial layer
// holds one while a port is open) or a lock file names a live process;
// else present.
int ProbeComPort(const std::string& devicePath, const PortProbePlaces& places = {});

}  // namespace plat
