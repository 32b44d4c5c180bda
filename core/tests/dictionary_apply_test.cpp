// Dictionary edits applied to the file's own text, and the dictionary page's view of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dictionary/apply_edit.h"
#include "dictionary/dictionary.h"
#include "dictionary/view.h"
#include "dictionary_cases.h"
#include "zorvik/common/fs.h"

using namespace zorvik;
namespace fs = std::filesystem;

namespace {

const fs::path fixtures = fs::path(ZORVIK_SOURCE_DIR) / "core" / "tests" / "fixtures" / "dictionary";

std::string fixture(const std::string& name) {
    if (name.empty()) return {};
    auto text = read_file(fixtures / name);
    EXPECT_TRUE(text) << name;
    return text ? *text : std::string{};
}

std::vector<cmd::Edit> edits(std::string_view json_text) {
    auto v = json::parse(json_text);
    EXPECT_TRUE(v) << json_text;
    auto list = cmd::content_edit_list(*v);
    EXPECT_TRUE(list) << json_text;
    return list ? *list : std::vector<cmd::Edit>{};
}

Result<std::string> apply_list(std::string_view text, std::vector<cmd::Edit> list,
                               std::span<const dictionary::VocabularyLibrary> packs = {}) {
    return dictionary::apply_edit_with(text, list, packs);
}

dictionary::VocabularyLibrary library(std::string id, std::string title, std::vector<std::string> terms) {
    return dictionary::VocabularyLibrary{std::move(id), std::move(title), "", std::move(terms)};
}

}  // namespace

TEST(DictionaryApply, FixtureCasesGiveTheGoldenFileOrTheExactRefusal) {
    // ZORVIK_WRITE_GOLDEN=1 rewrites the golden files from the current behaviour (review the diff).
    const bool write = std::getenv("ZORVIK_WRITE_GOLDEN") != nullptr;
    for (const auto& c : test_support::dictionary_edit_cases()) {
        SCOPED_TRACE(c.name);
        const std::string before = fixture(c.fixture);
        auto after = apply_list(before, edits(c.edits));
        if (c.golden.empty()) {
            ASSERT_FALSE(after) << *after;
            EXPECT_EQ(after.error().display(), c.refusal);
            continue;
        }
        ASSERT_TRUE(after) << after.error().display();
        if (write && c.golden != c.fixture) {
            fs::create_directories(fixtures / "golden");
            std::ofstream(fixtures / "golden" / c.golden, std::ios::binary) << *after;
        }
        const fs::path golden = c.golden == c.fixture ? fixtures / c.golden : fixtures / "golden" / c.golden;
        EXPECT_EQ(*after, fixture(fs::relative(golden, fixtures).string()));
        EXPECT_TRUE(dictionary::parse_dictionary_text(*after)) << *after;
    }
}

TEST(DictionaryApply, NewEntriesFollowTheArraysLayout) {
    struct Case {
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"vocabulary = [\"a\", \"b\"]\n", "vocabulary = [\"a\", \"b\", \"c\"]\n"},
        {"vocabulary = []\n", "vocabulary = [\"c\"]\n"},
        {"vocabulary = [ ]\n", "vocabulary = [\"c\" ]\n"},
        {"vocabulary = [\n  \"a\",\n  \"b\"\n]\n", "vocabulary = [\n  \"a\",\n  \"b\",\n  \"c\",\n]\n"},
        {"vocabulary = [\n\t\"a\",\n]\n", "vocabulary = [\n\t\"a\",\n\t\"c\",\n]\n"},
        {"vocabulary = [\n]\n", "vocabulary = [\n    \"c\",\n]\n"},
        {"vocabulary = [ # mine\n  ]\n", "vocabulary = [\n  \"c\", # mine\n  ]\n"},
        {"# top\nvocabulary = [\"a\"] # note\n\n# tail\n", "# top\nvocabulary = [\"a\", \"c\"] # note\n\n# tail\n"},
        // A new key goes after the last top-level key, or ahead of the first section.
        {"include_defaults = true\n# x\n", "include_defaults = true\nvocabulary = [\"c\"]\n# x\n"},
        {"[[replacements]]\nfrom = \"a\"\nto = \"b\"\n",
         "vocabulary = [\"c\"]\n\n[[replacements]]\nfrom = \"a\"\nto = \"b\"\n"},
        {"# mine\n\n[[replacements]]\nfrom = \"a\"\nto = \"b\"\n",
         "# mine\nvocabulary = [\"c\"]\n\n[[replacements]]\nfrom = \"a\"\nto = \"b\"\n"},
        {"include_defaults = false", "include_defaults = false\nvocabulary = [\"c\"]\n"},
    };
    for (const auto& c : cases) {
        auto after = apply_list(c.before, {cmd::AddVocabulary{"c"}});
        ASSERT_TRUE(after) << c.before << after.error().display();
        EXPECT_EQ(*after, c.after) << c.before;
    }
}

