#pragma once
// Shared pieces of the driver tests: a recording main window, the serial
// line opened as the program opens it, and a simulated device on a
// pseudo-terminal.

#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <memory>

#include "ork714/DriverError.h"
#include "ork714/Ork714Api.h"
#include "ork714/Ork714Driver.h"
#include "tests/sim/Ork714Sim.h"
#include "tests/sim/SimLink.h"

namespace ork714test {

// The built driver library in the build folder.
inline const std::string kLibrary = std::string(OSTREL_BIN_DIR) + "/libork714.so";

// One load of the library, closed when the object goes.
class Loaded {
public:
    Loaded() : m_handle(dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Loaded() { Close(); }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    bool Ok() const { return m_handle != nullptr; }
    template <typename F>
    F Get(const char* name) const { return reinterpret_cast<F>(dlsym(m_handle, name)); }
    void Close()
    {
        if (m_handle)
            dlclose(m_handle);
        m_handle = nullptr;
    }

private:
    void* m_handle;
};

// Records every box and status text the driver sends to the main window.
struct RecordingOwner {
    std::vector<std::pair<std::string, std::string>> boxes;  // text, caption (CP1251)
    std::vector<std::string> statuses;
    // No stop: the driver runs every operation to its end.
    Ork714Owner callbacks{this, &PostStatus, &Box, nullptr};

    const Ork714Owner* get() const { return &callbacks; }
    bool HasBox(const char* utf8Text) const
    {
        for (const auto& b : boxes)
            if (b.first == Ork714::Cp(utf8Text))
                return true;
        return false;
    }

    static void PostStatus(void* context, char* text)
    {
        static_cast<RecordingOwner*>(context)->statuses.emplace_back(text);
        std::free(text);
    }
    static int Box(void* context, const char* text, const char* caption, unsigned)
    {
        static_cast<RecordingOwner*>(context)->boxes.emplace_back(text, caption);
        return ORK714_IDOK;
    }
};

// The slave side set up as the program's channel leaves a serial line:
// blocking, raw, VMIN=0, VTIME=5 (a read of one byte ends after ~0.5 s of
// silence).
inline int OpenLine(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 5;
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// A simulated device on a pty with the line open.
class SimulatedDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Ok());
        fd = OpenLine(server.SlavePath());
        ASSERT_GE(fd, 0);
    }
    void TearDown() override
    {
        if (fd >= 0)
            ::close(fd);
    }

    // The device's clock, and a value for every parameter the values
    // readings ask of channels 1..5.
    void SetClockAndValues()
    {
        device.SetClock({2024, 3, 15, 12, 30, 5});
        for (int ch = 1; ch <= 5; ++ch)
            for (int p : {156, 155, 150, 157, 158, 160, 161, 163})
                device.SetParameter(ch, p, std::to_string(p + ch));
    }

    sim::Ork714Sim device;
    sim::PtyServer server{device};
    int fd = -1;
    RecordingOwner owner;
};

// The driver on the simulated device's line, as an exported call builds it.
class DriverOnSim : public SimulatedDevice {
protected:
    void SetUp() override
    {
        SimulatedDevice::SetUp();
        device.SetClock({2024, 3, 15, 12, 30, 5});
        port = std::make_unique<Ork714::Serial_port>(fd);
        driver = std::make_unique<Ork714::COrk714Driver>(port.get(), Ork714::Owner(owner.get()));
    }

    std::unique_ptr<Ork714::Serial_port> port;
    std::unique_ptr<Ork714::COrk714Driver> driver;
};

// A days archive: `count` daily records ending the day before `newest`,
// one column per channel 1..2 of parameters 201 and 206, values i.x.
inline sim::Ork714Sim::Archive DaysArchive(int count, const sim::Ork714Time& newest)
{
    sim::Ork714Sim::Archive a{{{1, 201}, {2, 201}, {1, 206}, {2, 206}}, {}};
    const std::int64_t t0 = sim::Ork714Seconds(newest);
    for (int i = 0; i < count; ++i)
        a.records.push_back({sim::Ork714FromSeconds(t0 - std::int64_t{i} * 86400),
                             {std::to_string(i) + ".25", std::to_string(i) + ".5", "1", "2"}});
    return a;
}

}  // namespace ork714test
