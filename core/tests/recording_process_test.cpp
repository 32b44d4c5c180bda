// Recording transcripts through the built engine: a 16 kHz track made with espeak-ng and sox
// beside a small ffmpeg video, the phrase model, the voice-activity model and a chat stand-in
// on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zorvik/common/fs.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/test_support/busy_load.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/engine_home.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/shared_models.h"
#include "zorvik/test_support/stand_in.h"
#include "zorvik/test_support/tool_run.h"

using namespace zorvik;
using namespace std::chrono_literals;
using zorvik::test_support::Engine;
using zorvik::test_support::EnvGuard;
using zorvik::test_support::event_number;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;
using zorvik::test_support::StandIn;
using zorvik::test_support::TempDir;
namespace fs = std::filesystem;

namespace {

bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
std::string slurp(const fs::path& p) { return read_file(p).value_or("<missing>"); }

std::string chat_reply(std::string_view content) {
    std::string out;
    JsonWriter w(out);
    w.begin_object().key("choices").begin_array().begin_object().key("message").begin_object();
    w.member("content", content).end_object().end_object().end_array().end_object();
    return out;
}

std::string json_quoted(std::string_view s) {
    std::string out;
    json_append_string(out, s);
    return out;
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

class RecordingEngine : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"espeak-ng", "sox", "ffmpeg"})
            if (!run(std::string("command -v ") + tool)) GTEST_SKIP() << tool << " is not installed";
        vad = zorvik::test_support::shared_model(zorvik::test_support::kSileroModel);
        if (vad.empty()) GTEST_SKIP() << "no voice-activity model in ../shared/models";
        folder = dir.path() / "home" / ".zorvik" / "recordings";
        fs::create_directories(folder);
        const std::string gen = std::string(ZORVIK_BINARY_DIR) + "/tools/gen_model";
        const fs::path d = dir.path();
        ASSERT_TRUE(run(gen + " --phrase ' Hello from zorvik.' " + (d / "phrase.bin").string()));
        ASSERT_TRUE(run("espeak-ng -w " + (d / "s.wav").string() + " 'let us look at the billing tables today'"));
        ASSERT_TRUE(run("sox " + (d / "s.wav").string() + " -r 16000 -c 1 " + (d / "s16.wav").string()));
        // Three sentences 50 s apart: a pause splits them into two chapters.
        ASSERT_TRUE(run("sox " + (d / "s16.wav").string() + " " + (d / "seg.wav").string() + " pad 0 55 trim 0 50"));
        std::string parts;
        for (int i = 0; i < 3; ++i) parts += (d / "seg.wav").string() + " ";
        video = folder / "2026-03-02T14-05-09.mp4";
        ASSERT_TRUE(run("sox " + parts + (folder / "2026-03-02T14-05-09.wav").string()));
        ASSERT_TRUE(run("ffmpeg -loglevel error -f lavfi -i color=c=black:s=64x64:d=2 -c:v mpeg4 " + video.string()));

        env.emplace_back("HOME", (d / "home").string());
        env.emplace_back("USERPROFILE", (d / "home").string());
        env.emplace_back("ZORVIK_MODEL", (d / "phrase.bin").string());
        env.emplace_back("ZORVIK_VAD_MODEL", vad.string());
        env.emplace_back("ZORVIK_SOUNDS", "off");
        for (const char* v : {"ZORVIK_CONFIG", "ZORVIK_CLEANUP_ENDPOINT", "ZORVIK_PROVIDER_KEY", "ZORVIK_CLEANUP_TOKEN",
                              "ZORVIK_LOCAL_MODEL_URL", "ZORVIK_LOCAL_MODEL_NAME", "DISPLAY"})
            env.emplace_back(v, std::nullopt);
    }
    void use_chat(const StandIn& chat) {
        env.emplace_back("ZORVIK_LOCAL_MODEL_URL", chat.base());
        env.emplace_back("ZORVIK_LOCAL_MODEL_NAME", "tiny");
    }
    std::string command(std::string_view type, std::string_view extra = "") const {
        return "{\"type\":\"" + std::string(type) + "\",\"path\":" + json_quoted(video.string()) + std::string(extra) +
               "}";
    }
    fs::path sidecar(std::string_view name) const { return folder / ("2026-03-02T14-05-09." + std::string(name)); }
    std::vector<std::string> of_type(const Engine& e, std::string_view type) const {
        std::vector<std::string> out;
        for (const auto& l : e.seen)
            if (event_type(l) == type) out.push_back(l);
        return out;
    }

    // The job reports its notes just before it lets the recording go: a refusal then is asked again.
    // The first answer of one of `types` that is not "still busy".
    std::string when_free(Engine& engine, const std::string& line,
                          std::vector<std::string> types = {"recording_notes"}) const {
        types.push_back("error");
        for (int attempt = 0; attempt < 50; ++attempt) {
            engine.send(line);
            const std::string answer = engine.until(
                [&](const std::string& l) {
                    return std::find(types.begin(), types.end(), event_type(l)) != types.end();
                },
                60s);
            const bool busy =
                event_type(answer) == "error" && (answer.find("that job is still running") != std::string::npos ||
                                                  answer.find("once that job has finished") != std::string::npos);
            if (!busy) return answer;
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }

    TempDir dir{"recording-e2e"};
    fs::path folder, video, vad;
    std::list<EnvGuard> env;
};

