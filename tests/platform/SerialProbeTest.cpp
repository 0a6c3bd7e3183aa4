// Whether a serial device is listed, and listed as busy, without opening it.

#include "platform/SerialProbe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/platform/TempDir.h"

namespace {

class SerialProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[256] = {};
        ASSERT_EQ(::openpty(&m_master, &m_slave, name, nullptr, nullptr), 0);
        m_device = name;
        m_places.lockFolder = m_dir / "lock";
        m_places.ttyClassFolder = m_dir / "tty";
        std::filesystem::create_directories(m_places.lockFolder);
    }
    void TearDown() override
    {
        ::close(m_slave);
        ::close(m_master);
    }
    std::string BaseName() const { return m_device.substr(m_device.rfind('/') + 1); }

    testutil::TempDir m_dir;
    plat::PortProbePlaces m_places;
    int m_master = -1;
    int m_slave = -1;
    std::string m_device;
};

}  // namespace

TEST_F(SerialProbeTest, DevicesThatAreNotThereAreAbsent)
{
    EXPECT_EQ(plat::ProbeComPort("", m_places), plat::kPortAbsent);
    EXPECT_EQ(plat::ProbeComPort(m_dir / "ttyUSB9", m_places), plat::kPortAbsent);
    testutil::WriteFile(m_dir / "plain", "x");
    EXPECT_EQ(plat::ProbeComPort(m_dir / "plain", m_places), plat::kPortAbsent);  // not a device
}

TEST_F(SerialProbeTest, FreeDeviceIsPresentAndALockMakesItBusy)
{
    EXPECT_EQ(plat::ProbeComPort(m_device, m_places), plat::kPortPresent);
    // A link to it (an OSTREL_COMn name such as /dev/serial/by-id/...) too.
    std::filesystem::create_symlink(m_device, m_dir / "link");
    EXPECT_EQ(plat::ProbeComPort(m_dir / "link", m_places), plat::kPortPresent);

    // The lock the serial layer takes while a port is open.
    const int fd = ::open(m_device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(plat::ProbeComPort(m_device, m_places), plat::kPortBusy);
    EXPECT_EQ(plat::ProbeComPort(m_dir / "link", m_places), plat::kPortBusy);
    ::close(fd);
    EXPECT_EQ(plat::ProbeComPort(m_device, m_places), plat::kPortPresent);
}

TEST_F(SerialProbeTest, LockFileOfALiveProcessMakesItBusy)
{
    const std::string lockFile = m_places.lockFolder + "/LCK.." + BaseName();
    testutil::WriteFile(lockFile, "      " + std::to_string(::getpid()) + "\n");
    EXPECT_EQ(plat::ProbeComPort(m_device, m_places), plat::kPortBusy);

    // A process that has ended holds nothing.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    testutil::WriteFile(lockFile, std::to_string(child) + "\n");
    EXPECT_EQ(plat::ProbeComPort(m_device, m_places), plat::kPortPresent);
}

TEST_F(SerialProbeTest, SerialPortWithoutHardwareIsAbsent)
{
    // The kernel makes the ttyS devices whether or not a UART is there; its
    // port type tells. The type is read from the folder the test gives.
    if (!std::filesystem::exists("/dev/ttyS0"))
        GTEST_SKIP() << "no /dev/ttyS0 on this machine";
    std::filesystem::create_directories(m_places.ttyClassFolder + "/ttyS0");
    testutil::WriteFile(m_places.ttyClassFolder + "/ttyS0/type", "0\n");
    EXPECT_EQ(plat::ProbeComPort("/dev/ttyS0", m_places), plat::kPortAbsent);
    testutil::WriteFile(m_places.ttyClassFolder + "/ttyS0/type", "4\n");
    EXPECT_NE(plat::ProbeComPort("/dev/ttyS0", m_places), plat::kPortAbsent);
}
