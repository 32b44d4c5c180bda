// zorvik-core over its pipe with a temporary home: dictionary edits, notes, statistics, export
// and the trash, as the desktop application drives them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dictionary_cases.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/engine_home.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/json_reader.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::Engine;
using zorvik::test_support::EngineHome;
using zorvik::test_support::text_of;
namespace json = zorvik::json;

namespace {

const fs::path fixtures = fs::path(ZORVIK_SOURCE_DIR) / "core" / "tests" / "fixtures" / "dictionary";

std::string slurp(const fs::path& p) {
    auto t = zorvik::read_file(p);
    return t ? *t : std::string{};
}

class LibraryProcess : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_unique<Engine>(std::vector<std::string>{ZORVIK_CORE_EXE, "--ipc"});
        ASSERT_FALSE(engine->until_event("permissions", 10s).empty());
    }
    void TearDown() override { engine.reset(); }

    // Sends one command and a ping; the events that came before the pong, read as JSON. A command
    // answered off the loop is waited for by its answer's type instead, and its events end there.
    std::vector<json::Value> exchange(const std::string& command, const std::string& answer = "") {
        const std::size_t from = engine->seen.size();
        engine->send(command);
        if (answer.empty()) engine->send(R"({"type":"ping"})");
        EXPECT_FALSE(engine->until_event(answer.empty() ? "pong" : answer, 10s).empty()) << command;
        const std::size_t end = answer.empty() ? engine->seen.size() - 1 : engine->seen.size();
        std::vector<json::Value> out;
        for (std::size_t i = from; i < end; ++i) {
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

    EngineHome engine_home{"library"};
    fs::path home = engine_home.path();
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

// The desktop's trash under the test home: the record of `name` and the path it names.
std::string trashed_original(const fs::path& trash, const std::string& name) {
    const std::string info = slurp(trash / "info" / (name + ".trashinfo"));
    const auto p = info.find("\nPath=");
    const auto d = info.find("\nDeletionDate=");
    if (!info.starts_with("[Trash Info]\n") || p == std::string::npos || d == std::string::npos) return {};
    std::string enc = info.substr(p + 6, d - p - 6), out;
    for (std::size_t i = 0; i < enc.size(); ++i) {
        if (enc[i] == '%') {
            out += static_cast<char>(std::stoi(enc.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += enc[i];
        }
    }
    return out;
}

TEST_F(LibraryProcess, NotesAreSavedListedReadAndDeletedIntoTheTrash) {
    auto saved = exchange(R"({"type":"save_note","text":"  remember the milk  "})");
    ASSERT_EQ(types(saved), std::vector<std::string>{"note_saved"});
    const json::Value& note = *saved[0].find_last("note");
    const std::string path = text_of(note, "path");
    EXPECT_TRUE(path.starts_with((home / ".zorvik" / "notes").string() + "/")) << path;
    EXPECT_EQ(text_of(note, "text"), "remember the milk");
    EXPECT_TRUE(slurp(path).starts_with("---\nrecorded: ")) << slurp(path);

    auto again = exchange(R"({"type":"save_note","path":null,"text":"second"})");
    ASSERT_EQ(types(again), std::vector<std::string>{"note_saved"});
    EXPECT_NE(text_of(*again[0].find_last("note"), "path"), path);

    auto history = exchange(R"({"type":"get_history","limit":0})");
    ASSERT_EQ(types(history), std::vector<std::string>{"history"});
    EXPECT_EQ(*history[0].find_last("total_notes")->as_unsigned(), 2u);
    EXPECT_EQ(history[0].find_last("notes")->as_array()->size(), 1u);

    auto read = exchange(R"({"type":"get_note","path":")" + path + R"("})");
    ASSERT_EQ(types(read), std::vector<std::string>{"note_body"});
    EXPECT_EQ(text_of(*read[0].find_last("note"), "text"), "remember the milk");

    // Paths outside the notes folder are refused before anything is touched.
    std::ofstream(home / "outside.md") << "mine";
    const std::string outside = (home / ".zorvik" / "notes" / ".." / ".." / "outside.md").string();
    for (const std::string& cmd :
         {R"({"type":"get_note","path":")" + outside + R"("})", R"({"type":"delete_note","path":")" + outside + R"("})",
          R"({"type":"save_note","path":")" + outside + R"(","text":"x"})"}) {
        auto refused = exchange(cmd);
        ASSERT_EQ(types(refused), std::vector<std::string>{"error"}) << cmd;
        EXPECT_TRUE(text_of(refused[0], "message").ends_with(outside + " is outside the notes directory"))
            << text_of(refused[0], "message");
    }
    EXPECT_EQ(slurp(home / "outside.md"), "mine");

    auto deleted = exchange(R"({"type":"delete_note","path":")" + path + R"("})");
    ASSERT_EQ(types(deleted), std::vector<std::string>{"deleted"});
    EXPECT_EQ(text_of(deleted[0], "what"), "note");
    EXPECT_EQ(*deleted[0].find_last("recycled")->as_bool(), true);
    EXPECT_EQ(text_of(deleted[0], "path"), path);
    EXPECT_FALSE(fs::exists(path));
    const fs::path trash = home / ".local" / "share" / "Trash";
    const std::string name = fs::path(path).filename().string();
    EXPECT_EQ(trashed_original(trash, name), path);
    EXPECT_TRUE(slurp(trash / "files" / name).ends_with("remember the milk\n"));

    auto cleared = exchange(R"({"type":"clear_notes"})");
    ASSERT_EQ(types(cleared), std::vector<std::string>{"deleted"});
    EXPECT_EQ(*cleared[0].find_last("count")->as_unsigned(), 1u);
    EXPECT_EQ(*cleared[0].find_last("failed")->as_unsigned(), 0u);
    EXPECT_EQ(*cleared[0].find_last("recycled")->as_bool(), true);
    EXPECT_EQ(*exchange(R"({"type":"get_history"})")[0].find_last("total_notes")->as_unsigned(), 0u);
}

TEST_F(LibraryProcess, StatisticsExportAndClearingTheHistory) {
    const fs::path history = home / ".zorvik" / "history.jsonl";
    std::ofstream(history)
        << R"({"at":"2026-03-01T09:00:00Z","text":"hello there","route":"rules","app":"code","audio_ms":1200,"total_ms":100})"
        << "\n"
        << R"({"at":"2026-03-01T09:01:00Z","text":"three more words","route":"llm","app":"","audio_ms":800,"total_ms":300})"
        << "\n";
    auto stats = exchange(R"({"type":"get_stats"})");
    ASSERT_EQ(types(stats), std::vector<std::string>{"stats"});
    const std::string line = engine->seen[engine->seen.size() - 2];
    EXPECT_NE(line.find(R"("stats":{"dictations":2,"notes":0,"words":5,"audio_ms":2000,"note_audio_secs":0,)"
                        R"("untouched":0,"rules":1,"llm":1,"llm_failed":0,"median_total_ms":200})"),
              std::string::npos)
        << line;

    auto exported = exchange(R"({"type":"export_history"})", "exported");
    ASSERT_EQ(types(exported), std::vector<std::string>{"exported"});
    const std::string file = text_of(exported[0], "path");
    EXPECT_TRUE(file.starts_with((home / ".zorvik" / "exports" / "zorvik-export-").string())) << file;
    EXPECT_EQ(*exported[0].find_last("entries")->as_unsigned(), 2u);
    EXPECT_NE(slurp(file).find("### 2026-03-01T09:01:00Z \u2014 unknown app (llm)\n\nthree more words\n"),
              std::string::npos);

    auto cleared = exchange(R"({"type":"clear_history"})");
    ASSERT_EQ(types(cleared), std::vector<std::string>{"deleted"});
    EXPECT_EQ(text_of(cleared[0], "what"), "history");
    EXPECT_EQ(*cleared[0].find_last("count")->as_unsigned(), 2u);
    EXPECT_EQ(*cleared[0].find_last("recycled")->as_bool(), false);
    EXPECT_EQ(text_of(cleared[0], "path"), history.string());
    EXPECT_EQ(slurp(history), "");
    EXPECT_EQ(*exchange(R"({"type":"get_history"})")[0].find_last("total_entries")->as_unsigned(), 0u);
}

// The history file stays where it is, emptied, and nothing goes to the trash: a link stays a
// link with the file it names emptied, and a missing history is not made.
TEST_F(LibraryProcess, ClearingTheHistoryEmptiesTheFileInPlace) {
    const fs::path history = home / ".zorvik" / "history.jsonl";
    const fs::path elsewhere = home / "dotfiles" / "history.jsonl";
    const std::string two = R"({"at":"2026-03-01T09:00:00Z","text":"one"})"
                            "\n"
                            R"({"at":"2026-03-01T09:01:00Z","text":"two"})"
                            "\n";
    struct Case {
        const char* name;
        bool link;
        const char* text;  // nullptr: no file
        std::uint64_t count;
    };
    const Case cases[] = {
        {"a file", false, two.c_str(), 2},
        {"a link to the user's own file", true, two.c_str(), 2},
        {"no file", false, nullptr, 0},
    };
    fs::create_directories(elsewhere.parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(history);
        fs::remove(elsewhere);
        const fs::path file = c.link ? elsewhere : history;
        if (c.link) fs::create_symlink(elsewhere, history);
        if (c.text != nullptr) std::ofstream(file) << c.text;
        auto cleared = exchange(R"({"type":"clear_history"})");
        ASSERT_EQ(types(cleared), std::vector<std::string>{"deleted"});
        EXPECT_EQ(text_of(cleared[0], "what"), "history");
        EXPECT_EQ(*cleared[0].find_last("count")->as_unsigned(), c.count);
        EXPECT_EQ(*cleared[0].find_last("recycled")->as_bool(), false);
        EXPECT_EQ(fs::is_symlink(history), c.link);
        EXPECT_EQ(fs::exists(file), c.text != nullptr);
        if (c.text != nullptr) { EXPECT_EQ(fs::file_size(file), 0u); }
    }
    EXPECT_FALSE(fs::exists(home / ".local" / "share" / "Trash" / "files" / "history.jsonl"));
}

}  // namespace
