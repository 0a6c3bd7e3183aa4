/*
 * Checks that a COM port number becomes a serial device path, which an OSTREL_COM variable can
 * override, and that the program's path starts with its folder.
 */
#include "platform/AppPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(AppPaths, ComNumberMapsToDevice)
{
    ::unsetenv("OSTREL_COM3");
    ::setenv("OSTREL_COM7", "/dev/ttyUSB0", 1);
    ::setenv("OSTREL_COM8", "", 1);
    EXPECT_EQ(plat::ComDevicePath(1), "/dev/ttyS0");
    // Ports count from 1 and ttyS devices from 0, so COM3 is ttyS2.
    EXPECT_EQ(plat::ComDevicePath(3), "/dev/ttyS2");
    EXPECT_EQ(plat::ComDevicePath(7), "/dev/ttyUSB0");
    EXPECT_EQ(plat::ComDevicePath(8), "/dev/ttyS7");  // empty value: the default
    EXPECT_EQ(plat::ComDevicePath(0), "");
    EXPECT_EQ(plat::ComDevicePath(-2), "");
    ::unsetenv("OSTREL_COM7");
    ::unsetenv("OSTREL_COM8");
}

TEST(AppPaths, ProgramFolderHoldsTheProgram)
{
    const std::string folder = plat::ProgramFolder();
    const std::string path = plat::ProgramPath();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(path.substr(0, folder.size()), folder);
    // Holds only while the test executable keeps this name.
    EXPECT_EQ(path.substr(folder.size()), "test_platform");
}

}  // namespace
