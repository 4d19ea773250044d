#pragma once
// The certification password of the installation. The settings hold only a salted hash in
// libsodium's password-hash string form (entry kCertificationPasswordEntry of the program's
// section); the password itself is never stored, logged or shown.

#include "afx/CString.h"

#include <cstddef>
#include <optional>

namespace document {

inline constexpr const char* kCertificationPasswordEntry = "CertificationPasswordHash";

// True when the settings hold a password hash that can be checked.
bool CertificationPasswordSet();

// True only when a hash is set and typed matches it (constant-time comparison).
bool CheckCertificationPassword(const CString& typed);

// The settings value for a password: a salted hash string. Interactive-strength limits unless
// given; nothing when hashing fails (out of memory).
std::optional<CString> HashCertificationPassword(const CString& password, unsigned long long opsLimit = 0,
                                                 std::size_t memLimit = 0);

} // namespace document
