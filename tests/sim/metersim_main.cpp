// metersim: serves one simulated device on a pseudo-terminal (prints the
// slave path; point OSTREL_COMn at it) or on a loopback TCP port (prints the
// port), for manual runs against the workstation. Ends on Ctrl+C.
//
//   metersim [--tcp [--slow=MS]] <simulator> [options...]
//
// To add a simulator, add one line to kSimulators below.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "tests/sim/HayesModem.h"
#include "tests/sim/Kalvo1Meter.h"
#include "tests/sim/Kalvo1Upd.h"
#include "tests/sim/Kalvo2Meter.h"
#include "tests/sim/Ork714Sim.h"
#include "tests/sim/Kalvo3Meter.h"
#include "tests/sim/KrnMeters.h"
#include "tests/sim/RegisterMeter.h"
#include "tests/sim/SimLink.h"
#include "tests/sim/SlowLink.h"

namespace {

using Args = std::vector<std::string>;
using Factory = std::unique_ptr<sim::Device> (*)(const Args& args);

// One row of kSimulators: main and MakeSimulator look it up by name, Usage prints name and help,
// and make builds the device or gives null when the arguments cannot be served. The option list
// stands last with a default, so a row that leaves it out has free-form options.
struct Simulator {
    const char* name;
    const char* help;
    Factory make;
    // The options it takes, separated by spaces ("name=" takes a value);
    // nullptr: free-form options (register values, modem routes).
    const char* options = nullptr;
};

// An option no simulator takes would be dropped without a word and the
// meter would play without the fault asked for.
bool KnownOption(const Simulator& s, const std::string& option)
{
    if (!s.options)
        return true;
    const std::string list = s.options;
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find(' ', at);
        // The last word has no space after it; taking the list's end puts `at` past the size and
        // so ends the loop.
        if (end == std::string::npos)
            end = list.size();
        const std::string known = list.substr(at, end - at);
        at = end + 1;
        if (known.empty())
            continue;
        // A word ending in "=" needs a value: "period=500" matches "period=", but a bare "period="
        // does not, being no longer than the word itself. Other words must match in full, so
        // "quietly" is refused where "quiet" is known.
        if (known.back() == '=' ? option.rfind(known, 0) == 0 && option.size() > known.size() : option == known)
            return true;
    }
    return false;
}

// "ADDR:REG=VALUE" (decimal) fills one register; without any, address 1
// holds registers 0..255 with their own numbers as values.
std::unique_ptr<sim::RegisterMeter> MakeMeter(const Args& args, sim::RegisterMeter::Bit7 bit7)
{
    auto meter = std::make_unique<sim::RegisterMeter>(bit7);
    bool any = false;
    for (const std::string& a : args) {
        int addr = 0, reg = 0, value = 0;
        // Counts only when all three numbers can be read: "1:16=500" puts 500 into register 16 of
        // address 1. Other text is passed over and leaves the default fill in force. The cast
        // keeps the low 16 bits, so 65537 is stored as 1.
        if (std::sscanf(a.c_str(), "%d:%d=%d", &addr, &reg, &value) == 3) {
            meter->SetRegister(addr, reg, static_cast<std::uint16_t>(value));
            any = true;
        }
    }
    // One assignment is enough to drop the whole default fill; the two are not mixed.
    if (!any)
        for (int r = 0; r < 256; ++r)
            meter->SetRegister(1, r, static_cast<std::uint16_t>(r));
    return meter;
}

std::unique_ptr<sim::Device> MakeRegisterMeter(const Args& args)
{
    return MakeMeter(args, sim::RegisterMeter::Bit7::Any);
}

// Declared ahead because MakeModem builds its routed meters by name, while the table that the
// definition searches holds MakeModem itself.
std::unique_ptr<sim::Device> MakeSimulator(const std::string& name, const Args& args);

