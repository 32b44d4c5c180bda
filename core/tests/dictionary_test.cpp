#include "dictionary/dictionary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>
#include <fstream>

#include "zorvik/common/fs.h"
#include "zorvik/test_support/env.h"

using namespace zorvik;

namespace {

dictionary::Dictionary with_replacements(std::vector<dictionary::Replacement> r) {
    dictionary::Dictionary d;
    d.replacements = std::move(r);
    return d;
}

std::vector<std::string> words_of(std::string_view id) {
    const dictionary::BuiltinPack* p = dictionary::builtin_pack(id);
    return p ? std::vector<std::string>(p->words.begin(), p->words.end()) : std::vector<std::string>{};
}

std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(BuiltinPacks, TableOrderSizesAndExactLookup) {
    const std::vector<std::pair<std::string_view, std::size_t>> expected{
        {"developer", 35}, {"accounting", 31}, {"business", 28}, {"medical", 32}, {"legal", 28}};
    ASSERT_EQ(dictionary::kBuiltinPacks.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(dictionary::kBuiltinPacks[i].id, expected[i].first);
        EXPECT_EQ(dictionary::kBuiltinPacks[i].words.size(), expected[i].second) << expected[i].first;
        EXPECT_EQ(dictionary::builtin_pack(expected[i].first), &dictionary::kBuiltinPacks[i]);
    }
    EXPECT_EQ(dictionary::builtin_pack("Legal"), nullptr);
    EXPECT_EQ(dictionary::builtin_pack(" legal"), nullptr);
    EXPECT_EQ(dictionary::builtin_pack("Developer"), nullptr);
    EXPECT_EQ(dictionary::kBuiltinPacks[0].words[6], "Zorvik");
    EXPECT_EQ(dictionary::kBuiltinPacks[0].description,
              "Frameworks, tooling and code words \xE2\x80\x94 the stack this project itself is built on.");
    EXPECT_EQ(dictionary::kBuiltinPacks[1].title, "Accounting & finance");
    // Every built-in word is a valid term, or the library would feed junk to the model.
    for (const dictionary::BuiltinPack& p : dictionary::kBuiltinPacks)
        for (std::string_view w : p.words) EXPECT_TRUE(dictionary::is_valid_term(w)) << w;
}

TEST(Dictionary, BuiltinDefaultSummaryAndPromptLine) {
    const dictionary::Dictionary d = dictionary::builtin_pack_entry();
    EXPECT_EQ(d.file_path, "builtin");
    EXPECT_EQ(d.terms, words_of("developer"));
    EXPECT_TRUE(d.replacements.empty());
    EXPECT_TRUE(d.extra_fillers.empty());
    EXPECT_EQ(dictionary::dictionary_summary(d), "builtin (35 terms, 0 replacements, 0 extra fillers)");
    const std::string line = dictionary::vocabulary_prompt_line(d);
    EXPECT_TRUE(line.starts_with("Vocabulary: shadcn, TanStack, Drizzle, Neon, Cloudflare, WebKitGTK, Zorvik, "))
        << line;
    EXPECT_TRUE(line.ends_with(", regex, npm, JSON.")) << line;
}

TEST(Dictionary, PromptLineAndSummaryPastTheCap) {
    dictionary::Dictionary d;
    d.file_path = "/x/dictionary.toml";
    for (int i = 1; i <= 37; ++i) d.terms.push_back(fmt::format("w{}", i));
    d.replacements = {{"a", "b"}};
    d.extra_fillers = {"like", "so"};
    EXPECT_EQ(dictionary::dictionary_summary(d),
              "/x/dictionary.toml (37 terms (36 in prompt \xE2\x80\x94 latency cap, put the rest in [[replacements]]), "
              "1 replacements, 2 extra fillers)");
    const std::string line = dictionary::vocabulary_prompt_line(d);
    EXPECT_TRUE(line.ends_with(", w35, w36.")) << line;
    EXPECT_EQ(line.find("w37"), std::string::npos);

    d.terms.resize(36);
    EXPECT_EQ(dictionary::dictionary_summary(d), "/x/dictionary.toml (36 terms, 1 replacements, 2 extra fillers)");
    EXPECT_EQ(dictionary::vocabulary_prompt_line(dictionary::Dictionary{}), "Vocabulary: .");
    // Prompt entries go in as they are, neither trimmed nor tested.
    dictionary::Dictionary raw;
    raw.terms = {" a ", "--"};
    EXPECT_EQ(dictionary::vocabulary_prompt_line(raw), "Vocabulary:  a , --.");
}

TEST(Dictionary, MergeOrderAndDuplicates) {
    const std::vector<dictionary::VocabularyLibrary> user{{"aaa", "A", "", {"alpha", "Docker", "beta"}},
                                                          {"zzz", "Z", "", {"zeta"}}};
    struct Case {
        const char* name;
        dictionary::FileConfig file;
        std::vector<std::string> expected;
    };
    auto packs = [](std::vector<std::string> ids) { return std::optional<std::vector<std::string>>(std::move(ids)); };
    const std::vector<Case> cases{
        {"empty file: the developer words", {}, words_of("developer")},
        {"packs order does not change the result",
         {.packs = packs({"legal", "developer"})},
         concat({words_of("developer"), words_of("legal")})},
        {"user term first, case-sensitive comparison",
         {.vocabulary = {"docker", "Zorvik"}, .packs = packs({"developer"})},
         [] {
             auto v = words_of("developer");
             std::erase(v, "Zorvik");
             v.insert(v.begin(), {"docker", "Zorvik"});
             return v;
         }()},
        {"same user term twice occurs once", {.vocabulary = {"x", "y", "x"}, .include_defaults = false}, {"x", "y"}},
        {"unknown id only", {.vocabulary = {"x"}, .packs = packs({"nope"})}, {"x"}},
        {"empty packs enables nothing despite include_defaults",
         {.vocabulary = {"x"}, .include_defaults = true, .packs = packs({})},
         {"x"}},
        {"include_defaults false with legal enables legal",
         {.include_defaults = false, .packs = packs({"legal"})},
         words_of("legal")},
        {"library enabled twice is taken once", {.packs = packs({"legal", "legal", "nope"})}, words_of("legal")},
        {"user libraries after every built-in one, in given order; duplicates skipped",
         {.packs = packs({"zzz", "aaa", "developer"})},
         concat({words_of("developer"), {"alpha", "beta", "zeta"}})},
        {"user term keeps its place among library words",
         {.vocabulary = {"escalation"}, .packs = packs({"business"})},
         [] {
             auto v = words_of("business");
             std::erase(v, "escalation");
             v.insert(v.begin(), "escalation");
             return v;
         }()},
        {"user entries go in untrimmed and untested",
         {.vocabulary = {" spaced ", "--"}, .include_defaults = false},
         {" spaced ", "--"}},
    };
    for (const Case& c : cases) EXPECT_EQ(dictionary::merge_vocabulary_packs(c.file, user), c.expected) << c.name;
}

TEST(Dictionary, EnabledIds) {
    EXPECT_EQ(dictionary::enabled_pack_ids({}), std::vector<std::string>{"developer"});
    EXPECT_EQ(dictionary::enabled_pack_ids({.include_defaults = true}), std::vector<std::string>{"developer"});
    EXPECT_TRUE(dictionary::enabled_pack_ids({.include_defaults = false}).empty());
    EXPECT_TRUE(dictionary::enabled_pack_ids({.include_defaults = true, .packs = std::vector<std::string>{}}).empty());
    const std::vector<std::string> written{"legal", "legal", "nope"};
    EXPECT_EQ(dictionary::enabled_pack_ids({.include_defaults = false, .packs = written}), written);
}

TEST(Dictionary, ReplacementPass) {
    struct Case {
        std::vector<dictionary::Replacement> replacements;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{{"gh", "GitHub"}}, "gh, ghost and GH.", "GitHub, ghost and GitHub."},
        {{{"co", "Co"}}, "cocoa co", "cocoa Co"},
        {{{"caf", "X"}}, "caf\xC3\xA9", "X\xC3\xA9"},  // a byte of a non-ASCII character is a boundary
        {{{"", "X"}}, "anything", "anything"},
        {{{"a b", "c"}, {"c", "d"}}, "a b", "d"},
        {{{"A B", "c"}}, "x a  b a B_", "x a  b a B_"},  // two spaces do not match; underscore is a word byte
        {{{"new york", "New York"}}, "in NEW YORK now", "in New York now"},
        {{{"a", "a a"}}, "a", "a a"},        // the inserted text is not scanned again
        {{{"aa", "X"}}, "aaa aa", "aaa X"},  // a rejected occurrence is skipped whole
        {{{"x1", "y"}}, "x1x1 x1", "x1x1 y"},
        {{{"js", "JS"}}, "js\xE2\x80\xA6", "JS\xE2\x80\xA6"},
        {{{"one", ""}}, "one", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dictionary::apply_replacements(with_replacements(c.replacements), c.text), c.expected) << c.text;
}

TEST(Dictionary, ValidTerms) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"B2B", true},
        {"\xC3\xA9", true},      // é
        {"\xE2\x85\xA7", true},  // Roman numeral eight: a letter number
        {"--", false},
        {"\xE2\x80\xA6", false},  // …
        {"", false},
        {std::string(40, 'a'), true},
        {std::string(41, 'a'), false},
        {std::string("\xC3\xA9").append(39, 'a'), true},  // 40 characters, 41 bytes
        {"tab\tword", false},
        {"c1\xC2\x85", false},  // U+0085
        {" padded ", true},     // callers trim first
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(dictionary::is_valid_term(text), valid) << text;
}

