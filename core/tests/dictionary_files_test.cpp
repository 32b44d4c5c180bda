// dictionary.toml and the library files of the packs folder, read from real files.
#include "dictionary/dictionary.h"

#include <gtest/gtest.h>

#include "zorvik/test_support/env.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <sstream>

using namespace zorvik;
namespace fs = std::filesystem;

namespace {

// A logger that writes each line, with its line end, to `out`.
Logger to(std::ostream& out) {
    return [&out](std::string_view line) { out << line << '\n'; };
}

// Each test's own folder, named after it.
struct TempDir : test_support::TempDir {
    TempDir()
        : test_support::TempDir(std::string("dict-") +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
};

std::string file_error(std::string_view text) {
    auto r = dictionary::deserialize_file_config(text);
    return r ? std::string("<accepted>") : r.error().message();
}

std::string pack_error(std::string_view text) {
    auto r = dictionary::deserialize_user_pack_file(text);
    return r ? std::string("<accepted>") : r.error().message();
}

std::vector<std::string> developer() {
    const dictionary::BuiltinPack* p = dictionary::builtin_pack("developer");
    return {p->words.begin(), p->words.end()};
}

}  // namespace

TEST(DictionaryFile, AcceptedDocuments) {
    auto empty = dictionary::deserialize_file_config("");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->vocabulary.empty());
    EXPECT_TRUE(empty->replacements.empty());
    EXPECT_FALSE(empty->include_defaults);
    EXPECT_FALSE(empty->packs);
    EXPECT_EQ(dictionary::enabled_pack_ids(*empty), std::vector<std::string>{"developer"});

    auto full = dictionary::deserialize_file_config(R"(# mine
vocabulary = ["Zorvik", " spaced ", "Zorvik"]
extra_fillers = ["Like"]
include_defaults = false
packs = ["legal", "legal", "nope"]
replacements = [["gh", "GitHub", "ignored"], { from = "k8s", to = "Kubernetes" }]
)");
    ASSERT_TRUE(full) << full.error().render();
    EXPECT_EQ(full->vocabulary, (std::vector<std::string>{"Zorvik", " spaced ", "Zorvik"}));
    EXPECT_EQ(full->extra_fillers, std::vector<std::string>{"Like"});
    EXPECT_EQ(full->include_defaults, false);
    EXPECT_EQ(full->packs, (std::vector<std::string>{"legal", "legal", "nope"}));
    EXPECT_EQ(full->replacements, (std::vector<dictionary::Replacement>{{"gh", "GitHub"}, {"k8s", "Kubernetes"}}));

    auto tables = dictionary::deserialize_file_config(
        "[[replacements]]\nfrom = \"a\"\nto = \"b\"\n\n[[replacements]]\nto = \"d\"\nfrom = \"c\"\n");
    ASSERT_TRUE(tables);
    EXPECT_EQ(tables->replacements, (std::vector<dictionary::Replacement>{{"a", "b"}, {"c", "d"}}));
}

TEST(DictionaryFile, RefusedDocuments) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Vocabulary = []",
         "unknown field `Vocabulary`, expected one of `vocabulary`, `replacements`, `extra_fillers`, "
         "`include_defaults`, `packs`"},
        {"[[replacements]]\nfrom = \"a\"\n", "missing field `to`"},
        {"[[replacements]]\nfrom = \"a\"\nto = \"b\"\nnote = \"x\"\n", "unknown field `note`, expected `from` or `to`"},
        {"replacements = [[\"only\"]]", "invalid length 1, expected struct Replacement with 2 elements"},
        {"replacements = [\"a\"]", "invalid type: string \"a\", expected struct Replacement"},
        {"replacements = [[\"a\", 1]]", "invalid type: integer `1`, expected a string"},
        {"vocabulary = \"word\"", "invalid type: string \"word\", expected a sequence"},
        {"include_defaults = \"yes\"", "invalid type: string \"yes\", expected a boolean"},
        {"packs = [1]", "invalid type: integer `1`, expected a string"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(file_error(text), message) << text;
}