TEST(DictionaryApply, RemovedEntriesTakeTheirOwnLineAndLeaveTheirNeighboursComments) {
    struct Case {
        std::string before;
        std::string term;
        std::string after;
    };
    const Case cases[] = {
        {"vocabulary = [\"a\", \"b\", \"c\"]\n", "a", "vocabulary = [\"b\", \"c\"]\n"},
        {"vocabulary = [\"a\", \"b\", \"c\"]\n", "b", "vocabulary = [\"a\", \"c\"]\n"},
        {"vocabulary = [ \"a\", \"b\" ]\n", "b", "vocabulary = [ \"a\" ]\n"},
        {"vocabulary = [\"a\"]\n", "a", "vocabulary = []\n"},
        {"vocabulary = [\n  \"a\",  # ay\n  \"b\",  # bee\n  \"c\",\n]\n", "a",
         "vocabulary = [\n  \"b\",  # bee\n  \"c\",\n]\n"},
        {"vocabulary = [\n  \"a\",  # ay\n  \"b\",  # bee\n  \"c\",\n]\n", "b",
         "vocabulary = [\n  \"a\",  # ay\n  \"c\",\n]\n"},
        {"vocabulary = [\n  \"a\",  # ay\n  \"b\" # bee\n]\n", "b", "vocabulary = [\n  \"a\"  # ay\n]\n"},
        {"vocabulary = [\n  # mine\n  \"a\",\n]\n", "a", "vocabulary = [\n]\n"},
    };
    for (const auto& c : cases) {
        auto after = apply_list(c.before, {cmd::RemoveVocabulary{c.term}});
        ASSERT_TRUE(after) << c.before << after.error().display();
        EXPECT_EQ(*after, c.after) << c.before;
        EXPECT_TRUE(dictionary::parse_dictionary_text(*after)) << *after;
    }
}

TEST(DictionaryApply, AFileWrittenWithCarriageReturnsKeepsThem) {
    const std::string before = "# mine\r\nvocabulary = [\r\n  \"a\",\r\n  \"b\"\r\n]\r\n";
    auto added = apply_list(before, {cmd::AddVocabulary{"c"}, cmd::SetReplacement{"x", "y"}, cmd::AddFiller{"um"}});
    ASSERT_TRUE(added) << added.error().display();
    EXPECT_EQ(*added,
              "# mine\r\nvocabulary = [\r\n  \"a\",\r\n  \"b\",\r\n  \"c\",\r\n]\r\nextra_fillers = [\"um\"]\r\n"
              "\r\n[[replacements]]\r\nfrom = \"x\"\r\nto = \"y\"\r\n");
    auto removed = apply_list(before, {cmd::RemoveVocabulary{"b"}});
    ASSERT_TRUE(removed) << removed.error().display();
    EXPECT_EQ(*removed, "# mine\r\nvocabulary = [\r\n  \"a\"\r\n]\r\n");
}

TEST(DictionaryApply, ACommentAfterTheLastEntryWithoutACommaRefusesRatherThanBreakTheFile) {
    const std::string before = fixture("comment_last.toml");
    auto after = apply_list(before, {cmd::AddVocabulary{"c"}});
    ASSERT_FALSE(after);
    const std::string broken = "vocabulary = [\n  \"a\",\n  \"b\" # the last one,\n  \"c\",\n]\n";
    EXPECT_EQ(after.error().display(), "that edit would have produced a file the core cannot read (" +
                                           dictionary::deserialize_file_config(broken).error().render() +
                                           ") \u2014 nothing written");
}

TEST(DictionaryApply, AFileThatDoesNotLoadIsRefusedWithTheReadersError) {
    const std::string before = fixture("broken.toml");
    auto after = apply_list(before, {cmd::AddVocabulary{"c"}});
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().display(), "this file does not load (" +
                                           dictionary::deserialize_file_config(before).error().render() +
                                           ") \u2014 fix it in the raw editor first");
    auto unknown = apply_list("colour = 1\n", {cmd::AddVocabulary{"c"}});
    ASSERT_FALSE(unknown);
    EXPECT_TRUE(unknown.error().display().starts_with("this file does not load (")) << unknown.error().display();
}

