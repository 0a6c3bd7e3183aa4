/*
 * Seals and opens small secrets with a key that is loaded from disk for each operation and wiped
 * from its buffer afterwards. Sealing may create the key folder and key file; opening only reads
 * them. Both go through the same loader, which checks the owner, the mode and the kind of folder
 * and file before any key byte is used. The hexadecimal variants wrap the binary ones. Each public
 * operation first clears the shared error text, which the helpers then fill in on failure.
 */
#include "platform/DataProtection.h"

#include "platform/HexText.h"

#include "platform/AppPaths.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

constexpr unsigned char kVersion = 1;
constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;
constexpr std::size_t kNonceSize = crypto_secretbox_NONCEBYTES;
constexpr std::size_t kTagSize = crypto_secretbox_MACBYTES;
// With a 24-byte nonce and a 16-byte tag this is 41, so a 10-byte secret is stored as 51 bytes, or
// 102 hexadecimal digits.
constexpr std::size_t kOverhead = 1 + kNonceSize + kTagSize;

// Wipes the key when it goes out of scope, whatever the way out.
struct KeyBuffer {
    unsigned char bytes[kKeySize];
    ~KeyBuffer() { sodium_memzero(bytes, sizeof bytes); }
};

// The mask 077 covers all rights of group and others: mode 0640 leaves 040 and is refused, 0600
// leaves 0.
bool OwnedAndPrivate(const struct stat& st)
{
    return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Trailing slashes go first, so "/a/b/" gives "/a" and not "/a/b". "/b" gives "/", and a bare name
// gives ".".
std::string ParentOf(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A read may return fewer bytes than asked for or be interrupted by a signal, so it is repeated
// until `size` bytes are in. End of file before that counts as failure.
bool ReadAll(int fd, unsigned char* out, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string KeyFolder()
{
    if (const char* dir = std::getenv("OSTREL_KEYS_DIR"); dir && *dir)
        return dir;
    if (const char* dir = std::getenv("OSTREL_SETTINGS_DIR"); dir && *dir)
        return std::string(dir) + "/keys";
    return UserConfigFolder() + "/keys";
}

DataProtection::DataProtection(std::string keyFolder) : m_folder(std::move(keyFolder)) {}

// The key is written in full under a temporary name and then linked to its real name, so another
// process never finds a half-written key file. The process number in the name keeps processes off
// each other's temporary file.
bool DataProtection::CreateKey()
{
    const std::string temp = m_folder + "/.data.key." + std::to_string(::getpid()) + ".tmp";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = "cannot create the key file in " + m_folder + ": " + std::strerror(errno);
        return false;
    }
    KeyBuffer key;
    randombytes_buf(key.bytes, sizeof key.bytes);
    // fchmod sets the exact mode, since the umask may have removed bits at open. The fsync comes
    // before the link, so the final name is given only to contents already flushed.
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, key.bytes, sizeof key.bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    // link() never replaces: when another process made the key meanwhile,
    // its key stays and is the one used.
    if (ok && ::link(temp.c_str(), KeyPath().c_str()) != 0 && errno != EEXIST)
        ok = false;
    ::unlink(temp.c_str());
    if (!ok)
        m_error = "cannot write the key file " + KeyPath() + ": " + std::strerror(errno);
    return ok;
}

bool DataProtection::LoadKey(unsigned char* key, bool createMissing)
{
    if (sodium_init() < 0) {
        m_error = "the cryptography library cannot start";
        return false;
    }
    struct stat st;
    // lstat does not follow a symbolic link, so a link in place of the folder fails the directory
    // test below.
    if (::lstat(m_folder.c_str(), &st) != 0) {
        if (errno != ENOENT || !createMissing) {
            m_error = "no key folder " + m_folder;
            return false;
        }
        // EEXIST is accepted because another process may have made the folder meanwhile. The
        // repeated lstat fills `st` for the checks below, which apply to a new folder too.
        if (!MakeFolders(ParentOf(m_folder), 0700) || (::mkdir(m_folder.c_str(), 0700) != 0 && errno != EEXIST) ||
            ::lstat(m_folder.c_str(), &st) != 0) {
            m_error = "cannot create the key folder " + m_folder + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode) || !OwnedAndPrivate(st)) {
        m_error = "the key folder " + m_folder + " is not the user's own private folder (0700)";
        return false;
    }

    int fd = ::open(KeyPath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // The file is opened again rather than using the key just generated: if another process linked
    // its key first, that one must be read.
    if (fd < 0 && errno == ENOENT && createMissing && CreateKey())
        fd = ::open(KeyPath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Keeps the more exact message CreateKey may have left; this relies on the caller having
        // cleared m_error.
        if (m_error.empty())
            m_error = "cannot open the key file " + KeyPath() + ": " + std::strerror(errno);
        return false;
    }
    // Examines the open descriptor, not the path, so the checks concern the very file that is
    // read.
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && (!S_ISREG(st.st_mode) || !OwnedAndPrivate(st))) {
        m_error = "the key file " + KeyPath() + " is not the user's own private file (0600)";
        ok = false;
    } else if (ok && st.st_size != static_cast<off_t>(kKeySize)) {
        m_error = "the key file " + KeyPath() + " is damaged";
        ok = false;
    } else if (ok && !ReadAll(fd, key, kKeySize)) {
        m_error = "cannot read the key file " + KeyPath();
        ok = false;
    }
    ::close(fd);
    return ok;
}

std::optional<std::string> DataProtection::Protect(std::string_view clear)
{
    m_error.clear();
    KeyBuffer key;
    if (!LoadKey(key.bytes, true))
        return std::nullopt;
    std::string out(kOverhead + clear.size(), '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    p[0] = kVersion;
    // A fresh random nonce for each call means that sealing the same text twice gives different
    // bytes; it is stored in clear because opening needs it.
    randombytes_buf(p + 1, kNonceSize);
    crypto_secretbox_easy(p + 1 + kNonceSize, reinterpret_cast<const unsigned char*>(clear.data()), clear.size(),
                          p + 1, key.bytes);
    return out;
}

std::optional<std::string> DataProtection::Unprotect(std::string_view protectedBytes)
{
    m_error.clear();
    // The length test also protects the subtraction below, which would wrap round for fewer than
    // 41 bytes.
    if (protectedBytes.size() < kOverhead || static_cast<unsigned char>(protectedBytes[0]) != kVersion) {
        m_error = "not a protected text";
        return std::nullopt;
    }
    KeyBuffer key;
    if (!LoadKey(key.bytes, false))
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(protectedBytes.data());
    std::string clear(protectedBytes.size() - kOverhead, '\0');
    // The sealed length includes the tag: of 51 bytes, 26 are passed in and 10 come out. The tag
    // is verified before any text is returned.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), p + 1 + kNonceSize,
                                   protectedBytes.size() - 1 - kNonceSize, p + 1, key.bytes) != 0) {
        m_error = "the protected text is damaged or was protected with another key";
        return std::nullopt;
    }
    return clear;
}

std::optional<std::string> DataProtection::ProtectToHex(std::string_view clear)
{
    auto sealed = Protect(clear);
    if (!sealed)
        return std::nullopt;
    return ToHex(*sealed);
}

std::optional<std::string> DataProtection::UnprotectHex(std::string_view hex)
{
    m_error.clear();
    auto bytes = FromHex(hex);
    if (!bytes) {
        m_error = "not a hexadecimal text";
        return std::nullopt;
    }
    return Unprotect(*bytes);
}

}  // namespace plat