// The modem's own switches: "progress" (extended result codes: CARRIER,
// PROTOCOL, COMPRESSION before CONNECT), "protocol=MS" and "gap=MS" (their
// timing), "dropcall" (a byte during a call's set-up drops the call).
struct ModemSwitches {
    // The two times are the defaults that the modem's help text quotes; change them together.
    bool progress = false;
    int protocolMs = 400;
    int gapMs = 80;
    bool dropCall = false;

    // Takes `a` when it is one of them.
    bool Take(const std::string& a)
    {
        // The offsets 9 and 4 are the lengths of "protocol=" and "gap=". A value that is not a
        // number becomes 0, as atoi has it, and still counts as taken.
        if (a == "progress")
            progress = true;
        else if (a == "dropcall")
            dropCall = true;
        else if (a.rfind("protocol=", 0) == 0)
            protocolMs = std::atoi(a.c_str() + 9);
        else if (a.rfind("gap=", 0) == 0)
            gapMs = std::atoi(a.c_str() + 4);
        else
            return false;
        return true;
    }
    void ApplyTo(sim::HayesModem& modem) const
    {
        // The times are handed over even when progress is off, so their order on the command line
        // relative to "progress" does not matter.
        modem.SetProgressLines(progress, protocolMs, gapMs);
        modem.SetDropCallOnByte(dropCall);
    }
};

// Options "NUMBER=SIMULATOR" route calls to NUMBER to a simulated meter of
// that name ("dead": the call connects and nothing answers); without any,
// a register-read meter answers every call.
std::unique_ptr<sim::Device> MakeModem(const Args& args)
{
    Args meterArgs;
    std::vector<std::pair<std::string, std::string>> routes;
    ModemSwitches switches;
    for (const std::string& a : args) {
        const auto eq = a.find('=');
        // The switches are tried first, so "protocol=600" is not examined as a route or kept for
        // the meter.
        if (switches.Take(a))
            continue;
        // A route has digits only before its first "=": in "123=kalvo3" the first non-digit is at
        // 3, where the "=" is. "1:16=500" is a register assignment because of its colon, and
        // "=kalvo3" has no number; both go to the meter's arguments.
        if (eq != std::string::npos && a.find(':') == std::string::npos && eq > 0 &&
            a.find_first_not_of("0123456789") == eq)
            routes.emplace_back(a.substr(0, eq), a.substr(eq + 1));
        else
            meterArgs.push_back(a);
    }
    if (routes.empty()) {
        auto modem = std::make_unique<sim::HayesModem>(MakeMeter(meterArgs, sim::RegisterMeter::Bit7::Any));
        switches.ApplyTo(*modem);
        return modem;
    }
    auto modem = std::make_unique<sim::HayesModem>();
    switches.ApplyTo(*modem);
    for (const auto& [number, name] : routes) {
        if (name == "dead") {
            modem->Route(number, nullptr);
            continue;
        }
        // A modem cannot be routed to another modem, so making simulators by name goes no deeper
        // than one level. The routed meter gets an empty argument list and runs with its defaults.
        std::unique_ptr<sim::Device> meter = name == "modem" ? nullptr : MakeSimulator(name, {});
        // Must be caught before Route: a null meter there stands for a "dead" number, so a
        // mistyped name would otherwise look like a meter that does not answer.
        if (!meter) {
            std::fprintf(stderr, "metersim: no simulator \"%s\" for number %s\n", name.c_str(), number.c_str());
            return nullptr;
        }
        modem->Route(number, std::move(meter));
    }
    return modem;
}

std::unique_ptr<sim::Device> MakeOrk714(const Args&)
{
    // Kept under its own type until it is filled; the return then converts the pointer to the base
    // type.
    auto device = std::make_unique<sim::Ork714Sim>();
    sim::FillOrk714Demo(*device);
    return device;
}

std::unique_ptr<sim::Device> MakeKrn01(const Args&)
{
    auto meter = std::make_unique<sim::KrnMeter>(1);
    sim::FillKrn01(*meter);
    return meter;
}

std::unique_ptr<sim::Device> MakeKrn01i(const Args&)
{
    auto meter = std::make_unique<sim::KrnMeter>(1);
    sim::FillKrn01i(*meter);
    return meter;
}