TEST(DictionaryFile, LibraryFiles) {
    auto only_words = dictionary::deserialize_user_pack_file("vocabulary = [\"a\"]");
    ASSERT_TRUE(only_words);
    EXPECT_FALSE(only_words->title);
    EXPECT_FALSE(only_words->description);

    const std::vector<std::pair<std::string, std::string>> cases{
        {"title = \"Mine\"", "missing field `vocabulary`"},
        {"vocabulary = []\nwords = []", "unknown field `words`, expected one of `title`, `description`, `vocabulary`"},
        {"title = 3\nvocabulary = []", "invalid type: integer `3`, expected a string"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(pack_error(text), message) << text;
}

TEST(DictionaryFile, UserLibrariesFromTheFolder) {
    TempDir dir;
    dir.write("legal.toml", "vocabulary = [\"x\"]\n");
    dir.write("Legal.toml", "title = \"My legal\"\ndescription = \"d\"\nvocabulary = [\"writ\"]\n");
    dir.write("SHOUT.TOML", "vocabulary = [\"  loud  \", \"\", \"...\", \"" + std::string(41, 'x') + "\", \"ok\"]\n");
    dir.write("zeta.toml", "vocabulary = [\"z\", \"z\"]\n");
    dir.write("broken.toml", "vocabulary = [\"x\"\n");
    dir.write("latin1.toml", "vocabulary = [\"caf\xE9\"]\n");
    dir.write("notes.txt", "vocabulary = [\"ignored\"]\n");
    dir.write("sub/inner.toml", "vocabulary = [\"deep\"]\n");

    std::ostringstream report;
    const auto libs = dictionary::load_user_packs_from(dir.path(), to(report));
    ASSERT_EQ(libs.size(), 3u);
    EXPECT_EQ(libs[0].id, "Legal");
    EXPECT_EQ(libs[0].title, "My legal");
    EXPECT_EQ(libs[0].description, "d");
    EXPECT_EQ(libs[1].id, "SHOUT");
    EXPECT_EQ(libs[1].title, "SHOUT");
    EXPECT_EQ(libs[1].description, "");
    EXPECT_EQ(libs[1].terms, (std::vector<std::string>{"loud", "ok"}));
    EXPECT_EQ(libs[2].id, "zeta");
    EXPECT_EQ(libs[2].terms, (std::vector<std::string>{"z", "z"}));

    const std::string text = report.str();
    const std::string p = dir.path().string();
    EXPECT_NE(text.find(fmt::format(
                  "dictionary: {}/legal.toml collides with the built-in legal library \xE2\x80\x94 skipped; "
                  "rename the file to give it an id of its own\n",
                  p)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(fmt::format(
                  "dictionary: {}/SHOUT.TOML: 3 entries are not shaped like terms \xE2\x80\x94 dropped\n", p)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(fmt::format("dictionary: {}/latin1.toml could not be read (stream did not contain valid UTF-8) "
                                    "\xE2\x80\x94 skipped\n",
                                    p)),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find(fmt::format("dictionary: {}/broken.toml failed to parse (TOML parse error at line 2, column 1\n", p)),
        std::string::npos)
        << text;
    std::size_t messages = 0;
    for (std::size_t at = text.find("dictionary: "); at != std::string::npos; at = text.find("dictionary: ", at + 1))
        ++messages;
    EXPECT_EQ(messages, 4u) << text;

    // A missing folder gives nothing.
    EXPECT_EQ(dictionary::load_user_packs_from(dir.path(), quiet_logger()).size(), 3u);
    EXPECT_TRUE(dictionary::load_user_packs_from(dir.path() / "missing", to(report)).empty());
}

TEST(DictionaryFile, LoadingFromAFile) {
    TempDir dir;
    const fs::path packs = dir.path() / "packs";
    dir.write("packs/team.toml", "vocabulary = [\"Zorvik\", \"Frobnicator\"]\n");
    std::ostringstream report;

    // Missing: the built-in default, silently.
    dictionary::Dictionary missing = dictionary::load_dictionary_from(dir.path() / "none.toml", packs, to(report));
    EXPECT_EQ(missing.file_path, "builtin");
    EXPECT_EQ(missing.terms, developer());
    EXPECT_EQ(report.str(), "");

    const fs::path path =
        dir.write("dictionary.toml",
                  "vocabulary = [\"mine\"]\nextra_fillers = [\"\xC3\x89HM\", \"LIKE\"]\n"
                  "packs = [\"team\", \"ghost\", \"developer\"]\n[[replacements]]\nfrom = \"a\"\nto = \"b\"\n");
    dictionary::Dictionary d = dictionary::load_dictionary_from(path, packs, to(report));
    EXPECT_EQ(d.file_path, path.string());
    std::vector<std::string> expected{"mine"};
    for (const auto& w : developer()) expected.push_back(w);
    expected.push_back("Frobnicator");
    EXPECT_EQ(d.terms, expected);
    EXPECT_EQ(d.extra_fillers, (std::vector<std::string>{"\xC3\x89hm", "like"}));
    EXPECT_EQ(d.replacements, (std::vector<dictionary::Replacement>{{"a", "b"}}));
    EXPECT_EQ(
        report.str(),
        fmt::format("dictionary: {} enables unknown vocabulary library ghost \xE2\x80\x94 skipped\n", path.string()));

    report.str("");
    dir.write("dictionary.toml", "vocabulary = [\"a\"]\ninclude_defaults = \"no\"\n");
    dictionary::Dictionary broken = dictionary::load_dictionary_from(path, packs, to(report));
    EXPECT_EQ(broken.file_path, "builtin");
    EXPECT_EQ(broken.terms, developer());
    EXPECT_EQ(report.str(), fmt::format("dictionary: {} failed to parse (TOML parse error at line 2, column 20\n"
                                        "  |\n"
                                        "2 | include_defaults = \"no\"\n"
                                        "  |                    ^^^^\n"
                                        "invalid type: string \"no\", expected a boolean\n"
                                        ") \xE2\x80\x94 using builtin defaults\n",
                                        path.string()));

    dir.write("dictionary.toml", "vocabulary = [\"only\"]\ninclude_defaults = false\n");
    report.str("");
    EXPECT_EQ(dictionary::load_dictionary_from(path, packs, to(report)).terms, std::vector<std::string>{"only"});
    dir.write("dictionary.toml", "vocabulary = [\"only\"]\ninclude_defaults = true\npacks = []\n");
    EXPECT_EQ(dictionary::load_dictionary_from(path, packs, to(report)).terms, std::vector<std::string>{"only"});
    EXPECT_EQ(report.str(), "");

    auto parsed = dictionary::build_dictionary("vocabulary = [\"x\"]\npacks = [\"team\"]",
                                               dictionary::load_user_packs_from(packs, quiet_logger()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->file_path, "");
    EXPECT_EQ(parsed->terms, (std::vector<std::string>{"x", "Zorvik", "Frobnicator"}));
    EXPECT_FALSE(dictionary::build_dictionary("vocabulary = 1", {}));
}

TEST(DictionaryFile, PathsFromTheEnvironment) {
    test_support::EnvGuard named("ZORVIK_DICTIONARY", "");
    EXPECT_EQ(dictionary::dictionary_path(), "");
    EXPECT_EQ(dictionary::load_dictionary(quiet_logger()).file_path, "builtin");
    named.set(" /x/d.toml ");
    EXPECT_EQ(dictionary::dictionary_path(), " /x/d.toml ");
    named.set(std::nullopt);
    EXPECT_TRUE(dictionary::dictionary_path().ends_with(".zorvik/dictionary.toml")) << dictionary::dictionary_path();

    // The packs folder comes from ZORVIK_PACKS_DIR; its reports go to standard error.
    TempDir dir;
    dir.write("packs/legal.toml", "vocabulary = [\"x\"]\n");
    dir.write("packs/extra.toml", "vocabulary = [\"Quux\"]\n");
    const fs::path path = dir.write("d.toml", "packs = [\"extra\"]\n");
    const test_support::EnvGuard packs("ZORVIK_PACKS_DIR", (dir.path() / "packs").string());
    ::testing::internal::CaptureStderr();
    const dictionary::Dictionary d = dictionary::load_dictionary_from(path, stderr_logger());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.terms, std::vector<std::string>{"Quux"});
    EXPECT_NE(err.find("legal.toml collides with the built-in legal library"), std::string::npos) << err;
    ASSERT_TRUE(dictionary::parse_dictionary_text("packs = [\"extra\", \"legal\"]"));
    EXPECT_EQ(dictionary::parse_dictionary_text("packs = [\"extra\"]")->terms, std::vector<std::string>{"Quux"});
}
