#pragma once
// What a maker has to hand for updates, made fresh in tests: an Ed25519 key pair in minisign's
// forms, signatures of packages, ustar packages, and a release document.
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "update/signature.h"
#include "zorvik/common/base64.h"

namespace zorvik::shell::test {

class SigningKey {
public:
    SigningKey() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &pkey_) != 1)
            throw std::runtime_error("no Ed25519 key");
        EVP_PKEY_CTX_free(ctx);
        std::size_t n = 32;
        EVP_PKEY_get_raw_public_key(pkey_, pub_.data(), &n);
        for (std::size_t i = 0; i < id_.size(); ++i) id_[i] = static_cast<std::uint8_t>(0x11 * (i + 1) + pub_[i]);
    }
    ~SigningKey() { EVP_PKEY_free(pkey_); }
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // The key file's text.
    std::string public_file() const {
        std::string raw = "Ed" + bytes(id_) + bytes(pub_);
        return "untrusted comment: minisign public key " + hex_id() + "\n" + base64_encode(raw) + "\n";
    }
    // What a configuration carries: the key file, Base64 on one line.
    std::string public_config() const { return base64_encode(public_file()); }

    // A signature file in the hashed form, with `comment` as the trusted comment.
    std::string sign(std::string_view data, std::string_view comment) const {
        update::Blake2b512 h;
        h.update(data);
        auto d = h.finish();
        std::string sig = raw_sign(bytes(d));
        std::string global = raw_sign(sig + std::string(comment));
        return "untrusted comment: signature from a test key\n" + base64_encode("ED" + bytes(id_) + sig) +
               "\ntrusted comment: " + std::string(comment) + "\n" + base64_encode(global) + "\n";
    }

private:
    template <std::size_t N>
    static std::string bytes(const std::array<std::uint8_t, N>& a) {
        return std::string(reinterpret_cast<const char*>(a.data()), N);
    }
    std::string hex_id() const {
        std::string out;
        for (auto it = id_.rbegin(); it != id_.rend(); ++it) {
            char b[3];
            std::snprintf(b, sizeof b, "%02X", *it);
            out += b;
        }
        return out;
    }
    std::string raw_sign(const std::string& msg) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        std::string out(64, '\0');
        std::size_t n = 64;
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey_);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                       reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
        EVP_MD_CTX_free(ctx);
        return out;
    }
    EVP_PKEY* pkey_ = nullptr;
    std::array<std::uint8_t, 32> pub_{};
    std::array<std::uint8_t, 8> id_{};
};

struct TarItem {
    std::string name;
    std::string data;
    char type = '0';  // '0' file, '5' folder, '2' link
    unsigned mode = 0644;
};

// A ustar archive of the items, with its two-block end marker.
inline std::string make_tar(const std::vector<TarItem>& items) {
    std::string out;
    for (const auto& it : items) {
        std::array<char, 512> h{};
        auto put = [&](std::size_t at, std::string_view s) { s.copy(h.data() + at, s.size()); };
        std::string name = it.name, prefix;
        if (name.size() > 100) {
            auto cut = name.rfind('/', 155);
            prefix = name.substr(0, cut);
            name = name.substr(cut + 1);
        }
        put(0, name);
        char num[16];
        std::snprintf(num, sizeof num, "%07o", it.mode);
        put(100, num);
        put(108, "0000000");
        put(116, "0000000");
        std::snprintf(num, sizeof num, "%011llo", static_cast<unsigned long long>(it.data.size()));
        put(124, num);
        put(136, "00000000000");
        h[156] = it.type;
        put(257, std::string_view("ustar\0"
                                  "00",
                                  8));
        put(345, prefix);
        for (std::size_t i = 148; i < 156; ++i) h[i] = ' ';
        unsigned sum = 0;
        for (char c : h) sum += static_cast<unsigned char>(c);
        std::snprintf(num, sizeof num, "%06o", sum);
        put(148, std::string_view(num, 7));
        out.append(h.data(), h.size());
        out += it.data;
        out.append((512 - it.data.size() % 512) % 512, '\0');
    }
    out.append(1024, '\0');
    return out;
}

// The release document for one package.
inline std::string release_json(std::string_view version, std::string_view notes, std::string_view url,
                                std::string_view signature_file, std::string_view platform) {
    return "{\"version\":\"" + std::string(version) + "\",\"notes\":\"" + std::string(notes) +
           "\",\"pub_date\":\"2026-12-01T00:00:00Z\",\"platforms\":{\"" + std::string(platform) + "\":{\"url\":\"" +
           std::string(url) + "\",\"signature\":\"" + base64_encode(signature_file) + "\"}}}";
}

}  // namespace zorvik::shell::test