// Кальво-1 image faults: "short=K", "badsum=K", "nosum=K" break block K.
bool Kalvo1ImageFault(const std::string& a, sim::Kalvo1Fault& fault, int& block)
{
    const struct {
        const char* prefix;
        sim::Kalvo1Fault fault;
    } kinds[] = {{"short=", sim::Kalvo1Fault::ShortBlock},
                 {"badsum=", sim::Kalvo1Fault::WrongSum},
                 {"nosum=", sim::Kalvo1Fault::MissingSum}};
    // rfind with position 0 is a starts-with test. "badsum=3" gives WrongSum and block 3. The two
    // outputs are written only on a match, so callers may use them only after a true result.
    for (const auto& k : kinds)
        if (a.rfind(k.prefix, 0) == 0) {
            fault = k.fault;
            block = std::atoi(a.c_str() + std::strlen(k.prefix));
            return true;
        }
    return false;
}

std::unique_ptr<sim::Device> MakeKalvo1(const Args& args)
{
    auto meter = std::make_unique<sim::Kalvo1Meter>();
    // Set before the options are read, so that "period=" can replace it.
    meter->SetPeriodMs(10000);
    for (const std::string& a : args) {
        sim::Kalvo1Fault fault;
        int block = 0;
        // "malformed" and "quiet" set the same printout mode, so the later one on the command line
        // holds. "silent" is a separate setting and can be combined with either.
        if (a == "malformed")
            meter->SetPrintouts(sim::Kalvo1Meter::Printouts::Malformed);
        else if (a == "quiet")
            meter->SetPrintouts(sim::Kalvo1Meter::Printouts::Silent);
        else if (a == "silent")
            meter->SetSilent(true);
        else if (a.rfind("period=", 0) == 0)
            meter->SetPeriodMs(std::atoi(a.c_str() + 7));
        else if (Kalvo1ImageFault(a, fault, block))
            meter->SetFault(fault, block);
    }
    return meter;
}

std::unique_ptr<sim::Device> MakeKalvo1Upd(const Args& args)
{
    // The arguments are read twice: the kind is needed to construct the device, and the fault
    // options need the device to exist.
    int kind = 2, records = 3;
    for (const std::string& a : args)
        if (a.rfind("kind=", 0) == 0)
            kind = std::atoi(a.c_str() + 5);
        else if (a.rfind("records=", 0) == 0)
            records = std::atoi(a.c_str() + 8);
    auto device = std::make_unique<sim::Kalvo1Upd>(kind);
    // No more than 24 records are stored whatever is asked for: "records=30" stores 24, and
    // "records=0" leaves the device without any.
    for (int n = 1; n <= records && n <= 24; ++n)
        device->SetRecord(n, "000017 0" + std::to_string(n) + ".01.24", sim::Kalvo1DemoImage());
    for (const std::string& a : args) {
        sim::Kalvo1Fault fault;
        int block = 0;
        if (a == "badlist")
            device->SetListFault(sim::Kalvo1Upd::ListFault::WrongSum);
        else if (Kalvo1ImageFault(a, fault, block))
            device->SetImageFault(fault, block);
    }
    return device;
}


