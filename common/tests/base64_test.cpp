#include <gtest/gtest.h>

#include "zorvik/common/base64.h"

namespace zorvik {
namespace {

TEST(Base64, EncodesAndDecodesStrictly) {
    struct Case {
        std::string plain, encoded;
    } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                 {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xFF\x10", 3), "AP8Q"}};
    for (const auto& c : cases) {
        EXPECT_EQ(base64_encode(c.plain), c.encoded);
        auto back = base64_decode(c.encoded);
        ASSERT_TRUE(back.has_value()) << c.encoded;
        EXPECT_EQ(*back, c.plain);
    }
    for (const char* bad : {"Zg=", "Zg", "Z===", "Zm9v!A==", "Zh==", "Zm9=Yg==", "=Zm9"})
        EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
}

}  // namespace
}  // namespace zorvik
