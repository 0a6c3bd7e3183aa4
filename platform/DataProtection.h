#pragma once
// Per-user protection of small secrets (the stored TCP passwords).
//
// A secret is sealed with libsodium's crypto_secretbox (XSalsa20-Poly1305)
// under a random 32-byte key kept in the file "data.key" of the user's key
// folder. The folder (0700) and the key file (0600) must belong to the user
// and be closed to everybody else, or the key is not trusted. The key is
// made on the first Protect; Unprotect never makes one.
//
// Protected form: one version byte (1), the 24-byte nonce, then the sealed
// text (16-byte tag and the secret's bytes).

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The key folder: $OSTREL_KEYS_DIR when set and not empty, else the folder
// "keys" inside $OSTREL_SETTINGS_DIR when that is set, else
// UserConfigFolder() + "/keys" (beside the settings store).
std::string KeyFolder();

class DataProtection {
public:
    explicit DataProtection(std::string keyFolder = KeyFolder());

    // The protected bytes of `clear`; nullopt (Error() says why) when no
    // trusted key can be had.
    std::optional<std::string> Protect(std::string_view clear);
    // The secret back; nullopt when the bytes were not protected with this
    // user's key, were changed, or the key is missing or not trusted.
    std::optional<std::string> Unprotect(std::string_view protectedBytes);

    // The same, with the protected bytes as hexadecimal text (two digits a
    // byte), the form the station list stores.
    std::optional<std::string> ProtectToHex(std::string_view clear);
    std::optional<std::string> UnprotectHex(std::string_view hex);

    const std::string& Folder() const { return m_folder; }
    std::string KeyPath() const { return m_folder + "/data.key"; }
    const std::string& Error() const { return m_error; }

private:
    bool LoadKey(unsigned char* key, bool createMissing);
    bool CreateKey();

    std::string m_folder;
    std::string m_error;
};

}  // namespace plat
