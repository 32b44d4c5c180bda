#pragma once
// SHA-256, HMAC-SHA256 and lower-case hexadecimal, over OpenSSL.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zorvik {

using Digest256 = std::array<std::uint8_t, 32>;

// Incremental digest: feed pieces as they arrive, then finish once.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    Digest256 finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

Digest256 sha256(std::string_view bytes);
Digest256 hmac_sha256(std::string_view key, std::string_view message);

std::string to_hex(std::string_view bytes);
template <std::size_t N>
std::string to_hex(const std::array<std::uint8_t, N>& bytes) {
    return to_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), N));
}

std::string sha256_hex(std::string_view bytes);

}  // namespace zorvik
