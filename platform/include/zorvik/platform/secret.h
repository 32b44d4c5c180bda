#pragma once
// Secrets protected for the current user. A protected secret is stored as "dpapi:" followed
// by the standard base64 (with padding) of an opaque blob that only this user can open.
#include <string>
#include <string_view>

#include "zorvik/common/result.h"

namespace zorvik::platform {

class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // Encrypts `plain` for the current user.
    virtual Result<std::string> seal(std::string_view plain) = 0;
    // Decrypts a blob made by `seal` for the same user.
    virtual Result<std::string> open(std::string_view blob) = 0;
};

// The current user's protector: AES-256-GCM under a per-user key file ("secret.key", mode
// 0600) in the data folder, created on first use.
SecretProtector& user_secrets();

inline constexpr std::string_view kProtectedPrefix = "dpapi:";

bool is_protected_form(std::string_view stored);

// "dpapi:" + base64 of the sealed bytes; fails with "CryptProtectData failed ({})".
Result<std::string> protect_secret(SecretProtector& p, std::string_view plain);
// A value longer than five bytes that starts with "dpapi:" is decoded and opened; any other
// value comes back unchanged. Failures: "stored secret is not valid base64 ({})",
// "could not decrypt the stored secret ({}) — …", "decrypted secret is not UTF-8".
Result<std::string> unprotect_secret(SecretProtector& p, std::string_view stored);

}  // namespace zorvik::platform
