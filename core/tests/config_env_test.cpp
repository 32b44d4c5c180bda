#include <gtest/gtest.h>

#include "config/accessors.h"
#include "fake_secret.h"
#include "zorvik/platform/env.h"
#include "zorvik/test_support/env.h"

namespace zorvik {
namespace {

constexpr const char* kVars[] = {
    "ZORVIK_HOTKEY",
    "ZORVIK_PALETTE_HOTKEY",
    "ZORVIK_SOUNDS",
    "ZORVIK_CLEANUP_TIMEOUT_MS",
    "ZORVIK_CLEANUP_ESCALATION",
    "ZORVIK_CLEANUP_ENDPOINT",
    "ZORVIK_LOCAL_MODEL_URL",
    "ZORVIK_LOCAL_MODEL_NAME",
    "ZORVIK_CLEANUP_TOKEN",
    "ZORVIK_INPUT_DEVICE",
    "ZORVIK_TRANSLATE_LANGUAGE",
    "ZORVIK_DISABLED_APPS",
    "ZORVIK_MODEL",
    "ZORVIK_VAD_MODEL",
    "ZORVIK_DICTIONARY",
    "ZORVIK_PACKS_DIR",
};

class Accessors : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : kVars) env.unset(v);
    }
    void set(const char* name, std::string_view value) { env.set(name, std::string(value)); }
    void unset(const char* name) { env.unset(name); }
    zorvik::test_support::EnvScope env;
};

TEST_F(Accessors, DefaultsWithNothingSet) {
    const config::Config c;
    EXPECT_EQ(config::effective_hotkey(c), "Ctrl+Win");
    EXPECT_EQ(config::effective_palette_hotkey(c), "Ctrl+Shift");
    EXPECT_TRUE(config::effective_sounds(c));
    EXPECT_EQ(config::effective_cleanup_timeout_ms(c), 6000u);
    EXPECT_EQ(config::effective_cleanup_escalation(c), config::EscalationMode::Auto);
    EXPECT_EQ(config::configured_cleanup_endpoint(c), std::nullopt);
    EXPECT_EQ(config::effective_cleanup_endpoint(c), config::builtin_cleanup_endpoint());
    EXPECT_TRUE(config::builtin_cleanup_endpoint().starts_with("https://"));
    EXPECT_TRUE(config::builtin_cleanup_endpoint().ends_with("/cleanup"));
    EXPECT_EQ(config::remote_cleanup_endpoint(c), std::nullopt);
    EXPECT_EQ(config::local_model(c), std::nullopt);
    EXPECT_EQ(config::effective_input_device(c), std::nullopt);
    EXPECT_EQ(config::effective_translate_language(c), "English");
    EXPECT_TRUE(config::effective_disabled_apps(c).empty());
    EXPECT_EQ(config::cleanup_backend(c), 0);
    EXPECT_FALSE(config::hotkey_env_present() || config::palette_hotkey_env_present() ||
                 config::endpoint_env_present() || config::translate_language_env_present() ||
                 config::escalation_env_present() || config::local_model_env_present());
}

TEST_F(Accessors, SoundsVariableWords) {
    struct Case {
        const char* value;
        std::optional<bool> stored;
        bool want;
    } cases[] = {
        {" YES ", false, true},        {"On", false, true},    {"1", false, true},
        {"true", false, true},         {"off", true, false},   {"0", true, false},
        {" No", true, false},          {"FALSE", true, false}, {"maybe", false, false},
        {"maybe", std::nullopt, true}, {"", false, false},     {"y", true, true},
    };
    for (const auto& c : cases) {
        set("ZORVIK_SOUNDS", c.value);
        EXPECT_EQ(config::effective_sounds(config::Config{.sounds = c.stored}), c.want) << c.value;
    }
}

