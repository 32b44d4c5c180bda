// The account view and the handling of a sign-in reply in process: which mode the settings
// and the environment give, and what a verified sign-in stores, says and rebuilds.
#include "engine/cloud_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_secret.h"
#include "zorvik/common/fs.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/events.h"

using namespace zorvik;
using namespace zorvik::engine;
namespace fs = std::filesystem;
using test_support::EnvGuard;
using test_support::event_text;

namespace {

class CloudCommands : public ::testing::Test {
protected:
    void SetUp() override {
        config_file.set((home.path() / "config.toml").string());
        secrets = std::make_shared<platform::fake::FakeSecretProtector>();
        st.facilities.secrets = secrets;
        st.emit = [this](const events::Event& e) { lines.push_back(events::event_line(e)); };
        st.logger = quiet_logger();
    }
    std::string sealed(const std::string& plain) { return platform::protect_secret(*secrets, plain).value(); }
    // Types of the events, with log and error lines as their text.
    std::vector<std::string> said() const {
        std::vector<std::string> out;
        for (const auto& l : lines) out.push_back(test_support::said_line(l));
        return out;
    }
    void verified(std::string token, std::string email) {
        account::Verification v;
        v.outcome.outcome = events::SignInVerifyOutcome::Outcome::SignedIn;
        v.token = std::move(token);
        v.email = std::move(email);
        handle_account_reply(st, AccountReply{std::move(v)});
    }

    test_support::TempHome home{"cloud-cmd"};
    EnvGuard config_file{"ZORVIK_CONFIG", std::nullopt};
    EnvGuard endpoint{"ZORVIK_CLEANUP_ENDPOINT", std::nullopt};
    EnvGuard token{"ZORVIK_CLEANUP_TOKEN", std::nullopt};
    EnvGuard key{"ZORVIK_PROVIDER_KEY", std::nullopt};
    EnvGuard local_url{"ZORVIK_LOCAL_MODEL_URL", std::nullopt};
    EnvGuard local_name{"ZORVIK_LOCAL_MODEL_NAME", std::nullopt};
    std::shared_ptr<platform::fake::FakeSecretProtector> secrets;
    EngineState st;
    std::vector<std::string> lines;
};

}  // namespace

