#include <fmt/format.h>

#include "zorvik/common/base64.h"
#include "zorvik/common/text.h"
#include "zorvik/platform/secret.h"

namespace zorvik::platform {
bool is_protected_form(std::string_view stored) { return stored.size() > 5 && stored.starts_with(kProtectedPrefix); }

Result<std::string> protect_secret(SecretProtector& p, std::string_view plain) {
    auto blob = p.seal(plain);
    if (!blob) return std::unexpected(Error(fmt::format("CryptProtectData failed ({})", blob.error().display())));
    return std::string(kProtectedPrefix) + base64_encode(*blob);
}

Result<std::string> unprotect_secret(SecretProtector& p, std::string_view stored) {
    if (!is_protected_form(stored)) return std::string(stored);
    auto blob = base64_decode(stored.substr(kProtectedPrefix.size()));
    if (!blob) return failf("stored secret is not valid base64 ({})", blob.error().display());
    auto plain = p.open(*blob);
    if (!plain)
        return failf(
            "could not decrypt the stored secret ({}) — it was encrypted for a different Windows user; paste the "
            "secret again",
            plain.error().display());
    if (!is_valid_utf8(*plain)) return fail("decrypted secret is not UTF-8");
    return std::move(*plain);
}

}  // namespace zorvik::platform
