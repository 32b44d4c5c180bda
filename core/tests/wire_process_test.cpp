// Texts and number forms of the wire, read as a front end reads them from the built engine:
// refused buttons, meeting times, usage failures, notes failures and the last line.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_process.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/test_support/slow.h"
#include "zorvik/test_support/stand_in.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;

namespace {

class Wire : public zorvik::test_support::EngineProcessTest {
protected:
    Wire() : EngineProcessTest("wire") {}

    // The next line of `type` whose message starts with `prefix`, whole.
    std::string message_line(std::string_view type, std::string_view prefix) {
        return engine->until(
            [&](const std::string& l) { return event_type(l) == type && event_text(l, "message").starts_with(prefix); },
            10s);
    }
    // A meeting folder with one line from each side, every time a whole number of seconds.
    fs::path meeting_folder() {
        const fs::path folder = engine_home.data() / "sessions" / "2026-12-01T10-00-00";
        fs::create_directories(folder);
        EXPECT_TRUE(zorvik::write_file_atomic(
            folder / "transcript.mic.jsonl",
            R"({"v":1,"t0":0.0,"t1":10.0,"speaker":"me","text":"Shall we start?","no_speech":0.0,"chunk":1,"src":"audio/mic-0001.wav"})"
            "\n"));
        EXPECT_TRUE(zorvik::write_file_atomic(
            folder / "transcript.sys.jsonl",
            R"({"v":1,"t0":12.0,"t1":13.5,"speaker":"them","text":"Yes.","no_speech":0.0,"chunk":1,"src":"audio/sys-0001.wav"})"
            "\n"));
        EXPECT_TRUE(
            zorvik::write_file_atomic(folder / "transcript.md", "# Meeting\n\n[00:00:00] Me: Shall we start?\n"));
        return folder;
    }
    std::string stderr_text() const { return zorvik::read_file(engine_home.stderr_log()).value_or(""); }
};

}  // namespace

// A refused button is named by its id, or by its position when it has none, quoted both ways,
// on the event stream and in the standard-error copy.
TEST_F(Wire, ButtonProblemLinesQuoteTheButton) {
    ASSERT_TRUE(zorvik::write_file_atomic(engine_home.data() / "config.toml",
                                          "[[buttons]]\nid = \"k2\"\nkind = \"script\"\n\n"
                                          "[[buttons]]\nlabel = \"no id\"\nkind = \"command\"\ncommand = \"true\"\n"));
    start();
    const std::vector<std::string> want = {
        R"({"type":"error","message":"config: button \"k2\": kind \"script\" is not one of webhook, command, chain"})",
        R"({"type":"error","message":"config: button \"#2\": has no id — every [[buttons]] entry needs one"})",
    };
    std::vector<std::string> got;
    for (const auto& l : engine->seen)
        if (event_type(l) == "error" && event_text(l, "message").starts_with("config: button")) got.push_back(l);
    EXPECT_EQ(got, want);

    engine->send(R"({"type":"shutdown"})");
    EXPECT_EQ(engine->wait_exit(10s), 0);
    const std::string err = stderr_text();
    EXPECT_NE(err.find("error: config: button \"k2\": kind \"script\" is not one of webhook, command, chain\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("error: config: button \"#2\": has no id — every [[buttons]] entry needs one\n"),
              std::string::npos)
        << err;
}

// Meeting times keep ".0" on whole seconds; the statistics write the shortest form.
TEST_F(Wire, WholeSecondsAsEachRecordWritesThem) {
    start();
    const fs::path folder = meeting_folder();
    engine->send(R"({"type":"get_meeting","dir":")" + folder.string() + R"("})");
    EXPECT_EQ(engine->until_event("meeting_transcript", 10s),
              R"({"type":"meeting_transcript","dir":")" + folder.string() +
                  R"(","turns":[{"speaker":"me","t0":0.0,"t1":10.0,"text":"Shall we start?"},)"
                  R"({"speaker":"them","t0":12.0,"t1":13.5,"text":"Yes."}],"notes":"","truncated":false})");

    engine->send(R"({"type":"get_stats"})");
    EXPECT_EQ(engine->until_event("stats", 10s),
              R"({"type":"stats","stats":{"dictations":0,"notes":0,"words":0,"audio_ms":0,"note_audio_secs":0,)"
              R"("untouched":0,"rules":0,"llm":0,"llm_failed":0,"median_total_ms":0}})");
}

// The log says why the usage read failed; the popup gets the short message.
TEST_F(Wire, UsageFailuresLogTheirDetail) {
    start();
    const fs::path credentials = home / ".claude" / ".credentials.json";
    const std::string missing = zorvik::read_file(credentials).error().display();
    fs::create_directories(credentials.parent_path());
    struct Case {
        std::string credentials;  // empty: no file
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"", "no credentials at " + credentials.string() + " (" + missing + ")"},
        {R"({"claudeAiOauth":{"accessToken":"t","expiresAt":1}})",
         "the Claude Code sign-in has expired — open Claude Code to refresh it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        if (!c.credentials.empty()) { ASSERT_TRUE(zorvik::write_file_atomic(credentials, c.credentials)); }
        engine->send(R"({"type":"usage"})");
        std::string want;
        zorvik::JsonWriter(want)
            .begin_object()
            .member("type", "log")
            .member("message", "usage: failed — " + c.detail)
            .end_object();
        EXPECT_EQ(message_line("log", "usage: failed"), want);
        const std::string failed = engine->until_event("usage", 10s);
        EXPECT_EQ(event_text(failed, "status"), "failed") << failed;
        EXPECT_EQ(event_text(failed, "error"), "sign in with Claude Code to see usage") << failed;
    }
}

TEST_F(Wire, NotesRegenerationFailureKeepsTheTranscript) {
    start();
    const fs::path folder = meeting_folder();
    engine->send(R"({"type":"regenerate_notes","dir":")" + folder.string() + R"("})");
    EXPECT_EQ(message_line("error", "notes:"),
              R"({"type":"error","message":"notes: no cleanup endpoint configured — set one in Settings → Cleanup to )"
              R"(enable meeting notes — the transcript is unchanged"})");
}

// A notes job still waiting for its service when the engine stops says nothing after `exiting`.
TEST_F(Wire, ExitingIsTheLastLine) {
    std::atomic<bool> release{false};
    zorvik::test_support::StandIn service([&](const httplib::Request&, httplib::Response& res) {
        while (!release.load()) std::this_thread::sleep_for(5ms);
        zorvik::test_support::reply(res, 500, R"({"error":"down"})");
    });
    start({{"ZORVIK_CLEANUP_ENDPOINT", service.base() + "/cleanup"}});
    const fs::path folder = meeting_folder();
    engine->send(R"({"type":"regenerate_notes","dir":")" + folder.string() + R"("})");
    const auto deadline = std::chrono::steady_clock::now() + zorvik::test_support::slow(10s);
    while (service.requests().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(service.requests().empty());
    engine->send(R"({"type":"shutdown"})");
    EXPECT_FALSE(engine->until_event("exiting", 10s).empty());
    release.store(true);
    const auto lines = engine->rest(10s);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), R"({"type":"exiting"})");
    EXPECT_EQ(engine->wait_exit(10s), 0);
}
