#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>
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

// A key that is not this user's regular file of exactly its length is refused before a byte
// is read: another user's key (plain or through a link) would seal the token for them, and a
// huge file would be read whole. Nothing of theirs is changed.
TEST_F(UserSecrets, AKeyNotThisUsersOwnOfItsLengthIsRefusedUnread) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's file here";
    const fs::path data = home_ / "a" / ".zorvik";
    const fs::path key = data / "secret.key";
    const fs::path theirs = home_ / "theirs.key";
    fs::create_directories(data);
    std::ofstream(theirs) << std::string(32, 'k');
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    const fs::perms their_perms = fs::status(theirs).permissions();
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"another user's key",
         [&] {
             fs::copy_file(theirs, key);
             ASSERT_EQ(::chown(key.c_str(), 65534, 65534), 0);
         },
         "it belongs to another user"},
        {"a link to another user's key", [&] { fs::create_symlink(theirs, key); }, "it belongs to another user"},
        {"a 2 GiB key",
         [&] {
             std::ofstream(key) << "x";
             fs::resize_file(key, std::uintmax_t{2} << 30);
         },
         "it is 2147483648 bytes, over the limit of 32"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(key);
        c.plant();
        auto stored = protect_secret(user_secrets(), "token-123");
        ASSERT_FALSE(stored.has_value());
        EXPECT_NE(stored.error().message().find("the key file " + key.string() + " is refused (" + c.why + ")"),
                  std::string::npos)
            << stored.error().message();
    }
    EXPECT_EQ(fs::file_size(theirs), 32u);
    EXPECT_EQ(fs::status(theirs).permissions(), their_perms);
}

}  // namespace
}  // namespace zorvik::platform