bool is_event_line(const std::string& line) { return line.starts_with("{\"type\":"); }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

// The tool's standard output as a script reads it: every event line first, then the tool's own
// plain lines, `plain` of them, with nothing after.
void expect_events_then_plain(const std::string& out, std::size_t plain, int run) {
    const auto lines = lines_of(out);
    ASSERT_GT(lines.size(), plain) << "run " << run << ":\n" << out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(is_event_line(lines[i]), i + plain < lines.size()) << "run " << run << ", line " << i + 1 << ":\n"
                                                                     << out;
}

}  // namespace

TEST_F(RecordingEngine, TranscriptChaptersTitlesNotesAndRenameOfOneRecording) {
    StandIn* self = nullptr;
    StandIn chat([&](const httplib::Request& req, httplib::Response& res) {
        if (req.body.find("You name the chapters") != std::string::npos) {
            self->stall(1500ms);  // keeps the job running while the refusals are asked for
            test_support::reply(res, 200, chat_reply("1. Intro\n2. Billing tables\n"));
        } else {
            test_support::reply(res, 200, chat_reply("# Tuning the billing tables.\n## Summary\nWe look at them.\n"));
        }
    });
    self = &chat;
    use_chat(chat);
    const std::string p = video.string();
    const std::string label = "tiny @ " + chat.base();

    Engine engine({ZORVIK_CORE_EXE, "--ipc"});
    ASSERT_FALSE(engine.until_event("ready", 30s).empty()) << ::testing::PrintToString(engine.seen);
    engine.send(command("capture_transcript"));
    engine.send(command("capture_transcript"));
    engine.send(command("rename_recording", R"(,"title":"Too soon")"));
    EXPECT_FALSE(
        engine
            .until_text(json_quoted("recording: " + p + " is already being transcribed — that job is still running"),
                        20s)
            .empty());
    EXPECT_FALSE(engine
                     .until_text(json_quoted("recording: " + p +
                                             " is already being worked on — rename it once that job has finished"),
                                 20s)
                     .empty());

    const std::string done = engine.until_event("capture_transcript", 240s);
    ASSERT_FALSE(done.empty()) << ::testing::PrintToString(engine.seen);
    EXPECT_EQ(event_text(done, "video"), p);
    EXPECT_EQ(event_text(done, "markdown"), sidecar("transcript.md").string());
    EXPECT_EQ(event_number(done, "turns"), 3u);
    EXPECT_NE(done.find(R"("chapters":[{"t0":0.0,"t1":)"), std::string::npos) << done;
    EXPECT_NE(done.find(R"(,"title":"Intro","first_turn":0,"turns":)"), std::string::npos) << done;
    EXPECT_NE(done.find(R"(,"title":"Billing tables","first_turn":)"), std::string::npos) << done;
    EXPECT_NE(done.find(R"(}],"audio_secs":150.0})"), std::string::npos) << done;

    const auto progress = of_type(engine, "capture_progress");
    ASSERT_EQ(progress.size(), 4u) << ::testing::PrintToString(engine.seen);
    EXPECT_EQ(progress.front(), R"({"type":"capture_progress","video":)" + json_quoted(p) +
                                    R"(,"phase":"transcribing","done":0,"total":3})");
    EXPECT_EQ(progress.back(), R"({"type":"capture_progress","video":)" + json_quoted(p) +
                                   R"(,"phase":"transcribing","done":3,"total":3})");

    // With a local model the notes follow on their own.
    const std::string notes = engine.until_event("recording_notes", 90s);
    ASSERT_FALSE(notes.empty()) << ::testing::PrintToString(engine.seen);
    EXPECT_EQ(notes, R"({"type":"recording_notes","video":)" + json_quoted(p) +
                         R"(,"title":"Tuning the billing tables","summary":"We look at them.","notes_backend":)" +
                         json_quoted("local " + label) + "}");
    EXPECT_EQ(of_type(engine, "capture_progress").back(), R"({"type":"capture_progress","video":)" + json_quoted(p) +
                                                              R"(,"phase":"summarising","done":0,"total":0})");

    const std::string md = slurp(sidecar("transcript.md"));
    EXPECT_TRUE(md.starts_with("# Tuning the billing tables\n\n<!-- zorvik-core 0.9.0 · whisper ")) << md;
    EXPECT_NE(md.find(" · chapter titles: local model " + label +
                      " -->\n\n2026-03-02T14-05-09.mp4 · 2:30 of audio\n\n"
                      "We look at them.\n\n## Chapters\n\n- [00:00:00] Intro\n- [00:00:"),
              std::string::npos)
        << md;
    EXPECT_NE(slurp(sidecar("transcript.jsonl")).find(R"("src":"2026-03-02T14-05-09.wav")"), std::string::npos);
    const std::string side = slurp(sidecar("notes.json"));
    EXPECT_NE(
        side.find("\"turns\": 3,\n  \"chapters\": 2,\n  \"titles_backend\": " + json_quoted("local model " + label)),
        std::string::npos)
        << side;

    // A second notes run finds the same heading and summary and leaves the file as it is.
    ASSERT_EQ(event_type(when_free(engine, command("recording_notes"))), "recording_notes")
        << ::testing::PrintToString(engine.seen);
    EXPECT_EQ(slurp(sidecar("transcript.md")), md);

    const std::set<std::string> files = names_in(folder);
    const std::string renamed =
        when_free(engine, command("rename_recording", R"(,"title":"  # \"Billing walk-through.\" ")"));
    EXPECT_EQ(event_text(renamed, "title"), "Billing walk-through");
    EXPECT_EQ(event_text(renamed, "summary"), "We look at them.");
    EXPECT_EQ(names_in(folder), files) << "every sidecar stays beside its recording";
    EXPECT_TRUE(slurp(sidecar("transcript.md")).starts_with("# Billing walk-through\n\n<!-- "));
    EXPECT_NE(slurp(sidecar("notes.json")).find("\"renamed\": true"), std::string::npos);

    // A sidecar it cannot read is left alone by both.
    std::ofstream(sidecar("notes.json"), std::ios::binary | std::ios::trunc) << "{\"turns\":-5}";
    const std::string refused = when_free(engine, command("recording_notes"));
    EXPECT_TRUE(event_text(refused, "message")
                    .starts_with("recording: " + sidecar("notes.json").string() +
                                 " is there but is not readable notes — refusing rather than "
                                 "overwriting whatever it holds: "))
        << refused;
    EXPECT_TRUE(event_text(refused, "message").ends_with(" — the transcript is unaffected")) << refused;
    EXPECT_NE(event_text(when_free(engine, command("rename_recording", R"(,"title":"Another")")), "message")
                  .find("is there but is not readable notes"),
              std::string::npos);
    EXPECT_EQ(slurp(sidecar("notes.json")), "{\"turns\":-5}");
    EXPECT_TRUE(slurp(sidecar("transcript.md")).starts_with("# Billing walk-through\n"));

    // Once the jobs are over the same recording is taken again: refusals come at once, so
    // a few quiet seconds mean the job was accepted.
    bool accepted = false;
    for (int attempt = 0; attempt < 50 && !accepted; ++attempt) {
        engine.send(command("capture_transcript"));
        std::string refusal = engine.until_event("error", 5s);
        // Start-up's own errors (no focus reader without a display) are not this job's answer.
        while (refusal.find("recording:") == std::string::npos && !refusal.empty())
            refusal = engine.until_event("error", 5s);
        // An accepted job runs and says again that the broken notes file is left alone.
        accepted = refusal.empty() || refusal.find("is there but is not readable notes") != std::string::npos;
        EXPECT_TRUE(accepted || refusal.find("that job is still running") != std::string::npos) << refusal;
    }
    EXPECT_TRUE(accepted);
}

TEST_F(RecordingEngine, AStalledChatServerLeavesTheSpokenTitlesWithinAMinute) {
    StandIn* self = nullptr;
    StandIn chat([&](const httplib::Request&, httplib::Response& res) {
        self->stall(150s);
        test_support::reply(res, 200, chat_reply("1. Late\n2. Later\n"));
    });
    self = &chat;
    use_chat(chat);
    Engine engine({ZORVIK_CORE_EXE, "--ipc"});
    ASSERT_FALSE(engine.until_event("ready", 30s).empty());
    engine.send(command("capture_transcript"));
    // Decoding takes what the machine gives it; the wait for the chat server is what is bounded.
    ASSERT_FALSE(engine
                     .until(
                         [](const std::string& l) {
                             return event_type(l) == "capture_progress" && event_text(l, "phase") == "transcribing" &&
                                    event_number(l, "done") == 3u && event_number(l, "total") == 3u;
                         },
                         240s)
                     .empty())
        << ::testing::PrintToString(engine.seen);
    const auto decoded = std::chrono::steady_clock::now();
    const std::string done = engine.until_event("capture_transcript", 90s);
    const auto took = std::chrono::steady_clock::now() - decoded;
    ASSERT_FALSE(done.empty()) << ::testing::PrintToString(engine.seen);
    EXPECT_NE(done.find(R"(,"title":"Hello from zorvik","first_turn":0,)"), std::string::npos) << done;
    EXPECT_LT(took, 75s) << "the chat wait is bounded at a minute";
    EXPECT_GT(took, 55s) << "the stand-in was given its minute";
    bool logged = false;
    for (const auto& l : engine.seen)
        logged = logged || event_text(l, "message")
                               .starts_with(
                                   "recording: chapter titles stayed as spoken (could not "
                                   "reach the local model at " +
                                   chat.base() + "/chat/completions: ");
    EXPECT_TRUE(logged) << ::testing::PrintToString(engine.seen);
    EXPECT_NE(slurp(sidecar("transcript.md")).find("chapter titles: heuristic (first sentence) -->"),
              std::string::npos);
}

// Both tools write events through the event writer and their own lines after them; with the
// machine busy, the events must still all come first, every time.
TEST_F(RecordingEngine, ToolsPrintTheirEventsBeforeTheirOwnLinesOnABusyMachine) {
    const fs::path short_video = folder / "2026-03-02T15-00-00.mp4";
    ASSERT_TRUE(run("cp " + (dir.path() / "s16.wav").string() + " " + (folder / "2026-03-02T15-00-00.wav").string()));
    ASSERT_TRUE(run("cp " + video.string() + " " + short_video.string()));
    const fs::path session = dir.path() / "home" / ".zorvik" / "sessions" / "2026-03-02T15-10-00";
    fs::create_directories(session / "audio");
    const TempDir runs{"tool-order"};

    test_support::BusyLoad load;
    // Fifty runs of each tool, or as many as fit a bounded time on a machine that is busier still.
    const auto enough = [](int done, std::chrono::steady_clock::time_point since) {
        return done >= 50 || (done >= 10 && std::chrono::steady_clock::now() - since > test_support::slow(100s));
    };
    auto since = std::chrono::steady_clock::now();
    for (int i = 1; !enough(i - 1, since); ++i) {
        const auto r = test_support::run_tool(ZORVIK_CORE_EXE,
                                              "--capture-transcript " + short_video.string() + " --ipc", runs.path());
        ASSERT_EQ(r.status, 0) << r.err;
        expect_events_then_plain(r.out, 2, i);
        const auto lines = lines_of(r.out);
        ASSERT_GE(lines.size(), 3u);
        const std::string& last_event = lines[lines.size() - 3];
        EXPECT_EQ(event_type(last_event), "capture_progress") << r.out;
        EXPECT_EQ(event_number(last_event, "done"), event_number(last_event, "total")) << r.out;
        EXPECT_NE(lines[lines.size() - 2].find("s audio -> "), std::string::npos) << r.out;
        if (HasFailure()) return;
    }
    since = std::chrono::steady_clock::now();
    for (int i = 1; !enough(i - 1, since); ++i) {
        const auto r =
            test_support::run_tool(ZORVIK_CORE_EXE, "--transcribe " + session.string() + " --ipc", runs.path());
        ASSERT_EQ(r.status, 0) << r.err;
        expect_events_then_plain(r.out, 3, i);
        const auto lines = lines_of(r.out);
        EXPECT_EQ(lines[lines.size() - 3], "mic: no audio") << r.out;
        if (HasFailure()) return;
    }
}

// A recording's notes through the built engine, its transcript written by hand: a transcript
// that cannot be read is named as missing and nothing is written; every failure after it, the
// backends' size caps included, is kept as the notes sidecar's reason.
TEST(RecordingNotesCommand, FailuresAreSaidAndThoseOfTheBackendsAreKept) {
    struct Row {
        const char* name;
        std::optional<std::string> transcript;  // the bytes of "<stem>.transcript.md"; none: no file
        bool local;                             // the local model answers, else the cleanup service
        std::string said;                       // the error, between "recording: " and its last clause
        bool kept;                              // the error is the sidecar's summary_reason
    };
    std::string big = "# Demo\n\n";
    while (big.size() < 600 * 1024) big += "- [0:00] and then we talk about the billing tables again\n";
    big.resize(600 * 1024);
    const std::vector<Row> rows = {
        {"no transcript", std::nullopt, false, "No such file or directory", false},
        {"a transcript that is not UTF-8", "# Caf\xE9\n\nWe talk.\n", true, "stream did not contain valid UTF-8",
         false},
        {"a transcript over the service's cap", big, false,
         "the transcript is 600 KB, over the 512 KB summarisation cap (~3 h of meeting) — notes need a shorter session",
         true},
        {"a transcript over the local model's cap", big, true, "the prompt is 600 KB, over the 32 KB cap", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::EngineHome home{"recording-notes"};
        home.env.unset("ZORVIK_LOCAL_MODEL_NAME");
        const fs::path folder = home.data() / "recordings";
        fs::create_directories(folder);
        const fs::path video = folder / "2026-03-02T14-05-09.mp4";
        const fs::path md = folder / "2026-03-02T14-05-09.transcript.md";
        const fs::path notes = folder / "2026-03-02T14-05-09.notes.json";
        ASSERT_TRUE(write_file_atomic(video, "video"));
        if (row.transcript) { ASSERT_TRUE(write_file_atomic(md, *row.transcript)); }
        StandIn backend([](const httplib::Request& req, httplib::Response& res) {
            if (req.path.ends_with("/chat/completions"))
                test_support::reply(res, 200, chat_reply("# A title\n## Summary\nA summary.\n"));
            else
                test_support::reply(res, 200,
                                    R"({"text":"# A title\n## Summary\nA summary.","model":"m","provider":"p"})");
        });
        std::vector<std::pair<std::string, std::string>> env = {{"ZORVIK_MODEL", (home.path() / "none.bin").string()}};
        if (row.local) {
            env.emplace_back("ZORVIK_LOCAL_MODEL_URL", backend.base());
            env.emplace_back("ZORVIK_LOCAL_MODEL_NAME", "tiny");
        } else {
            env.emplace_back("ZORVIK_CLEANUP_ENDPOINT", backend.base() + "/cleanup");
        }
        auto engine = home.start_engine(env);
        ASSERT_FALSE(engine->until_event("ready", 20s).empty()) << ::testing::PrintToString(engine->seen);
        engine->send(R"({"type":"recording_notes","path":)" + json_quoted(video.string()) + "}");
        const std::string answer = engine->until(
            [](const std::string& l) { return event_type(l) == "recording_notes" || event_type(l) == "error"; }, 30s);
        const std::string unreadable =
            "there is no transcript at " + md.string() + " — transcribe the recording first: ";
        EXPECT_EQ(event_text(answer, "message"), "recording: " + (row.kept ? std::string() : unreadable) + row.said +
                                                     " — the transcript is unaffected")
            << answer;
        if (row.kept) {
            EXPECT_EQ(event_text(slurp(notes), "summary_reason"), row.said) << slurp(notes);
        } else {
            EXPECT_FALSE(fs::exists(notes)) << slurp(notes);
        }
        EXPECT_TRUE(backend.requests().empty()) << "nothing over a cap is sent";
        EXPECT_EQ(read_file(md).value_or("<missing>"), row.transcript.value_or("<missing>"));
        engine->send(R"({"type":"shutdown"})");
        engine->rest(20s);
        EXPECT_EQ(engine->wait_exit(10s), 0);
    }
}
