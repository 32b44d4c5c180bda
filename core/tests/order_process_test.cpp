// zorvik-core over its pipe: commands whose work leaves the main loop still take effect, and
// answer, in the order they were sent on the same data, while the loop keeps answering `ping`.
// Each race runs many rounds, since a lost order shows in some runs only.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "zorvik/common/fs.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/engine_home.h"
#include "zorvik/test_support/stand_in.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::Engine;
using zorvik::test_support::EngineHome;
using zorvik::test_support::event_number;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;
using zorvik::test_support::json_quoted;
using zorvik::test_support::StandIn;

namespace {

std::string slurp(const fs::path& p) { return zorvik::read_file(p).value_or(""); }

class Order : public ::testing::Test {
protected:
    void SetUp() override {
        auto env = extra_env();
        env.emplace_back("ZORVIK_MODEL", (home.path() / "no-model.bin").string());
        env.emplace_back("ZORVIK_SOUNDS", "off");
        engine = home.start_engine(std::move(env));
        ASSERT_FALSE(engine->until_event("ready", 20s).empty()) << ::testing::PrintToString(engine->seen);
    }
    void TearDown() override {
        if (!engine) return;
        engine->send(R"({"type":"shutdown"})");
        engine->rest(20s);
        EXPECT_EQ(engine->wait_exit(10s), 0);
    }

    virtual std::vector<std::pair<std::string, std::string>> extra_env() const { return {}; }

    // The commands in one write, so the engine has them all at once.
    void send_all(const std::vector<std::string>& commands) const {
        std::string text;
        for (const auto& c : commands) text += (text.empty() ? "" : "\n") + c;
        ASSERT_TRUE(engine->send(text));
    }
    // The next `n` lines whose type is one of `types`, in the order they came.
    std::vector<std::string> answers(const std::set<std::string>& types, std::size_t n,
                                     std::chrono::milliseconds timeout = 30s) {
        std::vector<std::string> out;
        while (out.size() < n) {
            const std::string line =
                engine->until([&](const std::string& l) { return types.contains(event_type(l)); }, timeout);
            if (line.empty()) break;
            out.push_back(line);
        }
        return out;
    }
    static std::vector<std::string> types_of(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const auto& l : lines) out.push_back(event_type(l));
        return out;
    }

    fs::path history() const { return home.data() / "history.jsonl"; }
    fs::path notes() const { return home.data() / "notes"; }
    // `n` dictations whose texts name the round.
    void write_history(int round, int n, std::size_t pad = 0) const {
        std::ofstream out(history());
        for (int i = 0; i < n; ++i)
            out << fmt::format(R"({{"at":"2026-03-01T09:00:00Z","text":"round {} dictation {}{}","route":"rules",)"
                               R"("app":"code","audio_ms":1000,"total_ms":100}})",
                               round, i, std::string(pad, 'x'))
                << "\n";
    }
    // `n` notes whose bodies name the round; the oldest name first.
    std::vector<fs::path> write_notes(int round, int n, std::size_t pad) const {
        fs::create_directories(notes());
        std::vector<fs::path> out;
        for (int i = 0; i < n; ++i) {
            out.push_back(notes() / fmt::format("2026-02-01T00-{:02}-{:02}.md", i / 60, i % 60));
            std::ofstream(out.back()) << fmt::format("round {} note {}\n{}\n", round, i, std::string(pad, 'n'));
        }
        return out;
    }

    EngineHome home{"order"};
    std::unique_ptr<Engine> engine;
};

