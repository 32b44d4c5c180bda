// Secrets sealed with AES-256-GCM under a random per-user key kept in the data folder.
// Blob layout: 12-byte nonce, ciphertext, 16-byte tag.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zorvik/common/fs.h"
#include "zorvik/common/paths.h"
#include "zorvik/platform/env.h"
#include "zorvik/platform/secret.h"

namespace zorvik::platform {
namespace {

constexpr std::size_t kKeyLen = 32;
constexpr std::size_t kNonceLen = 12;
constexpr std::size_t kTagLen = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

Result<std::string> read_key(const std::filesystem::path& path) {
    // Only this user's own regular file, and its length judged before a byte is read: a key of
    // another user would seal the token for them, and a huge file would hold the engine.
    auto bytes = read_file(path, private_file(kKeyLen));
    if (!bytes) return failf("the key file {} is refused ({})", display_path(path), bytes.error().display());
    if (bytes->size() != kKeyLen) return failf("the key file {} is damaged", display_path(path));
    return bytes;
}

// Creates the key file once: written to a private temporary name, then linked into place so
// that two processes racing here end up sharing the first key.
Result<std::string> load_or_create_key() {
    const std::filesystem::path dir = platform::data_dir();
    const std::filesystem::path path = dir / "secret.key";
    if (::access(path.c_str(), F_OK) == 0) return read_key(path);
    if (Status made = make_private_dir(dir); !made)
        return failf("failed to create {}: {}", display_path(dir), made.error().display());
    std::string key(kKeyLen, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(kKeyLen)) != 1)
        return fail("no random bytes available");
    const std::string tmp = path.string() + ".tmp-" + std::to_string(::getpid());
    auto created = create_exclusive_file(tmp);
    if (!created) return failf("failed to create {}: {}", tmp, created.error().display());
    if (Status w = finish_new_file(std::move(*created), tmp, key); !w)
        return failf("failed to write {}: {}", tmp, w.error().display());
    const int linked = ::link(tmp.c_str(), path.c_str());
    const int link_errno = errno;
    ::unlink(tmp.c_str());
    if (linked != 0) {
        if (link_errno == EEXIST) return read_key(path);
        return failf("failed to create {}: {}", display_path(path), std::strerror(link_errno));
    }
    return key;
}

class AesKeyFileProtector final : public SecretProtector {
public:
    Result<std::string> seal(std::string_view plain) override {
        auto key = load_or_create_key();
        if (!key) return key;
        std::string out(kNonceLen + plain.size() + kTagLen, '\0');
        auto* nonce = reinterpret_cast<unsigned char*>(out.data());
        if (RAND_bytes(nonce, static_cast<int>(kNonceLen)) != 1) return fail("no random bytes available");
        CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        int len = 0;
        auto* ct = nonce + kNonceLen;
        if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLen), nullptr) != 1 ||
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key->data()),
                               nonce) != 1 ||
            EVP_EncryptUpdate(ctx.get(), ct, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())) != 1 ||
            EVP_EncryptFinal_ex(ctx.get(), ct + len, &len) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagLen), ct + plain.size()) != 1)
            return fail("encryption failed");
        return out;
    }

    Result<std::string> open(std::string_view blob) override {
        if (blob.size() < kNonceLen + kTagLen) return fail("the data is too short");
        auto key = load_or_create_key();
        if (!key) return key;
        const auto* nonce = reinterpret_cast<const unsigned char*>(blob.data());
        const std::size_t n = blob.size() - kNonceLen - kTagLen;
        const auto* ct = nonce + kNonceLen;
        std::string out(n, '\0');
        CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        int len = 0;
        std::string tag(blob.substr(kNonceLen + n));
        if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLen), nullptr) != 1 ||
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key->data()),
                               nonce) != 1 ||
            EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, ct, static_cast<int>(n)) !=
                1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLen), tag.data()) != 1 ||
            EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &len) != 1)
            return fail("the data was not sealed with this user's key");
        return out;
    }
};

}  // namespace

SecretProtector& user_secrets() {
    static AesKeyFileProtector protector;
    return protector;
}

}  // namespace zorvik::platform
