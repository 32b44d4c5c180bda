// zorvik-core over its pipe with a temporary home: dictionary edits, notes, statistics, export
// and the trash, as the desktop application drives them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/dictionary_cases.h"
#include "support/engine_process.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/json_reader.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::Engine;
namespace json = zorvik::json;

namespace {

const fs::path fixtures = fs::path(ZORVIK_SOURCE_DIR) / "core" / "tests" / "fixtures" / "dictionary";

std::string slurp(const fs::path& p) {
    auto t = zorvik::read_file(p);
    return t ? *t : std::string{};
}

std::string text_of(const json::Value& v, std::string_view key) {
    const json::Value* m = v.find_last(key);
    return m != nullptr && m->as_string() != nullptr ? *m->as_string() : std::string{};
}

class LibraryProcess : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("zorvik-library-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home / ".zorvik");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
        setenv("ZORVIK_MODELS_DIR", (home / "models").c_str(), 1);
        for (const char* v : {"USERPROFILE", "ZORVIK_MODEL", "ZORVIK_CONFIG", "ZORVIK_HISTORY", "ZORVIK_DICTIONARY",
                              "ZORVIK_PACKS_DIR", "DISPLAY", "ZORVIK_CLEANUP_ENDPOINT", "ZORVIK_CLEANUP_ESCALATION"})
            unsetenv(v);
        engine = std::make_unique<Engine>(std::vector<std::string>{ZORVIK_CORE_EXE, "--ipc"});
        ASSERT_FALSE(engine->until("\"type\":\"permissions\"", 10s).empty());
    }
    void TearDown() override {
        engine.reset();
        fs::remove_all(home);
    }

    // Sends one command and a ping; the events that came before the pong, read as JSON.
    std::vector<json::Value> exchange(const std::string& command) {
        const std::size_t from = engine->seen.size();
        engine->send(command);
        engine->send(R"({"type":"ping"})");
        EXPECT_FALSE(engine->until("\"type\":\"pong\"", 10s).empty()) << command;
        std::vector<json::Value> out;
        for (std::size_t i = from; i + 1 < engine->seen.size(); ++i) {
            auto v = json::parse(engine->seen[i]);
            EXPECT_TRUE(v) << engine->seen[i];
            if (v) out.push_back(std::move(*v));
        }
        return out;
    }
    static std::vector<std::string> types(const std::vector<json::Value>& events) {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(text_of(e, "type"));
        return out;
    }

    fs::path dictionary() const { return home / ".zorvik" / "dictionary.toml"; }

    fs::path home;
    std::unique_ptr<Engine> engine;
};

TEST_F(LibraryProcess, DictionaryEditsGiveTheGoldenFileOrRefuseLeavingTheFileAlone) {
    for (const auto& c : zorvik::test_support::dictionary_edit_cases()) {
        SCOPED_TRACE(c.name);
        fs::remove(dictionary());
        if (!c.fixture.empty()) fs::copy_file(fixtures / c.fixture, dictionary());
        const std::string before = c.fixture.empty() ? "" : slurp(fixtures / c.fixture);
        const auto events = exchange(R"({"type":"edit_dictionary","edits":)" + c.edits + "}");
        if (c.golden.empty()) {
            ASSERT_EQ(types(events), std::vector<std::string>{"error"});
            EXPECT_EQ(text_of(events[0], "message"), "dictionary: " + c.refusal);
            EXPECT_EQ(fs::exists(dictionary()), !c.fixture.empty());
            if (!c.fixture.empty()) { EXPECT_EQ(slurp(dictionary()), before); }
            continue;
        }
        ASSERT_EQ(types(events), (std::vector<std::string>{"log", "dictionary"}));
        EXPECT_TRUE(text_of(events[0], "message").starts_with("dictionary: saved, " + dictionary().string() + " ("))
            << text_of(events[0], "message");
        const fs::path golden = c.golden == c.fixture ? fixtures / c.golden : fixtures / "golden" / c.golden;
        EXPECT_EQ(slurp(dictionary()), slurp(golden));
        EXPECT_EQ(text_of(events[1], "text"), slurp(golden));
        EXPECT_EQ(text_of(events[1], "path"), dictionary().string());
        EXPECT_FALSE(fs::exists(dictionary().string() + ".tmp"));
    }
}

TEST_F(LibraryProcess, TheDictionaryEventFollowsEveryChange) {
    auto first = exchange(R"({"type":"get_dictionary"})");
    ASSERT_EQ(types(first), std::vector<std::string>{"dictionary"});
    EXPECT_EQ(text_of(first[0], "text"), "");
    EXPECT_EQ(text_of(first[0], "summary"), "builtin (35 terms, 0 replacements, 0 extra fillers)");

    exchange(R"({"type":"edit_dictionary","edits":[{"op":"add_vocabulary","term":"Kafka"}]})");
    auto after = exchange(R"({"type":"get_dictionary"})");
    ASSERT_EQ(types(after), std::vector<std::string>{"dictionary"});
    EXPECT_EQ(text_of(after[0], "text"), "vocabulary = [\"Kafka\"]\n");
    EXPECT_EQ(text_of(after[0], "summary"), dictionary().string() + " (36 terms, 0 replacements, 0 extra fillers)");
    const json::Value* view = after[0].find_last("view");
    ASSERT_NE(view, nullptr);
    const json::Array* vocab = view->find_last("vocabulary")->as_array();
    ASSERT_EQ(vocab->size(), 1u);
    EXPECT_EQ(text_of((*vocab)[0], "term"), "Kafka");
    EXPECT_EQ(*(*vocab)[0].find_last("in_prompt")->as_bool(), true);
    EXPECT_EQ(*view->find_last("effective_terms")->as_unsigned(), 36u);
    EXPECT_EQ(*view->find_last("editable")->as_bool(), true);

    // The raw editor: a text that is no dictionary is refused and nothing is written.
    auto rejected = exchange(R"({"type":"set_dictionary","text":"colour = 1\n"})");
    ASSERT_EQ(types(rejected), std::vector<std::string>{"error"});
    EXPECT_TRUE(text_of(rejected[0], "message").starts_with("dictionary: rejected, "))
        << text_of(rejected[0], "message");
    EXPECT_EQ(slurp(dictionary()), "vocabulary = [\"Kafka\"]\n");
    auto raw = exchange(R"({"type":"set_dictionary","text":"# mine\nreplacements = []\n"})");
    ASSERT_EQ(types(raw), (std::vector<std::string>{"log", "dictionary"}));
    EXPECT_EQ(slurp(dictionary()), "# mine\nreplacements = []\n");
    EXPECT_EQ(*raw[1].find_last("view")->find_last("editable")->as_bool(), false);
}

}  // namespace