// Each command on the history file and the notes sees them as the commands before it left them:
// the export holds what was there before the clears sent after it, the listing and the read
// come before the delete, and every answer comes in the order of the commands.
TEST_F(Order, HistoryAndNotesCommandsTakeEffectInTheOrderSent) {
    constexpr int kRounds = 40;
    constexpr int kNotes = 12;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(fmt::format("round {}", round));
        const int dictations = 3 + round % 4;
        write_history(round, dictations, 200);
        const std::vector<fs::path> written = write_notes(round, kNotes, 4000);
        const std::string first = json_quoted(written.front().string());
        send_all({R"({"type":"export_history"})", R"({"type":"get_history"})",
                  R"({"type":"get_note","path":)" + first + "}", R"({"type":"delete_note","path":)" + first + "}",
                  R"({"type":"clear_history"})", R"({"type":"clear_notes"})", R"({"type":"get_history"})"});
        const auto got = answers({"exported", "history", "note_body", "deleted", "error"}, 7);
        ASSERT_EQ(types_of(got), (std::vector<std::string>{"exported", "history", "note_body", "deleted", "deleted",
                                                           "deleted", "history"}))
            << ::testing::PrintToString(got);

        const std::string file = event_text(got[0], "path");
        const std::string exported = slurp(file);
        EXPECT_EQ(event_number(got[0], "entries"), static_cast<std::uint64_t>(dictations)) << got[0];
        EXPECT_EQ(event_number(got[0], "notes"), static_cast<std::uint64_t>(kNotes)) << got[0];
        for (int i = 0; i < dictations; ++i)
            EXPECT_NE(exported.find(fmt::format("round {} dictation {}", round, i)), std::string::npos) << i;
        for (int i = 0; i < kNotes; ++i)
            EXPECT_NE(exported.find(fmt::format("round {} note {}\n", round, i)), std::string::npos) << i;

        EXPECT_EQ(event_number(got[1], "total_entries"), static_cast<std::uint64_t>(dictations));
        EXPECT_EQ(event_number(got[1], "total_notes"), static_cast<std::uint64_t>(kNotes));
        EXPECT_TRUE(event_text(got[2], "note.text").starts_with(fmt::format("round {} note 0\n", round))) << got[2];
        EXPECT_EQ(event_text(got[3], "what"), "note");
        EXPECT_EQ(event_text(got[4], "what"), "history");
        EXPECT_EQ(event_number(got[4], "count"), static_cast<std::uint64_t>(dictations));
        EXPECT_EQ(event_text(got[5], "what"), "notes");
        EXPECT_EQ(event_number(got[5], "count"), static_cast<std::uint64_t>(kNotes - 1));
        EXPECT_EQ(event_number(got[6], "total_entries"), 0u);
        EXPECT_EQ(event_number(got[6], "total_notes"), 0u);
        // The next round's export may fall in the same second: its name must be free.
        fs::remove(file);
        if (HasFailure()) break;
    }
}