TEST(DictionaryApply, LibrariesDecideDuplicatesOnlyWhileTheyAreOn) {
    const std::vector<dictionary::VocabularyLibrary> packs{library("rust", "Rust words", {"borrowck", "Cargo"})};
    EXPECT_TRUE(apply_list("", {cmd::AddVocabulary{"docker"}}, packs));  // exact comparison: "Docker" is the built-in
    EXPECT_TRUE(apply_list("", {cmd::AddVocabulary{"plaintiff"}}, packs));
    auto legal = apply_list("packs = [\"legal\"]\n", {cmd::AddVocabulary{"plaintiff"}}, packs);
    ASSERT_FALSE(legal);
    EXPECT_EQ(legal.error().display(), "plaintiff is already in the built-in Legal library");
    auto mine = apply_list("packs = [\"rust\"]\n", {cmd::AddVocabulary{"Cargo"}}, packs);
    ASSERT_FALSE(mine);
    EXPECT_EQ(mine.error().display(), "Cargo is already in your Rust words library");
    EXPECT_TRUE(apply_list("", {cmd::AddVocabulary{"Cargo"}}, packs));
    // Punctuation alone passes the edit check.
    EXPECT_EQ(*apply_list("", {cmd::AddVocabulary{"--"}}, packs), "vocabulary = [\"--\"]\n");
}

TEST(DictionaryApply, SwitchingLibrariesStatesThemExplicitly) {
    const std::vector<dictionary::VocabularyLibrary> packs{library("go", "Go", {"gofmt"}),
                                                           library("rust", "Rust", {"Cargo"})};
    struct Case {
        std::string before;
        cmd::Edit edit;
        std::string after;
    };
    const Case cases[] = {
        {"", cmd::SetPackEnabled{"medical", true}, "packs = [\"developer\", \"medical\"]\n"},
        {"include_defaults = true\n", cmd::SetPackEnabled{"developer", false}, "packs = []\n"},
        {"include_defaults = false\n", cmd::SetPackEnabled{"rust", true}, "packs = [\"rust\"]\n"},
        // Listed ids are put in library order; ids that name no library are dropped.
        {"packs = [\"rust\", \"gone\", \"legal\"]  # mine\n", cmd::SetPackEnabled{"go", true},
         "packs = [\"legal\", \"go\", \"rust\"]  # mine\n"},
        {"packs = [\"legal\", \"legal\"]\n", cmd::SetPackEnabled{"legal", false}, "packs = []\n"},
    };
    for (const auto& c : cases) {
        auto after = apply_list(c.before, {c.edit}, packs);
        ASSERT_TRUE(after) << c.before << after.error().display();
        EXPECT_EQ(*after, c.after) << c.before;
    }
}

TEST(DictionaryApply, ReplacementsMatchIgnoringAsciiCase) {
    const std::string before =
        "[[replacements]]\nfrom = \"TEH\"\nto = \"the\"\n\n[[replacements]]\nfrom = \"x\"\nto = \"y\"\n\n"
        "[[replacements]]\nfrom = \"Teh\"\nto = \"the\"\n";
    auto set = apply_list(before, {cmd::SetReplacement{"teh", "thé"}});
    ASSERT_TRUE(set);
    EXPECT_EQ(*set,
              "[[replacements]]\nfrom = \"TEH\"\nto = \"thé\"\n\n[[replacements]]\nfrom = \"x\"\nto = \"y\"\n\n"
              "[[replacements]]\nfrom = \"Teh\"\nto = \"the\"\n");
    auto removed = apply_list(before, {cmd::RemoveReplacement{"teh"}});
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, "\n[[replacements]]\nfrom = \"x\"\nto = \"y\"\n");
    // Quotes and backslashes are written as escapes.
    auto quoted = apply_list("", {cmd::SetReplacement{"a\\b", "say \"hi\""}});
    ASSERT_TRUE(quoted);
    EXPECT_EQ(*quoted, "\n[[replacements]]\nfrom = \"a\\\\b\"\nto = \"say \\\"hi\\\"\"\n");
    EXPECT_EQ(dictionary::parse_dictionary_text(*quoted)->replacements.front(),
              (dictionary::Replacement{"a\\b", "say \"hi\""}));
}

