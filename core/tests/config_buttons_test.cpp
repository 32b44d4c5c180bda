// The checks of buttons, chain steps and integrations in the settings file, with the
// problem texts the config view shows, and turning edited records into stored entries.
#include <gtest/gtest.h>

#include "config/buttons.h"
#include "config/config.h"
#include "config/integrations.h"
#include "hotkey/palette.h"

namespace zorvik {
namespace {

using Strings = std::vector<std::string>;

config::Config parsed(const std::string& toml) {
    auto c = config::deserialize_config(toml);
    EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().render()) << "\n" << toml;
    return c ? *c : config::Config{};
}

const std::string kHook = "[[integrations]]\nname = \"hook\"\nurl = \"https://example.test/in\"\nsecret = \"s\"\n\n";

// The problem of each button, in file order, as the config view shows them.
Strings button_problems(const config::Config& c) {
    const auto names =
        config::accepted_integration_names(c.integrations.value_or(std::vector<config::IntegrationEntry>{}));
    Strings out;
    for (const auto& s : config::build_button_statuses(c.buttons.value_or(std::vector<config::ButtonEntry>{}), names,
                                                       hotkey::mode_key_labels(c)))
        out.push_back(s.problem);
    return out;
}

TEST(ButtonChecks, RefusalTexts) {
    struct Case {
        std::string body;  // the keys of one [[buttons]] table after id
        std::string problem;
    };
    const Case cases[] = {
        {"kind = \"webhook\"\nintegration = \"hook\"", ""},
        {"kind = \" Chain \"\nsteps = [{kind = \"summarize\"}]", ""},
        {"where = []\nkind = \"webhook\"", "has an empty `where` list — it would appear nowhere"},
        {"where = [\" Palette \", \"HISTORY\"]\nkind = \"webhook\"\nintegration = \"hook\"", ""},
        {"where = [\"tray\"]", "place \"tray\" is not one of toolbar, palette, history"},
        {"key = \"ab\"", "key \"ab\" is not a single letter or digit"},
        {"key = \"é\"", "key \"é\" is not a single letter or digit"},
        {"key = \"s\"\nkind = \"webhook\"", "key \"S\" collides with the built-in ScreenGrab key on the toolbar"},
        {"key = \"m\"\nwhere = [\"palette\"]", "key \"M\" collides with the Meeting mode key on the palette"},
        {"key = \"  \"\nkind = \"webhook\"\nintegration = \"hook\"", ""},
        {"label = \"x\"", "has no kind — webhook, command or chain"},
        {"kind = \"script\"", "kind \"script\" is not one of webhook, command, chain"},
        {"kind = \"  \"", "kind \"\" is not one of webhook, command, chain"},
        {"kind = \"webhook\"", "kind is webhook but names no integration"},
        {"kind = \"webhook\"\nintegration = \"Hook\"",
         "names integration \"Hook\", which does not exist (or was itself refused)"},
        {"kind = \"command\"", "kind is command but has no command"},
        {"kind = \"command\"\ncommand = \"x\"\nstdout = \" Paste \"",
         "stdout \" Paste \" is not one of insert, clipboard, notify, ignore"},
        {"kind = \"command\"\ncommand = \"x\"\nwait = false",
         "wait = false cannot route stdout — set stdout = \"ignore\", or wait"},
        {"kind = \"command\"\ncommand = \"x\"\nwait = false\nstdout = \"IGNORE\"", ""},
        {"kind = \"chain\"", "kind is chain but has no steps"},
        {"kind = \"chain\"\nsteps = []", "kind is chain but has no steps"},
        {"kind = \"chain\"\nsteps = [{language = \"fr\"}]",
         "step 1 has no kind — one of ocr, translate, summarize, prompt, webhook, command"},
        {"kind = \"chain\"\nsteps = [{kind = \"\"}]",
         "step 1: kind \"\" is not one of ocr, translate, summarize, prompt, webhook, command"},
        {"kind = \"chain\"\nsteps = [{kind = \"translate\"}, {kind = \" OCR \"}]",
         "step 2 is ocr, which reads an image and so can only be the first step"},
        {"kind = \"chain\"\nsteps = [{kind = \"summarize\"}, {kind = \"prompt\", prompt = \" \"}]",
         "step 2 is a prompt with no prompt text"},
        {"kind = \"chain\"\nsteps = [{kind = \"webhook\"}]", "step 1 is a webhook but names no integration"},
        {"kind = \"chain\"\nsteps = [{kind = \"webhook\", integration = \"gone\"}]",
         "step 1 names integration \"gone\", which does not exist (or was itself refused)"},
        {"kind = \"chain\"\nsteps = [{kind = \"command\"}]", "step 1 is a command but has no command"},
        {"kind = \"chain\"\nsteps = [{kind = \" OCR \"}]", ""},
        {"kind = \"chain\"\ninput = \"clipboard\"\nsteps = [{kind = \"ocr\"}]",
         "input \"clipboard\" cannot feed an ocr first step — it reads an image (input = \"image\")"},
        {"kind = \"chain\"\ninput = \"Image\"\nsteps = [{kind = \"translate\"}]",
         "input \"image\" needs an ocr first step to read it — step 1 is translate"},
        {"kind = \"chain\"\ninput = \"screen\"\nsteps = [{kind = \"translate\"}]",
         "input \"screen\" is not one of selection, clipboard, image"},
    };
    for (const auto& c : cases) {
        const config::Config config = parsed(kHook + "[[buttons]]\nid = \"b\"\n" + c.body + "\n");
        EXPECT_EQ(button_problems(config), Strings{c.problem}) << c.body;
    }
}

TEST(ButtonChecks, OnlyAcceptedButtonsTakeIdsAndKeys) {
    const config::Config c =
        parsed(kHook +
               "[[buttons]]\nid = \" one \"\nkind = \"bogus\"\nkey = \"7\"\n\n"
               "[[buttons]]\nid = \"one\"\nkind = \"webhook\"\nintegration = \"hook\"\nkey = \"7\"\n\n"
               "[[buttons]]\nid = \"one\"\nkind = \"webhook\"\nintegration = \"hook\"\n\n"
               "[[buttons]]\nid = \"two\"\nwhere = [\"palette\"]\nkey = \"7\"\n\n"
               "[[buttons]]\nid = \"   \"\n\n"
               "[[buttons]]\n");
    EXPECT_EQ(button_problems(c),
              (Strings{"kind \"bogus\" is not one of webhook, command, chain", "", "duplicates an earlier button's id",
                       "key \"7\" collides with button \"one\"", "has no id — every [[buttons]] entry needs one",
                       "has no id — every [[buttons]] entry needs one"}));
    const auto statuses = config::build_button_statuses(*c.buttons, Strings{"hook"}, hotkey::mode_key_labels(c));
    EXPECT_EQ(statuses[0].id, "one");
    EXPECT_EQ(statuses[4].id, "#5");
    const events::ButtonView& empty = statuses[5];
    EXPECT_EQ(empty.id, "#6");
    EXPECT_EQ(empty.where, Strings{"toolbar"});
    EXPECT_EQ(empty.stdout_mode, "insert");
    EXPECT_EQ(empty.timeout_ms, 30000u);
    EXPECT_TRUE(empty.wait);
    EXPECT_FALSE(empty.approved);

    const config::ActionList list = config::build_action_list(*c.buttons, Strings{"hook"}, hotkey::mode_key_labels(c));
    ASSERT_EQ(list.actions.size(), 1u);
    EXPECT_EQ(list.actions[0].key_char, u'7');
    EXPECT_EQ(list.problems[0], "button \"one\": kind \"bogus\" is not one of webhook, command, chain");
    EXPECT_EQ(list.problems[3], "button \"#5\": has no id — every [[buttons]] entry needs one");
}

TEST(ButtonChecks, StepsShowTheirDefaultsInTheView) {
    const config::Config c = parsed(
        "[[buttons]]\nid = \"c\"\nkind = \"chain\"\n"
        "[[buttons.steps]]\nkind = \"command\"\ncommand = \" tr \"\nargs = [\" a \"]\n"
        "[[buttons.steps]]\nkind = \"command\"\ncommand = \"x\"\ntimeout_ms = 0\n");
    const auto view = config::build_button_statuses(*c.buttons, {}, hotkey::mode_key_labels(c));
    ASSERT_EQ(view[0].steps.size(), 2u);
    EXPECT_EQ(view[0].steps[0].timeout_ms, 30000u);
    EXPECT_EQ(view[0].steps[1].timeout_ms, 0u);
    const auto list = config::build_action_list(*c.buttons, {}, hotkey::mode_key_labels(c));
    ASSERT_EQ(list.actions.size(), 1u);
    EXPECT_EQ(list.actions[0].steps[0].command, "tr");
    EXPECT_EQ(list.actions[0].steps[0].args, Strings{" a "});
    EXPECT_EQ(list.actions[0].steps[1].timeout_ms, 0u);
}

TEST(IntegrationChecks, RefusalTextsAndStatuses) {
    struct Case {
        std::string body;
        std::string problem;
    };
    const Case cases[] = {
        {"url = \"https://a.test\"\nsecret = \"s\"", "has no name — every [[integrations]] entry needs one"},
        {"name = \"h\"\nsecret = \"s\"", "has no url"},
        {"name = \"h\"\nurl = \"HTTPS://a.test\"\nsecret = \"s\"", "url \"HTTPS://a.test\" is not http(s)"},
        {"name = \"h\"\nurl = \"ftp://a\\tb\"\nsecret = \"s\"", "url \"ftp://a\\tb\" is not http(s)"},
        {"name = \"h\"\nurl = \" http://a.test \"\nsecret = \"s\"\nauth = \" Bearer \"", ""},
        {"name = \"h\"\nurl = \"http://a.test\"\nsecret = \"s\"\nauth = \"\"",
         "auth \"\" is not one of hmac, bearer, header"},
        {"name = \"h\"\nurl = \"http://a.test\"\nsecret = \"  \"", "has no secret"},
        {"name = \"h\"\nurl = \"http://a.test\"\nsecret = \"s\"\nevents = []",
         "has an empty events list — it would deliver nothing"},
        {"name = \"h\"\nurl = \"http://a.test\"\nsecret = \"s\"\nevents = [\"Note \"]", ""},
        {"name = \"h\"\nurl = \"http://a.test\"\nsecret = \"s\"\nevents = [\" \"]",
         "event \"\" is not one of note, capture, translation"},
        {"name = \"h\"\nurl = \"http://a.test\"\nsecret = \"s\"\ntrigger = \"later\"",
         "trigger \"later\" is not one of auto, manual"},
        {"name = \"h\"\nurl = \"http://a.test\"\nsecret = \"dpapi:%%%\"\ntrigger = \" MANUAL \"", ""},
    };
    for (const auto& c : cases) {
        const config::Config config = parsed("[[integrations]]\n" + c.body + "\n");
        const auto statuses = config::build_integration_statuses(*config.integrations);
        ASSERT_EQ(statuses.size(), 1u);
        EXPECT_EQ(statuses[0].problem, c.problem) << c.body;
    }
}

TEST(IntegrationChecks, RefusedEntriesShowTheirOwnValuesAndReserveNothing) {
    const config::Config c = parsed(
        "[[integrations]]\nname = \"hook\"\nurl = \"mailto:x\"\nsecret = \"  \"\n\n"
        "[[integrations]]\nname = \" hook \"\nurl = \" https://a.test \"\nsecret = \"s\"\ntrigger = \"Manual\"\n\n"
        "[[integrations]]\nurl = \"https://b.test\"\n\n"
        "[[integrations]]\nname = \"hook\"\nurl = \"https://c.test\"\nsecret = \"s\"\n");
    const auto s = config::build_integration_statuses(*c.integrations);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].problem, "url \"mailto:x\" is not http(s)");
    EXPECT_EQ(s[0].auth, "hmac");
    EXPECT_EQ(s[0].events, (Strings{"note", "capture", "translation"}));
    EXPECT_EQ(s[0].trigger, "auto");
    EXPECT_FALSE(s[0].has_secret);
    EXPECT_EQ(s[1].name, "hook");
    EXPECT_EQ(s[1].url, "https://a.test");
    EXPECT_EQ(s[1].trigger, "manual");
    EXPECT_TRUE(s[1].has_secret);
    EXPECT_EQ(s[1].problem, "");
    EXPECT_EQ(s[2].name, "#3");
    EXPECT_EQ(s[3].problem, "duplicates an earlier entry's name");
    const auto load = load_integrations(*c.integrations);
    EXPECT_EQ(load.problems, (Strings{"integration \"hook\": url \"mailto:x\" is not http(s)",
                                      "integration \"#3\": has no name — every [[integrations]] entry needs one",
                                      "integration \"hook\": duplicates an earlier entry's name"}));
    ASSERT_EQ(load.accepted.size(), 1u);
    EXPECT_EQ(load.accepted[0].auth, config::IntegrationAuth::Hmac);
}