TEST_F(Accessors, TimeoutVariable) {
    struct Case {
        const char* value;
        std::optional<std::uint64_t> stored;
        std::uint64_t want;
    } cases[] = {
        {"+2500", std::nullopt, 2500},
        {"2500", 100, 2500},
        {" 2500", 100, 100},
        {"2500ms", std::nullopt, 6000},
        {"-1", 100, 100},
        {"+", std::nullopt, 6000},
        {"", 7, 7},
        {"18446744073709551615", std::nullopt, 18446744073709551615ull},
        {"18446744073709551616", 100, 100},
        {"++1", std::nullopt, 6000},
    };
    for (const auto& c : cases) {
        set("ZORVIK_CLEANUP_TIMEOUT_MS", c.value);
        EXPECT_EQ(config::effective_cleanup_timeout_ms(config::Config{.cleanup_timeout_ms = c.stored}), c.want)
            << c.value;
    }
}

TEST_F(Accessors, EscalationVariableAndItsProbe) {
    set("ZORVIK_CLEANUP_ESCALATION", "ALWAYS");
    EXPECT_EQ(config::effective_cleanup_escalation(config::Config{.cleanup_escalation = "never"}),
              config::EscalationMode::Always);
    EXPECT_TRUE(config::escalation_env_present());
    EXPECT_EQ(config::env_cleanup_escalation(), std::nullopt);

    set("ZORVIK_CLEANUP_ESCALATION", "sometimes");
    EXPECT_EQ(config::effective_cleanup_escalation(config::Config{.cleanup_escalation = " Never "}),
              config::EscalationMode::Never);
    EXPECT_EQ(config::effective_cleanup_escalation(config::Config{.cleanup_escalation = "bogus"}),
              config::EscalationMode::Auto);
    EXPECT_FALSE(config::escalation_env_present());
    EXPECT_EQ(config::env_cleanup_escalation(), "sometimes");
}

TEST_F(Accessors, ChordVariablesMayBeEmpty) {
    set("ZORVIK_HOTKEY", "");
    EXPECT_EQ(config::effective_hotkey(config::Config{.hotkey = "Ctrl+Alt"}), "");
    EXPECT_TRUE(config::hotkey_env_present());
    set("ZORVIK_PALETTE_HOTKEY", " Alt ");
    EXPECT_EQ(config::effective_palette_hotkey(config::Config{}), " Alt ");
    EXPECT_TRUE(config::palette_hotkey_env_present());
    // A value that is not UTF-8 counts as unset.
    set("ZORVIK_HOTKEY", "\xFF");
    EXPECT_EQ(config::effective_hotkey(config::Config{.hotkey = "Ctrl+Alt"}), "Ctrl+Alt");
    EXPECT_FALSE(config::hotkey_env_present());
}

TEST_F(Accessors, EndpointCandidates) {
    const config::Config stored{.cleanup_endpoint = "https://mine.example/cleanup"};
    EXPECT_EQ(config::effective_cleanup_endpoint(stored), "https://mine.example/cleanup");
    EXPECT_EQ(config::remote_cleanup_endpoint(stored), "https://mine.example/cleanup");
    EXPECT_EQ(config::cleanup_backend(stored), 1);

    set("ZORVIK_CLEANUP_ENDPOINT", "  ");
    EXPECT_EQ(config::effective_cleanup_endpoint(stored), config::builtin_cleanup_endpoint());
    EXPECT_EQ(config::remote_cleanup_endpoint(stored), std::nullopt);
    EXPECT_EQ(config::configured_cleanup_endpoint(stored), "  ");
    EXPECT_TRUE(config::endpoint_env_present());
    EXPECT_EQ(config::cleanup_backend(stored), 0);

    set("ZORVIK_CLEANUP_ENDPOINT", " https://env.example/c ");
    EXPECT_EQ(config::effective_cleanup_endpoint(stored), " https://env.example/c ");  // untrimmed
    EXPECT_EQ(config::remote_cleanup_endpoint(config::Config{}), " https://env.example/c ");
}

