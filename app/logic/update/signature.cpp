#include "update/signature.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "zorvik/common/base64.h"

namespace zorvik::shell::update {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// Lines longer than this are not part of either form.
constexpr std::size_t kMaxLine = 8192;

// The lines of the text, each without its CR LF or LF ending.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

Result<std::string> decode(std::string_view line, std::string_view what) {
    auto bytes = base64_decode(trim(line));
    if (!bytes) return std::unexpected(bytes.error().context(fmt::format("the {} is not Base64", what)));
    return bytes;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
    std::memcpy(out.data(), bytes.data(), N);
}

Result<PublicKey> key_from_line(std::string_view line) {
    auto raw = decode(line, "signing key");
    if (!raw) return std::unexpected(raw.error());
    if (raw->size() != 42) return failf("the signing key has {} bytes, not 42", raw->size());
    if (raw->substr(0, 2) != "Ed") return fail("the signing key is not an Ed25519 key");
    PublicKey k;
    copy_into(k.id, std::string_view(*raw).substr(2, 8));
    copy_into(k.key, std::string_view(*raw).substr(10, 32));
    return k;
}

// The key line of a key file: the first line that is not the untrusted comment.
Result<PublicKey> key_from_file_text(std::string_view text) {
    auto lines = lines_of(text);
    if (lines.size() == 2 && lines[0].starts_with(kUntrusted)) return key_from_line(lines[1]);
    if (lines.size() == 1) return key_from_line(lines[0]);
    return fail("the signing key is not in minisign's form");
}

bool ed25519_verify(const std::array<std::uint8_t, 32>& key, const std::uint8_t* sig, std::string_view message) {
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size());
    if (!pkey) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok =
        ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
        EVP_DigestVerify(ctx, sig, 64, reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return ok;
}

}  // namespace

Result<PublicKey> read_public_key(std::string_view text) {
    if (text.size() > kMaxLine) return fail("the signing key is too long");
    auto t = trim(text);
    if (t.empty()) return fail("no signing key is set");
    // The whole key file, Base64-encoded on one line: what a configuration carries.
    if (t.find('\n') == std::string_view::npos && !t.starts_with(kUntrusted)) {
        auto raw = base64_decode(t);
        if (raw && raw->starts_with(kUntrusted)) return key_from_file_text(*raw);
    }
    return key_from_file_text(text);
}

Result<Signature> read_signature(std::string_view text) {
    if (text.size() > 4 * kMaxLine) return fail("the signature is too long");
    auto lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return fail("the signature is not in minisign's form");
    for (auto l : lines)
        if (l.size() > kMaxLine) return fail("the signature is not in minisign's form");
    auto first = decode(lines[1], "signature");
    if (!first) return std::unexpected(first.error());
    if (first->size() != 74) return failf("the signature has {} bytes, not 74", first->size());
    if (first->substr(0, 2) == "Ed")
        return fail("the signature is of the whole file, not of its digest; sign with the hashed form");
    if (first->substr(0, 2) != "ED") return fail("the signature is not an Ed25519 signature");
    auto global = decode(lines[3], "trusted comment's signature");
    if (!global) return std::unexpected(global.error());
    if (global->size() != 64) return failf("the trusted comment's signature has {} bytes, not 64", global->size());
    Signature s;
    copy_into(s.id, std::string_view(*first).substr(2, 8));
    copy_into(s.signature, std::string_view(*first).substr(10, 64));
    s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    copy_into(s.global_signature, *global);
    return s;
}

struct Blake2b512::Impl {
    EVP_MD_CTX* ctx = nullptr;
};

Blake2b512::Blake2b512() : impl_(std::make_unique<Impl>()) {
    impl_->ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(impl_->ctx, EVP_blake2b512(), nullptr);
}

Blake2b512::~Blake2b512() { EVP_MD_CTX_free(impl_->ctx); }

void Blake2b512::update(std::string_view bytes) { EVP_DigestUpdate(impl_->ctx, bytes.data(), bytes.size()); }

Digest512 Blake2b512::finish() {
    Digest512 d{};
    unsigned int n = 0;
    EVP_DigestFinal_ex(impl_->ctx, d.data(), &n);
    return d;
}

Status verify_signature(const PublicKey& key, const Signature& sig, const Digest512& file_digest) {
    if (sig.id != key.id) return fail("the package was signed with another key than this build's");
    std::string_view digest(reinterpret_cast<const char*>(file_digest.data()), file_digest.size());
    if (!ed25519_verify(key.key, sig.signature.data(), digest))
        return fail("the package's signature does not verify against this build's signing key");
    std::string global(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
    global += sig.trusted_comment;
    if (!ed25519_verify(key.key, sig.global_signature.data(), global))
        return fail("the signature's trusted comment does not verify against this build's signing key");
    return {};
}

}  // namespace zorvik::shell::update
