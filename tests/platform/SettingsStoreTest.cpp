/*
 * Runs the settings store against real files in temporary folders. Values go in through the
 * setters and come back through the getters, and the file itself is compared byte by byte, so a
 * change of format fails even when reading and writing still agree. Damaged content is written
 * straight to the file, past the setters. The folder lookup is tested apart, through environment
 * variables of the whole process.
 */
#include "platform/SettingsStore.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testutil::TempDir;

const std::string kKey = "System\\CurrentControlSet\\Services\\Debug_Print\\Application\\OSTREL";

TEST(SettingsStore, ValuesRoundTripInTheDocumentedFormat)
{
    TempDir dir;
    // Neither folder exists yet, so the store has to make both before the first value can be
    // saved.
    plat::SettingsStore store(dir / "nested/settings");
    EXPECT_FALSE(store.KeyExists(kKey));
    EXPECT_FALSE(store.GetDword(kKey, "flags"));
    ASSERT_TRUE(store.SetDword(kKey, "flags", 0xF3));
    ASSERT_TRUE(store.SetString(kKey, "log_file", " /tmp/a b.log "));
    EXPECT_EQ(store.GetDword(kKey, "FLAGS"), 0xF3u);
    EXPECT_EQ(store.GetString(kKey, "log_file"), " /tmp/a b.log ");
    // Keys and names without case; the other kind is not a value of this kind.
    EXPECT_EQ(store.GetDword("system\\currentcontrolset\\services\\debug_print\\application\\ostrel", "flags"), 0xF3u);
    EXPECT_FALSE(store.GetString(kKey, "flags"));
    EXPECT_FALSE(store.GetDword(kKey, "log_file"));
    // 0xF3 is padded to eight hex digits, and the string is quoted, which keeps its outer blanks
    // visible in the file.
    EXPECT_EQ(testutil::ReadFile(store.FilePath()),
              "[" + kKey + "]\r\nflags=dword:000000f3\r\nlog_file=sz:\" /tmp/a b.log \"\r\n");
    ASSERT_TRUE(store.SetDword(kKey, "flags", 0xFFFFFFFFu));
    EXPECT_EQ(store.GetDword(kKey, "flags"), 0xFFFFFFFFu);

    struct stat st;
    ASSERT_EQ(::stat(store.Folder().c_str(), &st), 0);
    // 077 keeps the group and other bits: mode 0700 leaves 0, while 0750 leaves 050 and fails.
    EXPECT_EQ(st.st_mode & 077, 0u) << "the store folder is the user's own";

    EXPECT_TRUE(store.DeleteValue(kKey, "flags"));
    EXPECT_FALSE(store.GetDword(kKey, "flags"));
    EXPECT_TRUE(store.KeyExists(kKey));
    EXPECT_TRUE(store.DeleteKey(kKey));
    EXPECT_FALSE(store.KeyExists(kKey));
}

TEST(SettingsStore, CreateKeyMakesAnEmptyKey)
{
    TempDir dir;
    plat::SettingsStore store(dir.Path());
    ASSERT_TRUE(store.CreateKey("A\\B"));
    EXPECT_TRUE(store.KeyExists("a\\b"));
    EXPECT_TRUE(store.CreateKey("A\\B"));
    EXPECT_EQ(testutil::ReadFile(store.FilePath()), "[A\\B]\r\n");
}

TEST(SettingsStore, DamagedValuesAndBadNamesAreRefused)
{
    TempDir dir;
    plat::SettingsStore store(dir.Path());
    // In turn: no hex digits, nine digits where 32 bits hold eight, no type prefix, and a prefix
    // with nothing after it.
    testutil::WriteFile(store.FilePath(), "[K]\r\na=dword:xyz\r\nb=dword:123456789\r\nc=plain\r\nd=dword:\r\n");
    for (const char* name : {"a", "b", "c", "d"})
        EXPECT_FALSE(store.GetDword("K", name)) << name;
    EXPECT_FALSE(store.SetString("K", "x", "line\r\nbreak"));
    EXPECT_FALSE(store.SetString("K", "x=y", "v"));
    // Written as given, this name would close the header of K and open a second section, L.
    EXPECT_FALSE(store.SetString("K]\r\n[L", "x", "v"));
    EXPECT_FALSE(store.SetDword("", "x", 1));
    EXPECT_FALSE(store.SetDword("K", "", 1));
}

TEST(SettingsStore, FolderFollowsTheEnvironment)
{
    ::setenv("OSTREL_SETTINGS_DIR", "/some/where", 1);
    EXPECT_EQ(plat::SettingsFolder(), "/some/where");
    ::unsetenv("OSTREL_SETTINGS_DIR");
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(plat::SettingsFolder(), "/cfg/ostrel/settings");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    const char* home = std::getenv("HOME");
    if (home && *home) {
        EXPECT_EQ(plat::SettingsFolder(), std::string(home) + "/.config/ostrel/settings");
    }
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