TEST_F(Accessors, LocalModelWinsOverTheEndpoint) {
    config::Config c{.cleanup_endpoint = "https://mine.example/cleanup",
                     .local_model_url = " http://127.0.0.1:8080 ",
                     .local_model_name = " llama "};
    EXPECT_EQ(config::local_model(c), (config::LocalModel{"http://127.0.0.1:8080", "llama"}));
    EXPECT_EQ(config::cleanup_backend(c), 2);
    EXPECT_EQ(config::remote_cleanup_endpoint(c), std::nullopt);
    EXPECT_EQ(config::effective_cleanup_endpoint(c), "https://mine.example/cleanup");
    c.local_model_name.reset();
    EXPECT_EQ(config::cleanup_backend(c), 1);

    // Each half is chosen on its own; a set but blank variable means no target.
    c.local_model_name = "stored-name";
    set("ZORVIK_LOCAL_MODEL_URL", "http://env:1");
    EXPECT_EQ(config::local_model(c), (config::LocalModel{"http://env:1", "stored-name"}));
    EXPECT_TRUE(config::local_model_env_present());
    set("ZORVIK_LOCAL_MODEL_NAME", " ");
    EXPECT_EQ(config::local_model(c), std::nullopt);
}

TEST_F(Accessors, InputDeviceAndTranslateLanguage) {
    EXPECT_EQ(config::effective_input_device(config::Config{.input_device = ""}), std::nullopt);
    EXPECT_EQ(config::effective_input_device(config::Config{.input_device = " Mic "}), " Mic ");
    set("ZORVIK_INPUT_DEVICE", "");
    EXPECT_EQ(config::effective_input_device(config::Config{.input_device = "Mic"}), std::nullopt);
    set("ZORVIK_INPUT_DEVICE", " USB ");
    EXPECT_EQ(config::effective_input_device(config::Config{.input_device = "Mic"}), " USB ");

    EXPECT_EQ(config::effective_translate_language(config::Config{.translate_language = "  German "}), "German");
    EXPECT_EQ(config::effective_translate_language(config::Config{.translate_language = "  "}), "English");
    set("ZORVIK_TRANSLATE_LANGUAGE", " ");
    EXPECT_EQ(config::effective_translate_language(config::Config{.translate_language = "German"}), "English");
    EXPECT_TRUE(config::translate_language_env_present());
}

TEST_F(Accessors, DisabledApps) {
    set("ZORVIK_DISABLED_APPS", "Code.EXE, ,slack,Slack");
    const config::Config c{.disabled_apps = std::vector<std::string>{"ignored.exe"}};
    EXPECT_EQ(config::effective_disabled_apps(c), (std::vector<std::string>{"code.exe", "slack", "slack"}));
    struct Case {
        const char* exe;
        bool disabled;
    } cases[] = {{"CODE", true}, {"slack.exe", true}, {" Code.exe ", true},  {"slac", false},
                 {"", false},    {"  ", false},       {"ignored.exe", false}};
    for (const auto& k : cases) EXPECT_EQ(config::is_app_disabled(c, k.exe), k.disabled) << k.exe;

    unset("ZORVIK_DISABLED_APPS");
    // Full Unicode lower-casing; ".exe" is only removed from names longer than three characters.
    const config::Config u{.disabled_apps = std::vector<std::string>{" ÉDITEUR.exe", ".exe", ""}};
    EXPECT_EQ(config::effective_disabled_apps(u), (std::vector<std::string>{"éditeur.exe", ".exe"}));
    EXPECT_TRUE(config::is_app_disabled(u, "Éditeur"));
    EXPECT_TRUE(config::is_app_disabled(u, ".EXE"));
    EXPECT_FALSE(config::is_app_disabled(u, "x.exe"));
}

