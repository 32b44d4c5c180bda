#include "events/events.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "event_samples.h"
#include "uia/focus_context.h"

using namespace zorvik;
namespace fs = std::filesystem;

namespace {

fs::path corpus_dir() { return fs::path(ZORVIK_SOURCE_DIR) / "contract" / "events"; }

std::vector<std::string> read_lines(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::map<std::string, std::vector<std::string>> sample_lines() {
    std::map<std::string, std::vector<std::string>> by_tag;
    for (const auto& ev : samples::all()) by_tag[std::string(events::event_tag(ev))].push_back(events::event_line(ev));
    return by_tag;
}

}  // namespace

// Every kind and every outcome variant against its golden line, byte for byte. With
// ZORVIK_UPDATE_GOLDEN=1 the corpus is rewritten from the samples instead (review the diff).
TEST(EventWire, MatchesGoldenCorpus) {
    const auto by_tag = sample_lines();
    const bool update = std::getenv("ZORVIK_UPDATE_GOLDEN") != nullptr;
    if (update) fs::create_directories(corpus_dir());

    std::set<std::string> seen;
    for (std::string_view tag : events::kEventTags) {
        const std::string t(tag);
        ASSERT_TRUE(seen.insert(t).second) << "two kinds share the tag " << t;
        auto it = by_tag.find(t);
        ASSERT_NE(it, by_tag.end()) << "no sample for " << t;
        const fs::path file = corpus_dir() / (t + ".jsonl");
        if (update) {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            for (const auto& line : it->second) out << line << '\n';
            continue;
        }
        ASSERT_TRUE(fs::exists(file)) << file;
        const auto golden = read_lines(file);
        ASSERT_EQ(golden.size(), it->second.size()) << t;
        for (std::size_t i = 0; i < golden.size(); ++i) EXPECT_EQ(it->second[i], golden[i]) << t << " line " << i + 1;
    }
    // No golden file without a kind behind it.
    for (const auto& entry : fs::directory_iterator(corpus_dir())) {
        EXPECT_TRUE(seen.count(entry.path().stem().string())) << "stray golden file " << entry.path();
    }
}

// Independent reading of every line: one JSON object, "type" first and equal to the tag,
// no line break anywhere, no whitespace between tokens.
TEST(EventWire, LinesAreCompactObjectsTypeFirst) {
    for (const auto& ev : samples::all()) {
        const std::string line = events::event_line(ev);
        ASSERT_EQ(line.find('\n'), std::string::npos) << line;
        const auto j = nlohmann::ordered_json::parse(line);
        ASSERT_TRUE(j.is_object());
        ASSERT_FALSE(j.empty());
        EXPECT_EQ(j.begin().key(), "type");
        EXPECT_EQ(j["type"], std::string(events::event_tag(ev)));
        EXPECT_EQ(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict).size(), line.size())
            << "extra whitespace or a different number form in " << line;
    }
}

