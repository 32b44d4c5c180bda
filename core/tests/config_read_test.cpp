#include <gtest/gtest.h>

#include "config/config.h"

namespace zorvik {
namespace {

struct Failure {
    std::string message;
    std::string path;     // joined with "."
    std::string spanned;  // the text under the failure's span
};

Failure failure_of(const std::string& text) {
    auto r = config::deserialize_config(text);
    EXPECT_FALSE(r.has_value()) << text;
    if (r) return {};
    const auto& e = r.error();
    Failure f{e.message(), "", ""};
    for (const auto& k : e.path()) f.path += (f.path.empty() ? "" : ".") + k;
    if (e.span()) f.spanned = text.substr(e.span()->begin, e.span()->size());
    EXPECT_EQ(e.input(), text);
    return f;
}

config::Config read(const std::string& text) {
    auto r = config::deserialize_config(text);
    EXPECT_TRUE(r.has_value()) << text << "\n" << (r ? "" : r.error().render());
    return r ? *r : config::Config{};
}

TEST(ConfigRead, RefusesWrongShapesWithTheirTextsPathsAndSpans) {
    struct Case {
        std::string text;
        Failure want;
    } cases[] = {
        {"sounds = \"true\"", {"invalid type: string \"true\", expected a boolean", "sounds", "\"true\""}},
        // Keys are visited in byte order, so hotkey's failure wins whatever the file order.
        {"sounds = 1\nhotkey = 2", {"invalid type: integer `2`, expected a string", "hotkey", "2"}},
        {"cleanup_timeout_ms = -1", {"invalid value: integer `-1`, expected u64", "cleanup_timeout_ms", "-1"}},
        {"cleanup_timeout_ms = 18446744073709551616",
         {"invalid type: integer `18446744073709551616` as i128, expected u64", "cleanup_timeout_ms",
          "18446744073709551616"}},
        {"cleanup_timeout_ms = 170141183460469231731687303715884105728",
         {"invalid type: integer `170141183460469231731687303715884105728` as u128, expected u64", "cleanup_timeout_ms",
          "170141183460469231731687303715884105728"}},
        {"cleanup_timeout_ms = 6000.0",
         {"invalid type: floating point `6000.0`, expected u64", "cleanup_timeout_ms", "6000.0"}},
        {"cleanup_timeout_ms = 6e3",
         {"invalid type: floating point `6000.0`, expected u64", "cleanup_timeout_ms", "6e3"}},
        {"disabled_apps = \"code\"",
         {"invalid type: string \"code\", expected a sequence", "disabled_apps", "\"code\""}},
        {"disabled_apps = [\"a\", \"b\", 3]", {"invalid type: integer `3`, expected a string", "disabled_apps", "3"}},
        {"mode_keys = { text = 5 }", {"invalid type: integer `5`, expected a string", "mode_keys.text", "5"}},
        {"mode_keys = [\"a\"]", {"invalid type: sequence, expected a map", "mode_keys", "[\"a\"]"}},
        {"[integrations]\nname = \"x\"", {"invalid type: map, expected a sequence", "integrations", "[integrations]"}},
        {"integrations = [\"x\"]",
         {"invalid type: string \"x\", expected struct IntegrationEntry", "integrations", "\"x\""}},
        {"[[integrations]]\nevents = \"note\"",
         {"invalid type: string \"note\", expected a sequence", "integrations.events", "\"note\""}},
        {"ignored = 1234567890123456789012345678901234567890",
         {"integer number overflowed", "ignored", "1234567890123456789012345678901234567890"}},
        {"ignored = { deep = [1, 1e400] }", {"floating-point number overflowed", "ignored.deep", "1e400"}},
        {"hotkey = 1979-05-27", {"invalid type: map, expected a string", "hotkey", "1979-05-27"}},
        {"sounds = 0", {"invalid type: integer `0`, expected a boolean", "sounds", "0"}},
        {"hotkey = true", {"invalid type: boolean `true`, expected a string", "hotkey", "true"}},
        // A found string shows its escapes.
        {"sounds = \"a\\tb\\\"\\u0001\"",
         {"invalid type: string \"a\\tb\\\"\\u{1}\", expected a boolean", "sounds", "\"a\\tb\\\"\\u0001\""}},
        {"[[buttons]]\nkind = 5", {"invalid type: integer `5`, expected a string", "buttons.kind", "5"}},
        {"[[buttons]]\nwait = \"yes\"",
         {"invalid type: string \"yes\", expected a boolean", "buttons.wait", "\"yes\""}},
        {"[[buttons]]\nwhere = \"toolbar\"",
         {"invalid type: string \"toolbar\", expected a sequence", "buttons.where", "\"toolbar\""}},
        {"[[buttons]]\ntimeout_ms = -5", {"invalid value: integer `-5`, expected u64", "buttons.timeout_ms", "-5"}},
        {"[buttons]\nid = \"x\"", {"invalid type: map, expected a sequence", "buttons", "[buttons]"}},
        {"buttons = [true]", {"invalid type: boolean `true`, expected struct ButtonEntry", "buttons", "true"}},
        {"[[buttons]]\n[[buttons.steps]]\nkind = 1",
         {"invalid type: integer `1`, expected a string", "buttons.steps.kind", "1"}},
        {"[[buttons]]\nsteps = [\"ocr\"]",
         {"invalid type: string \"ocr\", expected struct StepEntry", "buttons.steps", "\"ocr\""}},
        {"[[buttons]]\nsteps = { kind = \"ocr\" }",
         {"invalid type: map, expected a sequence", "buttons.steps", "{ kind = \"ocr\" }"}},
        {"[[buttons]]\n[[buttons.steps]]\ntimeout_ms = -1",
         {"invalid value: integer `-1`, expected u64", "buttons.steps.timeout_ms", "-1"}},
        {"[[buttons]]\n[[buttons.steps]]\nargs = [\"a\", 2.5]",
         {"invalid type: floating point `2.5`, expected a string", "buttons.steps.args", "2.5"}},
    };
    for (auto& c : cases) {
        Failure got = failure_of(c.text);
        EXPECT_EQ(got.message, c.want.message) << c.text;
        EXPECT_EQ(got.path, c.want.path) << c.text;
        EXPECT_EQ(got.spanned, c.want.spanned) << c.text;
    }
}

TEST(ConfigRead, AcceptsEveryKeyWithItsType) {
    config::Config c = read(
        "hotkey = \"Ctrl+Win\"\npalette_hotkey = 'Ctrl+Shift'\nmodel = 'C:\\m\\base.bin'\nvad_model = \"v\"\n"
        "dictionary = \"d\"\ncleanup_endpoint = \"https://x/cleanup\"\nlocal_model_url = \"http://127.0.0.1:1\"\n"
        "local_model_name = \"n\"\ncleanup_token = \"dpapi:AAAA\"\naccount_email = \"me@x\"\n"
        "cleanup_timeout_ms = 18446744073709551615\ncleanup_escalation = \" ALWAYS \"\ninput_device = \"\"\n"
        "sounds = false\ntranslate_language = \"German\"\ndisabled_apps = []\nhidden_buttons = [\"a\", \"b\"]\n"
        "shown_buttons = [\"c\"]\nHotkey = \"ignored\"\nextra = { any = [1, \"x\", 1979-05-27] }\n"
        "[[integrations]]\nname = \"n\"\nurl = \"u\"\nsecret = \"s\"\nauth = \"hmac\"\nevents = [\"note\"]\n"
        "trigger = \"manual\"\nunknown = 1\n"
        "[[buttons]]\nid = \"b\"\nstdout = \"clipboard\"\nwait = false\ntimeout_ms = 0\napproved = true\n"
        "[[buttons.steps]]\nkind = \"ocr\"\nKind = 5\n"
        "[mode_keys]\nvideo = \"V\"\nfree = \"F\"\n");
    EXPECT_EQ(c.hotkey, "Ctrl+Win");
    EXPECT_EQ(c.model, "C:\\m\\base.bin");
    EXPECT_EQ(c.cleanup_timeout_ms, UINT64_MAX);
    EXPECT_EQ(c.cleanup_escalation, " ALWAYS ");  // stored as written
    EXPECT_EQ(c.input_device, "");
    EXPECT_EQ(c.sounds, false);
    EXPECT_EQ(c.disabled_apps, std::vector<std::string>{});
    EXPECT_EQ(c.hidden_buttons, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(c.integrations->size(), 1u);
    EXPECT_EQ((*c.integrations)[0].trigger, "manual");
    ASSERT_EQ(c.buttons->size(), 1u);
    const config::ButtonEntry& b = (*c.buttons)[0];
    EXPECT_EQ(b.stdout_to, "clipboard");
    EXPECT_EQ(b.timeout_ms, 0u);
    EXPECT_EQ(b.approved, true);
    ASSERT_EQ(b.steps->size(), 1u);
    EXPECT_EQ((*b.steps)[0], config::StepEntry{.kind = "ocr"});
    EXPECT_EQ(c.mode_keys, (std::map<std::string, std::string>{{"free", "F"}, {"video", "V"}}));
}

TEST(ConfigRead, EmptyAndCommentOnlyFilesAreTheDefaultRecord) {
    EXPECT_EQ(read(""), config::Config{});
    EXPECT_EQ(read("# just a note\n\n   # another\n"), config::Config{});
    EXPECT_EQ(read("Hotkey = \"Ctrl+Alt\"\nhot_key = 1\n"), config::Config{});
    EXPECT_EQ(read("hotkey = \"\"").hotkey, "");
}

TEST(ConfigRead, ArrayAndDateTimeElementsOfRecordLists) {
    config::Config c = read(
        "buttons = [[\"one\", \"One\"], [\"two\", \"Two\", \"k\", \"i\", [\"palette\"], \"command\", \"\", \"ls\", "
        "[\"-l\"], false, \"ignore\", 5, true, \"selection\", [], \"beyond\"], 1979-05-27]\n"
        "integrations = [[\"n\", \"https://u\"]]\n"
        "mode_keys = 1979-05-27T07:32:00Z\n");
    ASSERT_EQ(c.buttons->size(), 3u);
    EXPECT_EQ((*c.buttons)[0], (config::ButtonEntry{.id = "one", .label = "One"}));
    const config::ButtonEntry& two = (*c.buttons)[1];
    EXPECT_EQ(two.where, std::vector<std::string>{"palette"});
    EXPECT_EQ(two.wait, false);
    EXPECT_EQ(two.timeout_ms, 5u);
    EXPECT_EQ(two.steps, std::vector<config::StepEntry>{});
    EXPECT_EQ((*c.buttons)[2], config::ButtonEntry{});  // a date-time reads as an entry with no keys
    EXPECT_EQ((*c.integrations)[0], (config::IntegrationEntry{.name = "n", .url = "https://u"}));
    ASSERT_EQ(c.mode_keys->size(), 1u);
    EXPECT_EQ(c.mode_keys->begin()->second, "1979-05-27T07:32:00Z");
}

TEST(ConfigRead, RendersTheWorkedExample) {
    auto r = config::deserialize_config("hotkey = \"Ctrl+Win\"\nmodel = \"m\"\nsounds = \"yes\"\n");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().render(),
              "TOML parse error at line 3, column 10\n"
              "  |\n"
              "3 | sounds = \"yes\"\n"
              "  |          ^^^^^\n"
              "invalid type: string \"yes\", expected a boolean\n");
}

TEST(ConfigRead, ErrorInsideTheThirdElementPointsAtIt) {
    auto r = config::deserialize_config("hidden_buttons = [\n    \"a\",\n    \"b\",\n    false,\n]\n");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().render(),
              "TOML parse error at line 4, column 5\n"
              "  |\n"
              "4 |     false,\n"
              "  |     ^^^^^\n"
              "invalid type: boolean `false`, expected a string\n");
}

TEST(ConfigRead, SyntaxFaultsAreTheReadersOwn) {
    for (const char* text : {"hotkey = \"a\"\nhotkey = \"b\"", "[[buttons]]\nid = \"a\"\nid = \"b\"",
                             "[[buttons]]\n[[buttons.steps]]\nkind = \"a\"\nkind = \"b\"", "sounds = yes"}) {
        auto r = config::deserialize_config(text);
        ASSERT_FALSE(r.has_value()) << text;
        EXPECT_TRUE(r.error().render().starts_with("TOML parse error at line ")) << text;
    }
}

TEST(ConfigRead, FieldIds) {
    EXPECT_EQ(config::config_field_id("hotkey"), 0u);
    EXPECT_EQ(config::config_field_id("cleanup_timeout_ms"), 10u);
    EXPECT_EQ(config::config_field_id("mode_keys"), 20u);
    EXPECT_EQ(config::config_field_id("Hotkey"), std::nullopt);
}

}  // namespace
}  // namespace zorvik