TEST_F(CloudCommands, AccountModeFollowsTheFirstRowThatFits) {
    struct Case {
        const char* name;
        std::optional<std::string> env_endpoint, env_token, env_key, saved_endpoint, saved_token, local_url;
        events::AccountMode mode;
        events::TokenSource source;
        bool email;
    };
    const std::string svc = "https://svc.example/cleanup";
    const std::vector<Case> cases = {
        {"only a token in the environment",
         {},
         "zt",
         {},
         {},
         {},
         {},
         events::AccountMode::Local,
         events::TokenSource::Environment,
         false},
        {"a saved token from sign-in",
         {},
         {},
         {},
         svc,
         "zt",
         {},
         events::AccountMode::Managed,
         events::TokenSource::File,
         true},
        {"the environment's token beats the saved one, and hides the e-mail",
         svc,
         "zt-env",
         {},
         {},
         "zt",
         {},
         events::AccountMode::Managed,
         events::TokenSource::Environment,
         false},
        {"an own provider key",
         svc,
         {},
         "sk-own",
         {},
         "zt",
         {},
         events::AccountMode::OwnKey,
         events::TokenSource::File,
         true},
        {"a local model wins over everything",
         svc,
         "zt",
         "sk-own",
         {},
         {},
         "http://127.0.0.1:1/v1",
         events::AccountMode::LocalModel,
         events::TokenSource::Environment,
         false},
        {"an endpoint and nothing to sign with",
         {},
         {},
         {},
         svc,
         {},
         {},
         events::AccountMode::NoCredentials,
         events::TokenSource::None,
         false},
        {"an empty endpoint in the environment is none",
         "",
         {},
         {},
         {},
         "zt",
         {},
         events::AccountMode::Local,
         events::TokenSource::File,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        endpoint.set(c.env_endpoint);
        token.set(c.env_token);
        key.set(c.env_key);
        st.config = config::Config{};
        st.config.cleanup_endpoint = c.saved_endpoint;
        if (c.saved_token) st.config.cleanup_token = sealed(*c.saved_token);
        st.config.account_email = "ann@example.com";
        st.config.local_model_url = c.local_url;
        st.config.local_model_name = c.local_url ? std::optional<std::string>("llama") : std::nullopt;
        const events::Account a = account_view(st);
        EXPECT_EQ(a.mode, c.mode);
        EXPECT_EQ(a.token_source, c.source);
        EXPECT_EQ(a.email, c.email ? std::optional<std::string>("ann@example.com") : std::nullopt);
    }
}

TEST_F(CloudCommands, SignInWithNothingConfiguredSavesTheServiceTheTokenAndTheAddress) {
    verified("zt_new", "ann@example.com");
    const std::string builtin = config::builtin_cleanup_endpoint();
    const std::vector<std::string> expected = {
        "log account: signed in, saved " + (home.path() / "config.toml").string(),
        "log cleanup: rules + escalation via " + builtin + " [managed token]",
        "config",
        "account",
        "sign_in_verified",
    };
    EXPECT_EQ(said(), expected);
    EXPECT_EQ(event_text(lines[3], "mode"), "managed");
    EXPECT_EQ(event_text(lines[4], "result.outcome"), "signed_in");
    for (const auto& l : lines) EXPECT_EQ(l.find("zt_new"), std::string::npos) << l;

    const std::string saved = read_file(home.path() / "config.toml").value_or("");
    EXPECT_NE(saved.find("cleanup_endpoint = \"" + builtin + "\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("account_email = \"ann@example.com\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("cleanup_token = \"dpapi:"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("zt_new"), std::string::npos) << saved;
}

TEST_F(CloudCommands, SignInBesideALocalModelKeepsTheModel) {
    st.config.local_model_url = "http://127.0.0.1:1/v1";
    st.config.local_model_name = "llama";
    verified("zt_new", "ann@example.com");
    const auto s = said();
    ASSERT_EQ(s.size(), 6u) << ::testing::PrintToString(s);
    EXPECT_EQ(s[1],
              "log account: the token is stored, and the model still runs on this machine — cleanup and translation "
              "are unchanged, and meeting notes stay off until you choose the Zorvik endpoint");
    EXPECT_EQ(s[2].rfind("log cleanup: rules + escalation via http://127.0.0.1:1/v1", 0), 0u) << s[2];
    EXPECT_FALSE(st.config.cleanup_endpoint.has_value());
    EXPECT_EQ(event_text(lines[4], "mode"), "local_model");
}

TEST_F(CloudCommands, ATokenThatCannotBeSavedStillWorksUntilRestart) {
    std::ofstream(home.path() / "plain") << "a file where a folder should be";
    config_file.set((home.path() / "plain" / "config.toml").string());
    verified("zt_new", "ann@example.com");
    const auto s = said();
    ASSERT_EQ(s.size(), 5u) << ::testing::PrintToString(s);
    EXPECT_EQ(s[0].rfind("error config: signed in, but the token could not be saved (", 0), 0u) << s[0];
    EXPECT_TRUE(s[0].ends_with(") — it will work until Zorvik is restarted")) << s[0];
    EXPECT_TRUE(s[1].ends_with("[managed token]")) << s[1];
    ASSERT_TRUE(st.cleanup_client.has_value());
    EXPECT_EQ(event_text(lines[3], "mode"), "managed");
}

TEST_F(CloudCommands, AFailedVerificationChangesNothing) {
    account::Verification v;
    v.outcome.outcome = events::SignInVerifyOutcome::Outcome::BadCode;
    v.outcome.detail = "that code is wrong";
    handle_account_reply(st, AccountReply{std::move(v)});
    EXPECT_EQ(said(), std::vector<std::string>{"sign_in_verified"});
    EXPECT_FALSE(st.config.cleanup_token.has_value());
    EXPECT_FALSE(fs::exists(home.path() / "config.toml"));
}