TEST(Dictionary, EffectiveTerms) {
    dictionary::Dictionary d;
    d.terms = {" Docker ", "Docker", "--", "", "useEffect"};
    d.replacements = {{"gh", "GitHub"}, {"x", "Docker"}, {"long", std::string(60, 'a')}, {"s", "a sentence"}};
    const std::vector<std::string_view> expected{"Docker", "useEffect", "GitHub", "a sentence"};
    EXPECT_EQ(dictionary::effective_terms(d), expected);

    dictionary::Dictionary big;
    for (int i = 0; i < 300; ++i) big.terms.push_back(fmt::format("t{}", i));
    big.replacements = {{"a", "late"}};
    const auto terms = dictionary::effective_terms(big);
    ASSERT_EQ(terms.size(), dictionary::kLlmCap);
    EXPECT_EQ(terms.back(), "t255");
}

TEST(Dictionary, WriteFileCreatesFolderAndReportsFailures) {
    const zorvik::test_support::TempDir tmp("dict-write");
    const std::filesystem::path root = tmp.path();
    const auto path = root / "a" / "b" / "dictionary.toml";
    ASSERT_TRUE(dictionary::write_dictionary_file(path, "vocabulary = [\"x\"]\n"));
    EXPECT_EQ(read_file(path).value(), "vocabulary = [\"x\"]\n");
    ASSERT_TRUE(dictionary::write_dictionary_file(path, "short\n"));
    EXPECT_EQ(read_file(path).value(), "short\n");

    // A file where the folder should be.
    const auto blocked = root / "file" / "dictionary.toml";
    std::ofstream(root / "file") << "x";
    auto r = dictionary::write_dictionary_file(blocked, "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "could not create " + display_path(root / "file"));

    auto w = dictionary::write_dictionary_file(root / "a", "x");  // a folder cannot be written as a file
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().message(), "could not write " + display_path(root / "a"));
}