TEST(SettingsEdits, IntegrationSecretsCarryOverByTrimmedName) {
    const std::vector<config::IntegrationEntry> saved = {{.name = "  hook", .url = "u", .secret = "dpapi:AAAA"},
                                                         {.name = "bare", .url = "u"}};
    const std::vector<cmd::IntegrationEdit> edits = {{.name = "hook ", .url = "v", .secret = "   "},
                                                     {.name = "bare", .url = "v"},
                                                     {.name = "other", .url = "v"},
                                                     {.name = "hook", .url = "v", .secret = "new"}};
    const auto out = config::integration_entries_from_edits(edits, saved);
    EXPECT_EQ(out[0].secret, "dpapi:AAAA");
    EXPECT_EQ(out[1].secret, std::nullopt);
    EXPECT_EQ(out[2].secret, std::nullopt);
    EXPECT_EQ(out[3].secret, "new");
}

TEST(SettingsEdits, StepsAreStoredWithoutTheirDefaults) {
    const config::StepEntry a =
        config::step_entry_from_spec({.kind = "command", .language = "  ", .command = "x", .timeout_ms = 30000});
    EXPECT_EQ(a, (config::StepEntry{.kind = "command", .command = "x"}));
    const config::StepEntry b =
        config::step_entry_from_spec({.kind = " prompt ", .prompt = " p ", .args = {""}, .timeout_ms = 5000});
    EXPECT_EQ(b, (config::StepEntry{.kind = " prompt ", .prompt = " p ", .args = Strings{""}, .timeout_ms = 5000u}));
    EXPECT_EQ(config::step_entry_from_spec({.kind = "ocr"}).timeout_ms, std::nullopt);
}

