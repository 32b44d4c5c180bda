#include "zorvik/common/sha256.h"

#include <gtest/gtest.h>

using namespace zorvik;

TEST(Sha256, KnownVectors) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Fed in uneven pieces, the digest is the same as in one go.
    const std::string text(1000003, 'x');
    Sha256 h;
    for (std::size_t i = 0; i < text.size(); i += 7919) h.update(std::string_view(text).substr(i, 7919));
    EXPECT_EQ(to_hex(h.finish()), sha256_hex(text));
}

TEST(Sha256, HmacRfc4231) {
    EXPECT_EQ(to_hex(hmac_sha256(std::string(20, '\x0b'), "Hi There")),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(to_hex(hmac_sha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Sha256, Hex) { EXPECT_EQ(to_hex(std::string_view("\x00\xff\x10", 3)), "00ff10"); }
