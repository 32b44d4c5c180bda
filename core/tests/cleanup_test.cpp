#include "cleanup/cleanup.h"

#include <gtest/gtest.h>

using namespace zorvik;

namespace {

std::string words(int n, std::string_view word = "word") {
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += word;
    }
    return s;
}

}  // namespace

TEST(Cleanup, WordLettersLower) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Um,", "um"},
        {"UMM", "umm"},
        {"uh.", "uh"},
        {"um2", "um"},
        {"uh-huh", "uhhuh"},
        {"don't", "dont"},
        {"42", ""},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
        {"\xC4\xB0", "i\xCC\x87"},                 // İ lower-cases to two characters
        {"\xC2\xAA", "\xC2\xAA"},                  // ª: alphabetic from U+00AA on
        {"\xC2\xB5", "\xC2\xB5"},                  // µ is alphabetic and already lower case
        {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x83"},  // each letter mapped on its own: no final sigma
        {"\xE2\x80\xA6", ""},
    };
    for (const auto& [word, key] : cases) EXPECT_EQ(cleanup::word_letters_lower(word), key) << word;
}

TEST(Cleanup, RulesPass) {
    dictionary::Dictionary none;
    dictionary::Dictionary dict;
    dict.replacements = {{"gh", "GitHub"}, {"nothing", ""}};
    dict.extra_fillers = {"like", "uhhuh"};
    struct Case {
        std::string raw;
        const dictionary::Dictionary& dict;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"um uh hmm", none, ""},
        {"  hello world  ", none, "Hello world."},
        {"Hello world.", none, "Hello world."},
        {"Hello world?", none, "Hello world?"},
        {"hello\n\tworld   again", none, "Hello world again."},
        {"wait\xE2\x80\xA6", none, "Wait\xE2\x80\xA6."},
        {"quote \xC2\xBB", none, "Quote \xC2\xBB."},
        {"end\xE3\x80\x82", none, "End\xE3\x80\x82."},
        {"\xC3\x9F is sharp", none, "SS is sharp."},
        {"\xC3\xA9t\xC3\xA9 here", none, "\xC3\x89t\xC3\xA9 here."},
        {"Um, so I think", none, "So I think."},
        {"umbrella", none, "Umbrella."},
        {"hmmm yes", none, "Hmmm yes."},
        {"uh-huh ok", none, "Uh-huh ok."},
        {"uh-huh ok", dict, "Ok."},
        {"LIKE, it works", dict, "It works."},
        {"see gh now", dict, "See GitHub now."},
        {"gh", dict, "GitHub."},
        {"nothing", dict, ""},
        {"42 apples", none, "42 apples."},
        {"ends with symbol ~", none, "Ends with symbol ~"},
    };
    for (const Case& c : cases) EXPECT_EQ(cleanup::clean_by_rules(c.raw, c.dict), c.expected) << c.raw;
}

TEST(Cleanup, EscalationTest) {
    dictionary::Dictionary none;
    struct Case {
        std::string raw;
        bool due;
    };
    std::string thirty = words(30) + "?!";
    std::string comma26 = words(13) + ", " + words(13);
    const std::vector<Case> cases{
        {"make this a bullet list", true},
        {"Please TRANSLATE this", true},
        {"it was translated yesterday", true},  // a plain substring, no word boundaries
        {"she rewrites it", true},
        {"bullet  list please", false},
        {"as a commit message", true},
        {words(26), true},
        {words(25), false},
        {comma26, false},
        {thirty, true},
        {words(26) + " um um", true},
        {"um " + words(25), false},  // the count is of the rules text, fillers gone
        {words(26) + ": done", false},
    };
    for (const Case& c : cases) {
        const std::string rules = cleanup::clean_by_rules(c.raw, none);
        EXPECT_EQ(cleanup::escalation_due(c.raw, rules), c.due) << c.raw;
    }
}

TEST(Cleanup, RouteTexts) {
    EXPECT_EQ(cleanup::route_text(cleanup::CleanupRoute::Untouched), "untouched");
    EXPECT_EQ(cleanup::route_text(cleanup::CleanupRoute::Rules), "rules");
    EXPECT_EQ(cleanup::route_text(cleanup::CleanupRoute::Llm), "llm");
    EXPECT_EQ(cleanup::route_text(cleanup::CleanupRoute::LlmFailed), "llm_failed");
}

TEST(Cleanup, RoutesWithoutAClient) {
    dictionary::Dictionary dict;
    dict.replacements = {{"gone", ""}};
    struct Case {
        std::string raw;
        config::EscalationMode mode;
        std::string text;
        cleanup::CleanupRoute route;
    };
    const std::vector<Case> cases{
        {"um uh hmm", config::EscalationMode::Always, "", cleanup::CleanupRoute::Untouched},
        {"  hello world  ", config::EscalationMode::Never, "Hello world.", cleanup::CleanupRoute::Rules},
        {" Hello world. ", config::EscalationMode::Auto, "Hello world.", cleanup::CleanupRoute::Untouched},
        {"gone", config::EscalationMode::Always, "", cleanup::CleanupRoute::Untouched},
        // Escalation due but nobody to ask: the rules text, route "rules" even when unchanged.
        {"Hello world.", config::EscalationMode::Always, "Hello world.", cleanup::CleanupRoute::Rules},
        {"make it a bullet list.", config::EscalationMode::Auto, "Make it a bullet list.",
         cleanup::CleanupRoute::Rules},
    };
    for (const Case& c : cases) {
        const cleanup::CleanupResult r =
            cleanup::clean_transcript(c.raw, uia::FocusContext{}, nullptr, dict, c.mode, quiet_logger());
        EXPECT_EQ(r.text, c.text) << c.raw;
        EXPECT_EQ(r.route, c.route) << c.raw;
    }
}