TEST(EventWire, EdgeCases) {
    using namespace events;
    struct Case {
        const char* what;
        events::Event event;
        std::string want;
    };
    const Case cases[] = {
        {"pong has the type alone", Pong{}, R"({"type":"pong"})"},
        {"pick_cancelled", PickCancelled{}, R"({"type":"pick_cancelled"})"},
        {"video_capture", VideoCapture{}, R"({"type":"video_capture"})"},
        {"exiting", Exiting{}, R"({"type":"exiting"})"},
        {"account without e-mail keeps the key",
         Account{events::AccountMode::Local, events::TokenSource::None, std::nullopt},
         R"({"type":"account","mode":"local","token_source":"none","email":null})"},
        {"NaN level is null", Level{std::nanf("")}, R"({"type":"level","level":null})"},
        {"infinite level is null", Level{-INFINITY}, R"({"type":"level","level":null})"},
        {"32-bit level is not widened", Level{0.1f}, R"({"type":"level","level":0.1})"},
        {"percent is an integer", ModelProgress{"m", "M", 1, 2, 100},
         R"({"type":"model_progress","model":"m","label":"M","downloaded_bytes":1,"total_bytes":2,"percent":100})"},
        {"line break in a message stays on the line", Log{"a\nb"}, R"({"type":"log","message":"a\nb"})"},
        {"error", events::Error{"x \"y\""}, R"({"type":"error","message":"x \"y\""})"},
        {"empty transcript keeps all timings and focus members",
         Transcript{"", "", "untouched", events::Insertion::Paste, 0, events::Timings{}, events::FocusRecord{}},
         R"({"type":"transcript","raw":"","text":"","route":"untouched","insertion":"paste","audio_ms":0,)"
         R"("timings":{"focus_ms":0,"resample_ms":0,"asr_ms":0,"cleanup_ms":0,"insert_ms":0,"total_ms":0},)"
         R"("focus":{"process":"","window_title":"","role":"","name":"","summary":""}})"},
        {"integration test without an answer", IntegrationTest{"n", 0, "refused"},
         R"({"type":"integration_test","name":"n","status":0,"body":"refused"})"},
        {"pick rectangle is signed", PickHover{-5, -1, 0, 2147483647, "", ""},
         R"({"type":"pick_hover","x":-5,"y":-1,"w":0,"h":2147483647,"name":"","role":""})"},
    };
    for (const auto& c : cases) EXPECT_EQ(events::event_line(c.event), c.want) << c.what;
}

TEST(EventWire, UsageWhileLoadingHasAllSevenKeys) {
    events::Usage u;  // loading
    const auto j = nlohmann::ordered_json::parse(events::event_line(u));
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "email", "status", "meters", "credits", "fetched_at", "stale",
                                              "error"}));
    EXPECT_TRUE(j["meters"].is_array() && j["meters"].empty());
    EXPECT_TRUE(j["credits"].is_null());
    EXPECT_TRUE(j["fetched_at"].is_null());
    EXPECT_TRUE(j["error"].is_null());
    EXPECT_EQ(j["stale"], false);
}

TEST(EventWire, CloudRepliesNestTheOutcomeFirst) {
    for (const auto& ev : samples::all()) {
        const auto j = nlohmann::ordered_json::parse(events::event_line(ev));
        if (!j.contains("result")) continue;
        ASSERT_TRUE(j["result"].is_object()) << j.dump();
        EXPECT_EQ(j["result"].begin().key(), "outcome") << j.dump();
    }
}

TEST(FocusRecord, SummaryLeavesOutEmptyParts) {
    struct Case {
        std::string process, role, name, want;
    };
    const Case cases[] = {
        {"code", "", "editor", "code \"editor\""},
        {"", "", "", "unknown"},
        {"code", "Edit", "editor", "code <Edit> \"editor\""},
        {"", "Edit", "", "<Edit>"},
        {"firefox", "", "", "firefox"},
    };
    for (const auto& c : cases) {
        struct Ctx {
            std::string process, window_title, role, name;
        } ctx{c.process, "title", c.role, c.name};
        const events::FocusRecord r = events::focus_event_record(ctx);
        EXPECT_EQ(r.summary, c.want);
        EXPECT_EQ(r.process, c.process);
        EXPECT_EQ(r.window_title, "title");
        EXPECT_EQ(r.role, c.role);
        EXPECT_EQ(r.name, c.name);
    }
}

TEST(FocusRecord, BuiltFromTheDictationFocusContext) {
    const uia::FocusContext ctx{"firefox", "Inbox — Mail", "Document", "Compose"};
    const events::FocusRecord r = events::focus_event_record(ctx);
    const std::string line =
        events::event_line(events::Transcript{"", "", "untouched", events::Insertion::Paste, 0, {}, r});
    EXPECT_EQ(line.substr(line.find("\"focus\"")),
              R"("focus":{"process":"firefox","window_title":"Inbox — Mail","role":"Document","name":"Compose",)"
              R"("summary":"firefox <Document> \"Compose\""}})");
}