// Options: version=N (default 26), address=N, scheme=N, summer, nowrap
// (30 days and 100 hours written, rings not wrapped), silent=REG (hex: that
// register is never answered), badlrc=K (the next K answers carry a bad
// LRC), badpointer (ring write positions past the rings).
std::unique_ptr<sim::Device> MakeKalvo3(const Args& args)
{
    // These three are read in a pass of their own because the constructor needs address and
    // version. A scheme of -1 means that none was given.
    int version = 26, address = 1, scheme = -1;
    for (const std::string& a : args) {
        // A sscanf whose literal text does not match leaves its variable alone, so each argument
        // can be tried against all three patterns.
        std::sscanf(a.c_str(), "version=%d", &version);
        std::sscanf(a.c_str(), "address=%d", &address);
        std::sscanf(a.c_str(), "scheme=%d", &scheme);
    }
    auto meter = std::make_unique<sim::Kalvo3Meter>(address, version);
    sim::FillKalvo3(*meter);
    bool summer = false;
    for (const std::string& a : args) {
        // The register is read as hexadecimal, which needs an unsigned variable: "silent=1F" kills
        // register 31. The count for "badlrc=" is decimal.
        unsigned reg = 0;
        int k = 0;
        if (a == "summer")
            summer = true;
        else if (a == "nowrap") {
            // Works on the meter already filled above, with the version from the first pass, so
            // "nowrap version=25" and "version=25 nowrap" do the same.
            meter->SetVersion(version);
            meter->WriteDays(30, {2024, 1, 6, 0});
            meter->WriteHours(100, {2024, 2, 1, 10});
        } else if (a == "badpointer")
            meter->SetPositions(0xFFF0, 0xFFF0, true);
        else if (std::sscanf(a.c_str(), "silent=%x", &reg) == 1)
            meter->KillRegister(static_cast<int>(reg));
        else if (std::sscanf(a.c_str(), "badlrc=%d", &k) == 1)
            meter->CorruptLrc(k);
    }
    // Without either option the scheme from the fill stays. "summer" alone goes with scheme 2,
    // "scheme=5" alone sets 5 without summer, and "scheme=0" counts as given because the test is
    // for 0 or more.
    if (scheme >= 0 || summer)
        meter->SetScheme(scheme >= 0 ? scheme : 2, summer);
    return meter;
}

// Options NAME=VALUE: s (record words), days, hours, hourbank (1..3),
// flag (1: circuit flag set), upd (portable device of that kind, 1..3,
// holding records 1 and 2), rate (bytes per second) and the fault switches
// notready, busy, garbage (handshakes), badsum, short (block answers),
// badfast, halfway, noecho (fast transfers), flood (bytes sent at once).
std::unique_ptr<sim::Device> MakeKalvo2(const Args& args)
{
    auto meter = std::make_unique<sim::Kalvo2Meter>();
    sim::Kalvo2Fill fill;
    int upd = 0;
    // Leaves `out` as it was when the option is absent, so the initial values serve as defaults;
    // of repeated options the last one holds. The "=" belongs to the comparison: looking for "s"
    // does not pick up "short=2".
    auto value = [&](const char* name, int& out) {
        for (const std::string& a : args)
            if (a.rfind(std::string(name) + "=", 0) == 0)
                out = std::atoi(a.c_str() + std::strlen(name) + 1);
    };
    // Zero stands for a switch that was not given.
    int flag = 0, rate = 0, notready = 0, busy = 0, garbage = 0, badsum = 0, shortBlock = 0;
    int badfast = 0, halfway = 0, noecho = 0, flood = 0;
    value("s", fill.S);
    value("days", fill.days);
    value("hours", fill.hours);
    value("hourbank", fill.hourBank);
    value("flag", flag);
    value("upd", upd);
    value("rate", rate);
    value("notready", notready);
    value("busy", busy);
    value("garbage", garbage);
    value("badsum", badsum);
    value("short", shortBlock);
    value("badfast", badfast);
    value("halfway", halfway);
    value("noecho", noecho);
    value("flood", flood);
    fill.flag = flag != 0;
    // The fill is complete only here; values read into it later would not reach the memory.
    sim::FillKalvo2(meter->Memory(0), fill);
    if (upd) {
        meter->SetPortable(upd, 1u << 1 | 1u << 4);
        // A copy that differs from the first record in serialWord and seed alone, so both records
        // have the same day and hour counts.
        sim::Kalvo2Fill second = fill;
        second.serialWord = 982;
        second.seed = 1000;
        sim::FillKalvo2(meter->Memory(1), fill);
        sim::FillKalvo2(meter->Memory(2), second);
    }
    meter->SetBytesPerSecond(rate);
    // The three handshake faults share one call and differ in the answer given. A count of 0 makes
    // no call, so an absent switch does not touch what an earlier one has set.
    if (notready)
        meter->NotReadyFor(notready, sim::Kalvo2Meter::Answer::Silent);
    if (busy)
        meter->NotReadyFor(busy, sim::Kalvo2Meter::Answer::NotReady);
    if (garbage)
        meter->NotReadyFor(garbage, sim::Kalvo2Meter::Answer::Garbage);
    meter->BadBlockSumFor(badsum);
    meter->ShortBlockFor(shortBlock);
    meter->BadFastSumFor(badfast);
    meter->StopHalfWayFor(halfway);
    meter->NoEchoFor(noecho);
    // The test also keeps out negative numbers, which the cast would turn into enormous sizes.
    if (flood > 0)
        meter->Flood(static_cast<std::size_t>(flood));
    return meter;
}

