/*
 * Checks that secrets sealed with a key file can be opened again only with that same key,
 * unchanged and private. Protect makes the key folder and file when they are absent, while
 * Unprotect only reads them. Both return an empty optional on failure and leave the reason in
 * Error. The tests seal a secret, disturb one thing (the bytes, the key, its mode or its owner)
 * and expect a refusal.
 */
#include "platform/DataProtection.h"
#include "platform/HexText.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testutil::TempDir;

TEST(DataProtection, RoundTripMakesAPrivateKeyOnce)
{
    TempDir dir;
    plat::DataProtection dp(dir / "cfg/keys");
    // The explicit length keeps the zero byte inside the secret; without it the string would end
    // after "w0rd".
    const std::string secret = std::string("p\xE0ss w0rd\0!", 11);
    auto sealed = dp.Protect(secret);
    ASSERT_TRUE(sealed) << dp.Error();
    // Sealing adds a fixed 41 bytes, which is why the empty secret below gives 82 hex digits.
    EXPECT_EQ(sealed->size(), secret.size() + 41);
    EXPECT_EQ(sealed->find("ss w0rd"), std::string::npos);
    EXPECT_EQ(dp.Unprotect(*sealed), secret);
    EXPECT_NE(dp.Protect(secret), sealed) << "each protection has its own nonce";

    struct stat st;
    ASSERT_EQ(::stat(dp.Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(dp.KeyPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    // A second object over the same folder uses the same key.
    plat::DataProtection again(dp.Folder());
    EXPECT_EQ(again.Unprotect(*sealed), secret);
    auto hex = again.ProtectToHex("");
    ASSERT_TRUE(hex);
    EXPECT_EQ(hex->size(), 82u);
    EXPECT_EQ(hex->find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(dp.UnprotectHex(*hex), "");
}

TEST(DataProtection, TamperedOrForeignBytesAreRejected)
{
    TempDir dir;
    plat::DataProtection dp(dir / "keys");
    auto sealed = dp.Protect("secret");
    ASSERT_TRUE(sealed);
    // Flipping a single bit at each position shows that no byte of the sealed form is left out of
    // the check.
    for (std::size_t i = 0; i < sealed->size(); ++i) {
        std::string bad = *sealed;
        bad[i] = static_cast<char>(bad[i] ^ 0x01);
        EXPECT_FALSE(dp.Unprotect(bad)) << "byte " << i;
    }
    EXPECT_FALSE(dp.Unprotect(sealed->substr(0, sealed->size() - 1)));
    EXPECT_FALSE(dp.Unprotect(""));
    EXPECT_FALSE(dp.UnprotectHex("0G"));
    // Three digits do not make whole bytes.
    EXPECT_FALSE(dp.UnprotectHex("ABC"));
    EXPECT_FALSE(dp.UnprotectHex("secret"));  // a clear value is no protected one

    plat::DataProtection other(dir / "other-user-keys");
    // Without this call the folder would have no key, and the refusal below would prove nothing
    // about a different one.
    ASSERT_TRUE(other.Protect("x"));  // makes a different key
    EXPECT_FALSE(other.Unprotect(*sealed));
    EXPECT_FALSE(other.Error().empty());
}

TEST(DataProtection, MissingKeyIsAFailureNotANewKey)
{
    TempDir dir;
    plat::DataProtection dp(dir / "keys");
    auto sealed = dp.Protect("secret");
    ASSERT_TRUE(sealed);
    ASSERT_EQ(::unlink(dp.KeyPath().c_str()), 0);
    // A key made at this point could never open the old bytes, so reading must fail and create
    // neither the file nor its folder.
    EXPECT_FALSE(dp.Unprotect(*sealed));
    EXPECT_FALSE(std::filesystem::exists(dp.KeyPath()));
    plat::DataProtection none(dir / "never-made");
    EXPECT_FALSE(none.Unprotect(*sealed));
    EXPECT_FALSE(std::filesystem::exists(dir / "never-made"));
}

TEST(DataProtection, KeyOpenToOthersIsNotTrusted)
{
    TempDir dir;
    plat::DataProtection dp(dir / "keys");
    auto sealed = dp.Protect("secret");
    ASSERT_TRUE(sealed);
    const struct {
        const char* what;
        std::string path;
        // The loosened mode, and the one that makes the key acceptable again.
        mode_t mode, restore;
    } cases[] = {
        {"key file readable by the group", dp.KeyPath(), 0640, 0600},
        {"key file readable by all", dp.KeyPath(), 0604, 0600},
        {"key folder open to others", dp.Folder(), 0755, 0700},
    };
    for (const auto& c : cases) {
        // The same object must notice the change, so the permissions are checked on each call and
        // not just when the key is first used. Restoring the mode and reading the secret shows
        // that the mode alone caused the refusal.
        ASSERT_EQ(::chmod(c.path.c_str(), c.mode), 0);
        EXPECT_FALSE(dp.Unprotect(*sealed)) << c.what;
        EXPECT_FALSE(dp.Protect("x")) << c.what;
        EXPECT_NE(dp.Error().find("private"), std::string::npos) << dp.Error();
        ASSERT_EQ(::chmod(c.path.c_str(), c.restore), 0);
        EXPECT_EQ(dp.Unprotect(*sealed), "secret") << c.what;
    }
    // A symbolic link in place of the key file is not followed.
    const std::string moved = dir / "elsewhere.key";
    // The moved file keeps its bytes, mode and owner, so only the link itself can be the reason
    // for the refusal.
    ASSERT_EQ(::rename(dp.KeyPath().c_str(), moved.c_str()), 0);
    ASSERT_EQ(::symlink(moved.c_str(), dp.KeyPath().c_str()), 0);
    EXPECT_FALSE(dp.Unprotect(*sealed));
    // A key file of the wrong size is damaged.
    ASSERT_EQ(::unlink(dp.KeyPath().c_str()), 0);
    // The mode is set to 0600 afterwards so that only the size is wrong.
    testutil::WriteFile(dp.KeyPath(), "short");
    ::chmod(dp.KeyPath().c_str(), 0600);
    EXPECT_FALSE(dp.Unprotect(*sealed));
}

TEST(DataProtection, KeyOwnedByAnotherUserIsNotTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a file's owner needs root";
    TempDir dir;
    plat::DataProtection dp(dir / "keys");
    auto sealed = dp.Protect("secret");
    ASSERT_TRUE(sealed);
    // Root can still open a file owned by someone else, so the refusal has to come from a
    // comparison of owners, not from the system denying access.
    ASSERT_EQ(::chown(dp.KeyPath().c_str(), 65534, 65534), 0);
    EXPECT_FALSE(dp.Unprotect(*sealed));
    // The key file is given back first, so that the folder's owner is tested on its own.
    ASSERT_EQ(::chown(dp.KeyPath().c_str(), 0, 0), 0);
    ASSERT_EQ(::chown(dp.Folder().c_str(), 65534, 65534), 0);
    EXPECT_FALSE(dp.Unprotect(*sealed));
}

TEST(DataProtection, HexIsStrict)
{
    EXPECT_EQ(plat::ToHex(std::string("\x00\x1f\xAB\xff", 4)), "001FABFF");
    // Both letter cases are read, though ToHex writes capitals only.
    EXPECT_EQ(plat::FromHex("001fabFF"), std::string("\x00\x1f\xAB\xff", 4));
    for (const char* bad : {"0", "0x", " 00", "zz", "00 "})
        EXPECT_FALSE(plat::FromHex(bad)) << bad;
}

TEST(DataProtection, KeyFolderFollowsTheEnvironment)
{
    ::setenv("OSTREL_SETTINGS_DIR", "/s", 1);
    EXPECT_EQ(plat::KeyFolder(), "/s/keys");
    ::setenv("OSTREL_KEYS_DIR", "/k", 1);
    // OSTREL_KEYS_DIR wins over the settings folder and is used as it stands, with no "keys"
    // added.
    EXPECT_EQ(plat::KeyFolder(), "/k");
    ::unsetenv("OSTREL_KEYS_DIR");
    ::unsetenv("OSTREL_SETTINGS_DIR");
}

}  // namespace