TEST(DictionaryApply, EditTextChecksInOrder) {
    EXPECT_EQ(*dictionary::check_edit_text("  Kafka \u3000", "term"), "Kafka");
    EXPECT_EQ(dictionary::check_edit_text("\u2003", "misheard word").error().display(), "the misheard word is empty");
    // Over-long and a control character: the control character is named.
    EXPECT_EQ(dictionary::check_edit_text(std::string(50, 'x') + "\x01", "filler").error().display(),
              "a filler cannot contain control characters");
    EXPECT_EQ(dictionary::check_edit_text("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                                          "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                                          "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                                          "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
                                          "term")
                  ->size(),
              80u);  // 40 characters of two bytes each pass
    EXPECT_EQ(dictionary::check_edit_text("a\u0085b", "correction").error().display(),
              "a correction cannot contain control characters");
}

TEST(DictionaryView, FromTheFilesText) {
    const std::vector<dictionary::VocabularyLibrary> packs{library("rust", "Rust", {"Cargo"})};
    {
        const events::DictionaryView v = dictionary::build_dictionary_view_with("", packs, "/p");
        EXPECT_TRUE(v.vocabulary.empty());
        EXPECT_EQ(v.effective_terms, 35u);
        EXPECT_TRUE(v.editable);
        EXPECT_EQ(v.reason, "");
        ASSERT_EQ(v.packs.size(), 6u);
        EXPECT_TRUE(v.packs[0].enabled && v.packs[0].builtin);
        EXPECT_FALSE(v.packs[4].enabled);
        EXPECT_EQ(v.packs[5].id, "rust");
        EXPECT_FALSE(v.packs[5].builtin || v.packs[5].enabled);
        EXPECT_EQ(v.packs_dir, "/p");
        EXPECT_EQ(v.prompt_cap, 36u);
        EXPECT_EQ(v.llm_cap, 256u);
        EXPECT_EQ(v.max_term_chars, 40u);
    }
    {
        std::string text = "packs = []\nvocabulary = [";
        for (int i = 0; i < 40; ++i) text += "\"w" + std::to_string(i) + "\", ";
        text += "\"w0\"]\n";
        const events::DictionaryView v = dictionary::build_dictionary_view_with(text, packs, "/p");
        ASSERT_EQ(v.vocabulary.size(), 41u);
        EXPECT_TRUE(v.vocabulary[35].in_prompt);
        EXPECT_FALSE(v.vocabulary[36].in_prompt);
        EXPECT_TRUE(v.vocabulary[40].in_prompt);  // a repeat has its first place's answer
        EXPECT_EQ(v.effective_terms, 40u);
    }
    for (const std::string text : {"vocabulary = [\n", "colour = 1\npacks = [\"legal\"]\n"}) {
        const events::DictionaryView v = dictionary::build_dictionary_view_with(text, packs, "/p");
        EXPECT_FALSE(v.editable);
        EXPECT_TRUE(v.reason.starts_with("this file does not parse: ")) << v.reason;
        EXPECT_EQ(v.effective_terms, 0u);
        EXPECT_TRUE(v.packs[0].enabled);
        EXPECT_FALSE(v.packs[4].enabled);
    }
    for (const std::string text : {"replacements = [{from = \"a\", to = \"b\"}]\n", "replacements = []\n"}) {
        const events::DictionaryView v = dictionary::build_dictionary_view_with(text, packs, "/p");
        EXPECT_FALSE(v.editable);
        EXPECT_EQ(v.reason,
                  "`replacements` is written as an inline list in this file rather than as `[[replacements]]` "
                  "sections");
    }
    const events::DictionaryView inline_one =
        dictionary::build_dictionary_view_with(fixture("inline.toml"), packs, "/p");
    ASSERT_EQ(inline_one.replacements.size(), 1u);
    EXPECT_EQ(inline_one.replacements[0].to, "the");
    const events::DictionaryView base = dictionary::build_dictionary_view_with(fixture("base.toml"), packs, "/p");
    EXPECT_TRUE(base.editable);
    EXPECT_EQ(base.extra_fillers, (std::vector<std::string>{"basically", "like"}));
    EXPECT_EQ(dictionary::build_dictionary_view_with("packs = [\"rust\"]\n", packs, "/p").packs[5].enabled, true);
}
