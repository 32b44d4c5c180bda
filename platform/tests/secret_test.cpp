#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "fake_secret.h"
#include "zorvik/platform/env.h"
#include "zorvik/platform/secret.h"
#include "zorvik/test_support/env.h"

namespace zorvik::platform {
namespace {
namespace fs = std::filesystem;

TEST(SecretText, StoredFormAndItsFailures) {
    fake::FakeSecretProtector p;
    auto stored = protect_secret(p, "hunter2");
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->starts_with("dpapi:"));
    EXPECT_EQ(stored->find("hunter2"), std::string::npos);
    EXPECT_EQ(*unprotect_secret(p, *stored), "hunter2");

    // Values that are not in the stored form pass through unchanged.
    for (const char* plain : {"", "plain", "dpapi", "DPAPI:abcd"}) EXPECT_EQ(*unprotect_secret(p, plain), plain);
    EXPECT_FALSE(unprotect_secret(p, "dpapi:").has_value());  // the prefix alone holds no blob

    EXPECT_EQ(unprotect_secret(p, "dpapi:***").error().message(), "stored secret is not valid base64 (invalid length)");
    p.refuse_open = true;
    EXPECT_EQ(unprotect_secret(p, *stored).error().message(),
              "could not decrypt the stored secret (not sealed for this user) — it was encrypted for a different "
              "Windows user; paste the secret again");
    p.refuse_open = false;
    auto not_utf8 = protect_secret(p, "\xFF\xFE");
    EXPECT_EQ(unprotect_secret(p, *not_utf8).error().message(), "decrypted secret is not UTF-8");
    p.refuse_seal = true;
    EXPECT_EQ(protect_secret(p, "x").error().message(), "CryptProtectData failed (sealing refused)");
}

class UserSecrets : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::temp_directory_path() / ("zorvik-secret-" + std::to_string(::getpid()));
        fs::remove_all(home_);
        use_profile(home_ / "a");
    }
    void TearDown() override { fs::remove_all(home_); }
    void use_profile(const fs::path& p) { profile_.set(p.string()); }
    zorvik::test_support::EnvGuard profile_{"USERPROFILE", std::nullopt};
    fs::path home_;
};

TEST_F(UserSecrets, SealsUnderAPrivateKeyFileAndOpensOnlyWithIt) {
    auto stored = protect_secret(user_secrets(), "token-123");
    ASSERT_TRUE(stored.has_value()) << stored.error().display();
    const fs::path key = home_ / "a" / ".zorvik" / "secret.key";
    ASSERT_TRUE(fs::exists(key));
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::file_size(key), 32u);
    EXPECT_EQ(*unprotect_secret(user_secrets(), *stored), "token-123");
    // Two seals of the same text differ (fresh nonce) and both open.
    auto again = protect_secret(user_secrets(), "token-123");
    EXPECT_NE(*again, *stored);
    EXPECT_EQ(*unprotect_secret(user_secrets(), *again), "token-123");

    // Another user's key cannot open it.
    use_profile(home_ / "b");
    auto other = unprotect_secret(user_secrets(), *stored);
    ASSERT_FALSE(other.has_value());
    EXPECT_TRUE(other.error().message().starts_with("could not decrypt the stored secret ("))
        << other.error().message();

    // A tampered blob fails authentication rather than giving wrong text.
    use_profile(home_ / "a");
    std::string tampered = *stored;
    tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(unprotect_secret(user_secrets(), tampered).has_value());
}

TEST_F(UserSecrets, DamagedKeyFileIsAnError) {
    fs::create_directories(home_ / "a" / ".zorvik");
    std::ofstream(home_ / "a" / ".zorvik" / "secret.key") << "short";
    auto stored = protect_secret(user_secrets(), "x");
    ASSERT_FALSE(stored.has_value());
    EXPECT_TRUE(stored.error().message().starts_with("CryptProtectData failed (")) << stored.error().message();
}

}  // namespace
}  // namespace zorvik::platform
