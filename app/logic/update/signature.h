#pragma once
// Ed25519 signatures in minisign's text form, checked over OpenSSL.
//
// Public key: one Base64 line of "Ed" + key id (8 bytes) + key (32 bytes), alone or after an
// "untrusted comment:" line; the whole key file may itself be given Base64-encoded (one line).
// Signature file: "untrusted comment: ..." / Base64 of "ED" + key id + signature of the
// BLAKE2b-512 digest of the file / "trusted comment: ..." / Base64 of the signature of the
// first signature followed by the trusted comment's text. Only the hashed form ("ED") is taken:
// it lets a large file be checked as it streams in.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zorvik/common/result.h"

namespace zorvik::shell::update {

using KeyId = std::array<std::uint8_t, 8>;
using Digest512 = std::array<std::uint8_t, 64>;

struct PublicKey {
    KeyId id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    KeyId id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

Result<PublicKey> read_public_key(std::string_view text);
Result<Signature> read_signature(std::string_view text);

// BLAKE2b-512, fed in pieces.
class Blake2b512 {
public:
    Blake2b512();
    ~Blake2b512();
    Blake2b512(const Blake2b512&) = delete;
    Blake2b512& operator=(const Blake2b512&) = delete;
    void update(std::string_view bytes);
    Digest512 finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Checks the file's digest and the trusted comment against the key. The errors say which.
Status verify_signature(const PublicKey& key, const Signature& sig, const Digest512& file_digest);

}  // namespace zorvik::shell::update