// Stands after the factories it points to. A row with an option list must name every word its
// factory reads, since main refuses the others before the factory runs. The order of the rows is
// the order in the usage text.
const Simulator kSimulators[] = {
    {"register", "register-read meter (function 3, LRC); options ADDR:REG=VALUE", MakeRegisterMeter},
    {"modem",
     "Hayes modem; options NUMBER=SIMULATOR route calls to NUMBER to that meter (\"dead\": nothing answers), "
     "without them a register-read meter answers every call (options as for register); progress: extended "
     "result codes (CARRIER, then after protocol=MS (400) PROTOCOL, COMPRESSION and CONNECT gap=MS (80) apart); "
     "dropcall: a byte from the line before CONNECT drops the call (NO CARRIER)",
     MakeModem},
    {"krn01", "КРН-01 heat meter at address 1 with demonstration values", MakeKrn01, ""},
    {"krn01i", "КРН-01И heat meter at address 1 with demonstration values and archives", MakeKrn01i, ""},
    {"kalvo3", "Кальво-3 heat meter with demonstration values and archives; options version=N address=N "
               "scheme=N summer nowrap silent=REG badlrc=K badpointer", MakeKalvo3,
     "version= address= scheme= summer nowrap silent= badlrc= badpointer"},
    {"kalvo2", "Кальво-2 heat meter with archives; options s= days= hours= hourbank= flag= upd= rate=, "
               "faults notready= busy= garbage= badsum= short= badfast= halfway= noecho= flood=", MakeKalvo2},
    {"ork714", "ОРК714 metering computer with demonstration values and archives", MakeOrk714, ""},
    {"kalvo1", "Кальво-1 heat meter: printouts every 10 s, memory image on 'G'; options "
               "period=MS, malformed, quiet (no printouts), silent (no answer at all), "
               "short=K, badsum=K, nosum=K (block K of the image breaks)", MakeKalvo1,
     "period= malformed quiet silent short= badsum= nosum="},
    {"kalvo1-upd", "portable device with Кальво-1 images; options kind=1|2|3 (6, 12, 24 records), "
                   "records=N (stored, default 3), badlist, short=K, badsum=K, nosum=K", MakeKalvo1Upd,
     "kind= records= badlist short= badsum= nosum="},
};

// Gives null for an unknown name. It does not check the arguments against the row's option list;
// main does that for the simulator it starts.
std::unique_ptr<sim::Device> MakeSimulator(const std::string& name, const Args& args)
{
    for (const Simulator& s : kSimulators)
        if (name == s.name)
            return s.make(args);
    return nullptr;
}

// This type is what a signal handler may portably write while the main program reads it.
volatile std::sig_atomic_t g_stop = 0;

// Only sets the flag: the servers and the device are taken down by main's return, outside the
// handler.
void OnSignal(int) { g_stop = 1; }

