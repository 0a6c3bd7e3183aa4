/*
 * Checks loading a shared library by absolute path, looking up functions in it, and passing the
 * handle on by move. The C math library serves as the real one, and small files in a temporary
 * folder as the bad ones.
 */
#include "platform/DynamicLibrary.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>

namespace {

// The absolute path of the loaded C math library, found through one of its functions.
std::string MathLibraryPath()
{
    Dl_info info{};
    // The declared type picks the double version among the overloads of cos.
    double (*fn)(double) = &::cos;
    // dladdr tells which loaded file an address lies in, so the test needs no fixed library path.
    if (::dladdr(reinterpret_cast<void*>(fn), &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

TEST(DynamicLibrary, LoadsByAbsolutePathAndResolves)
{
    const std::string path = MathLibraryPath();
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(path.front(), '/');
    plat::DynamicLibrary lib;
    ASSERT_TRUE(lib.Open(path)) << lib.Error();
    auto cosine = lib.Function<double (*)(double)>("cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(lib.Symbol("no_such_function_here"), nullptr);
    EXPECT_NE(lib.Error().find("no_such_function_here"), std::string::npos) << lib.Error();

    plat::DynamicLibrary moved = std::move(lib);
    // Ownership moves with the handle: the source must report closed, or both objects would close
    // the same library.
    EXPECT_FALSE(lib.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    moved.Close();
    EXPECT_FALSE(moved.IsOpen());
    // A lookup after Close gives null instead of using the old handle.
    EXPECT_EQ(moved.Symbol("cos"), nullptr);
}

TEST(DynamicLibrary, LoadFailuresSayWhy)
{
    testutil::TempDir dir;
    testutil::WriteFile(dir / "fake.so", "not a library");
    const struct {
        std::string path;
        std::string expectedPart;
    } cases[] = {
        {dir / "missing.so", "missing.so"},
        {dir / "fake.so", "fake.so"},
        {"libm.so.6", "not an absolute path"},  // a bare name is never searched for
        {"", "not an absolute path"},
    };
    for (const auto& c : cases) {
        plat::DynamicLibrary lib;
        EXPECT_FALSE(lib.Open(c.path)) << c.path;
        EXPECT_FALSE(lib.IsOpen());
        // The error text must name the path, or the rule it broke.
        EXPECT_NE(lib.Error().find(c.expectedPart), std::string::npos) << lib.Error();
    }
}

}  // namespace