// A large export runs off the loop: `ping` is answered meanwhile, while a command on the same
// data waits for it and then sees what it exported.
TEST_F(Order, PingIsAnsweredWhileALargeExportRunsAndTheHistoryWaitsForIt) {
    constexpr int kDictations = 8000;  // about 4 MiB, all the export reads
    constexpr int kNotes = 300;        // 45 MB of notes
    write_history(0, kDictations, 400);
    write_notes(0, kNotes, 150'000);
    send_all({R"({"type":"export_history"})", R"({"type":"get_stats"})", R"({"type":"ping"})"});
    const auto got = answers({"exported", "stats", "pong", "error"}, 3, 60s);
    ASSERT_EQ(types_of(got), (std::vector<std::string>{"pong", "exported", "stats"})) << ::testing::PrintToString(got);
    const std::uint64_t entries = event_number(got[1], "entries").value_or(0);
    EXPECT_GT(entries, 0u);
    EXPECT_EQ(event_number(got[1], "notes"), static_cast<std::uint64_t>(kNotes));
    EXPECT_EQ(event_number(got[2], "stats.dictations"), entries);
    EXPECT_EQ(event_number(got[2], "stats.notes"), static_cast<std::uint64_t>(kNotes));
}

// Work still queued when `shutdown` comes is done, and answered, before `exiting`.
TEST_F(Order, WorkQueuedBeforeTheStopAnswersBeforeExiting) {
    constexpr int kDictations = 2000;
    write_history(0, kDictations, 200);
    write_notes(0, 20, 10'000);
    send_all({R"({"type":"export_history"})", R"({"type":"clear_history"})", R"({"type":"get_history"})",
              R"({"type":"shutdown"})"});
    const auto lines = engine->rest(30s);
    EXPECT_EQ(engine->wait_exit(10s), 0);
    engine.reset();
    std::vector<std::string> got;
    for (const auto& l : lines)
        if (const std::string t = event_type(l); t == "exported" || t == "deleted" || t == "history" || t == "exiting")
            got.push_back(l);
    ASSERT_EQ(types_of(got), (std::vector<std::string>{"exported", "deleted", "history", "exiting"}))
        << ::testing::PrintToString(got);
    EXPECT_EQ(event_number(got[0], "entries"), static_cast<std::uint64_t>(kDictations));
    EXPECT_EQ(event_number(got[1], "count"), static_cast<std::uint64_t>(kDictations));
    EXPECT_EQ(event_number(got[2], "total_entries"), 0u);
}

// Meeting folders, each with its "meta.json": the first with a long transcript, slow to read,
// the second with a short one.
class OrderOfMeetings : public Order {
protected:
    static constexpr int kMeetings = 120;
    void SetUp() override {
        Order::SetUp();
        for (int i = 0; i < kMeetings; ++i) {
            const fs::path dir = sessions / fmt::format("2026-01-01T00-{:02}-{:02}", i / 60, i % 60);
            fs::create_directories(dir);
            std::ofstream(dir / "meta.json")
                << R"({"started_at":"2026-01-01T00:00:00Z","ended_at":"","mode":"mic-only"})";
        }
        std::ofstream out(big / "transcript.mic.jsonl");
        for (int i = 0; i < 20'000; ++i)
            out << R"({"v":1,"t0":)" << 3 * i << R"(.0,"t1":)" << 3 * i + 1
                << R"(.0,"speaker":"me","text":"line of a long meeting","no_speech":0.0,"chunk":1,)"
                << R"("src":"audio/mic-0001.wav"})"
                << "\n";
        std::ofstream(small / "transcript.mic.jsonl")
            << R"({"v":1,"t0":0.0,"t1":1.0,"speaker":"me","text":"short one","no_speech":0.0,"chunk":1,)"
            << R"("src":"audio/mic-0001.wav"})"
            << "\n";
    }
    static std::string command(std::string_view type, const std::string& dir) {
        return fmt::format(R"({{"type":"{}","dir":{}}})", type, json_quoted(dir));
    }

    const fs::path sessions = home.data() / "sessions";
    const fs::path big = sessions / "2026-01-01T00-00-00";
    const fs::path small = sessions / "2026-01-01T00-00-01";
};

// Meeting listings and reads answer in the order they were asked, a slow one before a quick one
// sent after it.
TEST_F(OrderOfMeetings, AnswersComeInTheOrderAsked) {
    const std::string get_big = command("get_meeting", big.string());
    const std::string get_small = command("get_meeting", small.string());
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(fmt::format("round {}", round));
        send_all(
            {get_big, R"({"type":"list_meetings","limit":1})", R"({"type":"list_meetings","limit":200})", get_small});
        const auto got = answers({"meeting_transcript", "meetings", "error"}, 4);
        ASSERT_EQ(types_of(got),
                  (std::vector<std::string>{"meeting_transcript", "meetings", "meetings", "meeting_transcript"}))
            << ::testing::PrintToString(got);
        EXPECT_EQ(event_text(got[0], "dir"), big.string());
        EXPECT_EQ(zorvik::test_support::event_member(got[1], "sessions")->as_array()->size(), 1u);
        EXPECT_EQ(zorvik::test_support::event_member(got[2], "sessions")->as_array()->size(),
                  static_cast<std::size_t>(kMeetings));
        EXPECT_EQ(event_text(got[3], "dir"), small.string());
        if (HasFailure()) break;
    }
}

// Refused reads and notes requests answer in the order they were asked, behind a slow read sent
// before them.
TEST_F(OrderOfMeetings, RefusalsComeInTheOrderAsked) {
    const std::string outside = home.path().string();
    const std::string missing = (sessions / "gone").string();
    const std::vector<std::pair<std::string, std::string>> refused = {
        {command("get_meeting", ""), "meeting: no session directory given"},
        {command("regenerate_notes", "rel/dir"), "notes: rel/dir is not an absolute path"},
        {command("get_meeting", "rel/dir"), "meeting: rel/dir is not an absolute path"},
        {command("regenerate_notes", ""), "notes: no session directory given"},
        {command("get_meeting", outside), "meeting: " + outside + " is outside the sessions directory"},
        {command("regenerate_notes", missing), "notes: cannot open " + missing + " (No such file or directory)"},
        {command("get_meeting", missing), "meeting: cannot open " + missing + " (No such file or directory)"},
        {command("regenerate_notes", outside), "notes: " + outside + " is outside the sessions directory"},
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(fmt::format("round {}", round));
        // Every other round the meetings' queue is busy when the refusals come.
        std::vector<std::string> sent;
        if (round % 2 == 0) sent.push_back(command("get_meeting", big.string()));
        for (const auto& r : refused) sent.push_back(r.first);
        sent.push_back(command("get_meeting", small.string()));
        send_all(sent);
        const auto got = answers({"meeting_transcript", "error"}, sent.size());
        ASSERT_EQ(got.size(), sent.size()) << ::testing::PrintToString(got);
        std::vector<std::string> said;
        for (const auto& l : got)
            said.push_back(event_type(l) == "error" ? event_text(l, "message") : event_text(l, "dir"));
        std::vector<std::string> want;
        if (round % 2 == 0) want.push_back(big.string());
        for (const auto& r : refused) want.push_back(r.second);
        want.push_back(small.string());
        ASSERT_EQ(said, want);
    }
}

// The engine with a share service on 127.0.0.1 that publishes whatever it is sent.
class OrderWithShares : public Order {
protected:
    std::vector<std::pair<std::string, std::string>> extra_env() const override {
        return {{"ZORVIK_CLEANUP_ENDPOINT", service.base() + "/v1/cleanup"}, {"ZORVIK_CLEANUP_TOKEN", "zt-test"}};
    }
    StandIn service{[](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "POST" && req.target == "/shares")
            return zorvik::test_support::reply(res, 201, R"({"id":"sh_1","token":"t"})");
        if (req.method == "POST" && req.target == "/shares/sh_1/publish")
            return zorvik::test_support::reply(res, 200, R"({"url":"https://example.com/s/1"})");
        zorvik::test_support::reply(res, 200, "{}");
    }};
};

// A shared note is read in its turn: after the save sent before the share, before the delete
// sent after it, whether the notes' queue is idle or busy with an export.
TEST_F(OrderWithShares, ANoteIsSharedAsTheCommandsBeforeItLeftIt) {
    write_history(0, 2000, 200);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(fmt::format("round {}", round));
        const fs::path note = write_notes(round, 1, 0).front();
        const bool exporting = round % 2 == 1;
        if (exporting) send_all({R"({"type":"export_history"})"});
        const std::string path = json_quoted(note.string());
        const std::string edited = fmt::format("round {} edited before the share\n", round);
        send_all({R"({"type":"save_note","path":)" + path + R"(,"text":)" + json_quoted(edited) + "}",
                  R"({"type":"share","kind":"note","path":)" + path + "}",
                  R"({"type":"delete_note","path":)" + path + "}"});
        const auto got = answers({"exported", "note_saved", "shared", "deleted", "error"}, exporting ? 4 : 3);
        ASSERT_EQ(got.size(), exporting ? 4u : 3u) << ::testing::PrintToString(got);
        std::string shared;
        for (const auto& l : got) {
            if (event_type(l) == "shared") shared = l;
            // The next export may fall in the same second: its name must be free.
            if (event_type(l) == "exported") fs::remove(event_text(l, "path"));
        }
        ASSERT_EQ(event_text(shared, "result.outcome"), "ready") << ::testing::PrintToString(got);
        std::string published;
        for (const auto& r : service.requests())
            if (r.path == "/shares/sh_1/publish") published = r.body;
        EXPECT_NE(published.find(fmt::format("round {} edited before the share", round)), std::string::npos)
            << published;
        EXPECT_FALSE(fs::exists(note));
        if (HasFailure()) break;
    }
}

}  // namespace