TEST_F(Accessors, CleanupTokenSources) {
    platform::fake::FakeSecretProtector secrets;
    const std::string sealed = *platform::protect_secret(secrets, "tok");
    struct Case {
        std::optional<std::string> env;
        std::optional<std::string> stored;
        std::optional<std::string> value;
        events::TokenSource source;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, events::TokenSource::None},
        {std::nullopt, sealed, "tok", events::TokenSource::File},
        {std::nullopt, "plain ", "plain ", events::TokenSource::File},
        {std::nullopt, "  ", std::nullopt, events::TokenSource::None},
        {std::nullopt, "dpapi:!!!!", std::nullopt, events::TokenSource::None},
        {" env ", sealed, " env ", events::TokenSource::Environment},
        {" ", sealed, std::nullopt, events::TokenSource::None},
    };
    for (const auto& c : cases) {
        if (c.env)
            set("ZORVIK_CLEANUP_TOKEN", *c.env);
        else
            unset("ZORVIK_CLEANUP_TOKEN");
        const config::Config cfg{.cleanup_token = c.stored};
        auto t = config::cleanup_token(cfg, secrets);
        EXPECT_EQ(t ? std::optional(t->value) : std::nullopt, c.value) << c.stored.value_or("-");
        EXPECT_EQ(config::cleanup_token_source(cfg, secrets), c.source) << c.stored.value_or("-");
    }
    // A token sealed for another user gives nothing.
    unset("ZORVIK_CLEANUP_TOKEN");
    secrets.refuse_open = true;
    EXPECT_EQ(config::cleanup_token_source(config::Config{.cleanup_token = sealed}, secrets),
              events::TokenSource::None);
}

TEST_F(Accessors, DefaultCleanupEndpointForSignIn) {
    EXPECT_EQ(config::default_cleanup_endpoint(std::nullopt, false, false), config::builtin_cleanup_endpoint());
    EXPECT_EQ(config::default_cleanup_endpoint(std::string(" "), false, false), config::builtin_cleanup_endpoint());
    EXPECT_EQ(config::default_cleanup_endpoint(std::string("https://x"), false, false), std::nullopt);
    EXPECT_EQ(config::default_cleanup_endpoint(std::nullopt, true, false), std::nullopt);
    EXPECT_EQ(config::default_cleanup_endpoint(std::nullopt, false, true), std::nullopt);
}

TEST_F(Accessors, StartUpExportOnlyFillsAbsentVariables) {
    set("ZORVIK_MODEL", "");
    const config::Config c{.model = "stored.bin", .vad_model = "vad.bin", .dictionary = ""};
    EXPECT_TRUE(config::export_model_env(c).empty());
    EXPECT_EQ(platform::env_raw("ZORVIK_MODEL"), "");  // present, so never changed
    EXPECT_EQ(platform::env_raw("ZORVIK_VAD_MODEL"), "vad.bin");
    EXPECT_EQ(platform::env_raw("ZORVIK_DICTIONARY"), std::nullopt);  // empty field is not exported

    unset("ZORVIK_MODEL");
    auto problems = config::export_model_env(config::Config{.model = std::string("bad\0path", 8)});
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(platform::env_raw("ZORVIK_MODEL"), std::nullopt);
}

TEST_F(Accessors, PacksDir) {
    set("ZORVIK_PACKS_DIR", "/somewhere/packs");
    EXPECT_EQ(config::packs_dir(), "/somewhere/packs");
    unset("ZORVIK_PACKS_DIR");
    EXPECT_TRUE(config::packs_dir().ends_with("/.zorvik/packs")) << config::packs_dir();
}

TEST_F(Accessors, SetEndpointsTrimsAndClears) {
    config::Config c{.cleanup_endpoint = "old", .local_model_url = "u", .local_model_name = "n"};
    config::config_set_endpoints(c, std::string("  https://new/cleanup "), std::string("   "), std::nullopt);
    EXPECT_EQ(c.cleanup_endpoint, "https://new/cleanup");
    EXPECT_EQ(c.local_model_url, std::nullopt);
    EXPECT_EQ(c.local_model_name, "n");
}

}  // namespace
}  // namespace zorvik
