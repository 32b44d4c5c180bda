#include <gtest/gtest.h>

#include "config/helpers.h"
#include "config/secrets.h"
#include "fake_secret.h"
#include "zorvik/common/text.h"

namespace zorvik {
namespace {

TEST(SquashContext, JoinsWhiteSpaceAndKeepsTheLast400Characters) {
    EXPECT_EQ(config::squash_context("  a\tb\n\nc  d \x01 e\xC2\x85"
                                     "f  "),
              "a b c d e f");
    EXPECT_EQ(config::squash_context(""), "");
    EXPECT_EQ(config::squash_context(" \t\n"), "");
    std::string s401 = "x" + std::string(399, 'y') + "z";
    EXPECT_EQ(config::squash_context(s401), std::string(399, 'y') + "z");
    std::string s400 = std::string(400, 'q');
    EXPECT_EQ(config::squash_context(s400 + "   \n"), s400);
    // Characters, not bytes: 401 two-byte letters keep 400 of them.
    std::string wide;
    for (int k = 0; k < 401; ++k) wide += "\xC3\xA9";
    EXPECT_EQ(char_count(config::squash_context(wide)), 400u);
}

TEST(DescribeElement, PartsAndFallback) {
    struct Case {
        config::ElementRecord e;
        const char* want;
    } cases[] = {
        {{}, "unknown"},
        {{.name = "", .control_type = "", .value = ""}, "unknown"},
        {{.control_type = "Edit"}, "<Edit>"},
        {{.name = "Search", .control_type = "Edit", .value = "hello"}, "Search <Edit> \"hello\""},
        {{.name = " spaced ", .value = "a\"b"}, " spaced  \"a\"b\""},
    };
    for (const auto& c : cases) EXPECT_EQ(describe_element(c.e), c.want);
}

TEST(TextTarget, ExactControlTypes) {
    for (const char* no :
         {"", "List", "Button", "Window", "ToolBar", "CheckBox", "MenuItem", "ListItem", "Hyperlink", "RadioButton"})
        EXPECT_FALSE(config::is_text_target_control({.control_type = no})) << no;
    EXPECT_FALSE(config::is_text_target_control({}));
    for (const char* yes : {"Edit", "Document", "ComboBox", "Pane", "list", "button "})
        EXPECT_TRUE(config::is_text_target_control({.control_type = yes})) << yes;
}

TEST(ReplacementFrom, MatchesStringsIgnoringAsciiCase) {
    auto doc = toml::parse(
        "[[replacements]]\nfrom = \"Teh\"\nto = \"the\"\n"
        "[[replacements]]\nfrom = 5\n"
        "[[replacements]]\nto = \"x\"\n"
        "[[replacements]]\nfrom = \"ÉCOLE\"\n");
    ASSERT_TRUE(doc.has_value());
    const auto& items = doc->root.find("replacements")->items;
    EXPECT_TRUE(config::replacement_from_matches("teh", items[0]));
    EXPECT_TRUE(config::replacement_from_matches("TEH", items[0]));
    EXPECT_FALSE(config::replacement_from_matches("te", items[0]));
    EXPECT_FALSE(config::replacement_from_matches("5", items[1]));
    EXPECT_FALSE(config::replacement_from_matches("", items[2]));
    EXPECT_FALSE(config::replacement_from_matches("école", items[3]));  // only ASCII letters fold
}

TEST(SettingsJson, RecordsInTheirMemberOrder) {
    std::string out;
    JsonWriter w(out);
    w.begin_array();
    config::serialize_replacement(w, "teh", "the \"x\"");
    config::serialize_button_info(
        w, {.id = "grab", .label = "Grab", .surface = "toolbar", .mode = "m", .detail = "d", .hidden = true});
    config::serialize_button_info2(w, {.id = "video", .label = "Video", .key = "V", .default_key = "V"});
    w.end_array();
    EXPECT_EQ(
        out,
        "[{\"from\":\"teh\",\"to\":\"the \\\"x\\\"\"},"
        "{\"id\":\"grab\",\"label\":\"Grab\",\"surface\":\"toolbar\",\"mode\":\"m\",\"detail\":\"d\",\"hidden\":true},"
        "{\"id\":\"video\",\"label\":\"Video\",\"key\":\"V\",\"default_key\":\"V\"}]");
}

TEST(ProtectConfigSecrets, ProtectsPlainSecretsOnly) {
    platform::fake::FakeSecretProtector secrets;
    config::Config c;
    c.cleanup_token = "  tok  ";
    c.integrations = std::vector<config::IntegrationEntry>{
        {.name = "a", .secret = "s1"},
        {.name = "b", .secret = "dpapi:already"},
        {.name = "c", .secret = "   "},
        {.name = "d"},
    };
    auto r = config::protect_config_secrets(c, secrets);
    EXPECT_TRUE(r.changed);
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(*platform::unprotect_secret(secrets, *c.cleanup_token), "tok");  // trimmed before sealing
    EXPECT_EQ(*platform::unprotect_secret(secrets, *(*c.integrations)[0].secret), "s1");
    EXPECT_EQ((*c.integrations)[1].secret, "dpapi:already");
    EXPECT_EQ((*c.integrations)[2].secret, "   ");
    EXPECT_EQ((*c.integrations)[3].secret, std::nullopt);
    EXPECT_FALSE(config::protect_config_secrets(c, secrets).changed);
}

TEST(ProtectConfigSecrets, ASecretThatCannotBeProtectedIsReportedWithoutItsText) {
    platform::fake::FakeSecretProtector secrets;
    secrets.refuse_seal = true;
    config::Config c;
    c.cleanup_token = "tok-secret";
    c.integrations =
        std::vector<config::IntegrationEntry>{{.name = " hooks ", .secret = "hook-secret"}, {.secret = "x-secret"}};
    auto r = config::protect_config_secrets(c, secrets);
    EXPECT_FALSE(r.changed);
    ASSERT_EQ(r.problems.size(), 3u);
    EXPECT_NE(r.problems[0].find("cleanup token"), std::string::npos);
    EXPECT_NE(r.problems[1].find("integration hooks"), std::string::npos);
    EXPECT_NE(r.problems[2].find("integration #2"), std::string::npos);
    for (const auto& p : r.problems) {
        EXPECT_EQ(p.find("tok-secret"), std::string::npos);
        EXPECT_EQ(p.find("hook-secret"), std::string::npos);
    }
    EXPECT_EQ(c.cleanup_token, "tok-secret");  // stays as it was
}

}  // namespace
}  // namespace zorvik