// Approval survives an edit only while the button would run exactly the same commands.
TEST(SettingsEdits, ApprovalFollowsTheCommandLines) {
    const std::vector<config::ButtonEntry> saved = {
        {.id = " cmd ", .label = "old", .kind = "Command", .command = "ls", .args = Strings{"-l"}, .approved = true},
        {.id = "  ", .kind = "command", .command = "a", .approved = true},
        {.id = "chain",
         .kind = "chain",
         .approved = true,
         .steps = std::vector<config::StepEntry>{{.kind = " COMMAND ", .command = "x", .args = Strings{"1"}}}},
    };
    struct Case {
        cmd::ButtonEdit edit;
        std::optional<bool> approved;
    };
    const Case cases[] = {
        {{.id = "cmd", .label = "new", .kind = "command", .command = " ls ", .args = Strings{"-l"}}, true},
        {{.id = "cmd", .kind = "COMMAND", .command = "ls", .args = Strings{"-la"}}, std::nullopt},
        {{.id = "cmd", .kind = "Command", .command = "rm", .args = Strings{"-l"}}, std::nullopt},
        {{.id = "cmd", .kind = "Command", .command = "ls"}, std::nullopt},
        {{.id = "", .kind = "command", .command = "a"}, true},
        {{.id = "chain",
          .kind = "chain",
          .steps = std::vector<cmd::StepSpec>{{.kind = "command", .command = "x", .args = {"1"}}}},
         true},
        {{.id = "chain",
          .kind = "chain",
          .steps = std::vector<cmd::StepSpec>{{.kind = "Command", .command = "y", .args = {"1"}}}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto out = config::button_entries_from_edits({c.edit}, saved);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].approved, c.approved) << c.edit.id << " " << c.edit.command.value_or("");
    }
}

}  // namespace
}  // namespace zorvik