// The usage text; asked for with --help it goes to standard output and the
// program ends well, after a wrong command line to standard error.
int Usage(bool asked = false)
{
    std::FILE* out = asked ? stdout : stderr;
    std::fprintf(out, "usage: metersim [--tcp [--slow=MS]] <simulator> [options...]\n"
                      "  without --tcp   serve on a pseudo-terminal (prints its path)\n"
                      "  --tcp           serve on a loopback TCP port, as the TCP-to-serial converter at a\n"
                      "                  meter would (prints \"127.0.0.1 PORT\"), one connection at a time\n"
                      "  --slow=MS       with --tcp: a slow link (a converter on mobile data) that holds\n"
                      "                  every chunk of bytes MS milliseconds each way\n"
                      "simulators:\n");
    // Taken from the table, so a new row shows up here without a change to the text above.
    for (const Simulator& s : kSimulators)
        std::fprintf(out, "  %-10s %s\n", s.name, s.help);
    // 2 marks a wrong command line, apart from the 1 that main returns when a server cannot be set
    // up.
    return asked ? 0 : 2;
}

}  // namespace

// The command line has a fixed order, and `i` walks along it: --tcp, then --slow, then the
// simulator's name, then that simulator's options. Everything is checked before a server is
// opened.
int main(int argc, char** argv)
{
    int i = 1;
    if (i < argc && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0))
        return Usage(true);
    bool tcp = false;
    if (i < argc && std::strcmp(argv[i], "--tcp") == 0) {
        tcp = true;
        ++i;
    }
    int slowMs = 0;
    // Looked for only right after --tcp. Anywhere earlier it would be taken for the simulator's
    // name and end in the usage text.
    if (tcp && i < argc && std::strncmp(argv[i], "--slow=", 7) == 0) {
        slowMs = std::atoi(argv[i] + 7);
        // Also catches text that is not a number, for which atoi gives 0.
        if (slowMs <= 0) {
            std::fprintf(stderr, "metersim: --slow takes a number of milliseconds above 0\n");
            return Usage();
        }
        ++i;
    }
    if (i >= argc)
        return Usage();
    // Keeps the row instead of calling MakeSimulator, because the option list is needed for the
    // check before anything is built.
    const Simulator* chosen = nullptr;
    for (const Simulator& s : kSimulators)
        if (std::strcmp(s.name, argv[i]) == 0)
            chosen = &s;
    if (!chosen)
        return Usage();
    // With nothing after the name both ends of the range are equal and the list is empty.
    const Args args(argv + i + 1, argv + argc);
    for (const std::string& a : args)
        if (!KnownOption(*chosen, a)) {
            std::fprintf(stderr, "metersim: %s takes no option \"%s\"\n", chosen->name, a.c_str());
            return Usage();
        }
    // Declared before the link and the servers, so it is destroyed after them; they work on this
    // object and do not own it.
    std::unique_ptr<sim::Device> device = chosen->make(args);
    // Of the factories only MakeModem can give null, and it has already printed which route
    // failed.
    if (!device)
        return Usage();

    // Installed before the path or port is printed, so whoever reads that line can already stop
    // the program with a signal.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::unique_ptr<sim::SlowLink> slow;  // outlives the server that runs it
    std::unique_ptr<sim::PtyServer> pty;
    std::unique_ptr<sim::TcpServer> server;
    if (tcp) {
        if (slowMs > 0)
            slow = std::make_unique<sim::SlowLink>(*device, slowMs);
        // Both arms are used as the base type by reference, so the server runs the very object
        // chosen here and no copy.
        server = std::make_unique<sim::TcpServer>(slow ? *slow : *device);
        if (!server->Ok()) {
            std::fprintf(stderr, "metersim: cannot listen on 127.0.0.1\n");
            return 1;
        }
        std::printf("127.0.0.1 %d\n", server->Port());
    } else {
        pty = std::make_unique<sim::PtyServer>(*device);
        if (!pty->Ok()) {
            std::fprintf(stderr, "metersim: cannot open a pseudo-terminal\n");
            return 1;
        }
        std::printf("%s\n", pty->SlavePath().c_str());
    }
    // Standard output to a pipe is fully buffered, and the program now only waits; without the
    // flush a script would not get the path or port until the end.
    std::fflush(stdout);
    // The main thread does no serving itself. pause() returns once a handler has run, and the flag
    // then ends the loop.
    while (!g_stop)
        pause();
    return 0;
}
