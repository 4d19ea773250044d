#include "document/CertificationPassword.h"

#include "afx/ProfileSettings.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace document {
namespace {

void InitSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

CString StoredHash() {
    return afx::Profile().GetProfileString(afx::kProfileSection, kCertificationPasswordEntry).Trim();
}

bool UsableHash(const CString& hash) {
    return !hash.IsEmpty() && static_cast<std::size_t>(hash.GetLength()) < crypto_pwhash_STRBYTES &&
           std::strncmp(hash.GetString(), "$argon2", 7) == 0;
}

} // namespace

bool CertificationPasswordSet() {
    return UsableHash(StoredHash());
}

bool CheckCertificationPassword(const CString& typed) {
    InitSodium();
    const CString hash = StoredHash();
    if (!UsableHash(hash))
        return false;
    return crypto_pwhash_str_verify(hash.GetString(), typed.GetString(),
                                    static_cast<unsigned long long>(typed.GetLength())) == 0;
}

std::optional<CString> HashCertificationPassword(const CString& password, unsigned long long opsLimit,
                                                 std::size_t memLimit) {
    InitSodium();
    if (opsLimit == 0)
        opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    if (memLimit == 0)
        memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.GetString(), static_cast<unsigned long long>(password.GetLength()),
                          opsLimit, memLimit) != 0)
        return std::nullopt;
    return CString(out);
}

} // namespace document
