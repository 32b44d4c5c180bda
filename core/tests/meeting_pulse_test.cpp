// Meetings through the built engine on the PulseAudio fixture: espeak-ng speech played into
// the "mic" sink and into the default output, the phrase model recognising both, notes from
// a summarising stand-in on 127.0.0.1, and a meeting cut short by shutdown finished later
// with --transcribe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "meeting/records.h"
#include "meeting/sessions.h"
#include "meeting/transcript.h"
#include "zorvik/test_support/engine.h"
#include "summarize_server.h"
#include "zorvik/test_support/env.h"
#include "zorvik/common/fs.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::Engine;
using zorvik::test_support::EnvGuard;
using zorvik::test_support::SummarizeServer;
using namespace zorvik;

namespace {

// Runs a shell command; its standard output, or nothing when it failed.
std::optional<std::string> run(const std::string& cmd) {
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return std::nullopt;
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    return ::pclose(p) == 0 ? std::optional(out) : std::nullopt;
}

std::string field(const std::string& line, const std::string& key) { return test_support::event_text(line, key); }

// The next meeting event in this phase.
std::string until_phase(Engine& engine, std::string_view phase, std::chrono::milliseconds timeout) {
    return engine.until(
        [phase](const std::string& l) {
            return test_support::event_type(l) == "meeting" && test_support::event_text(l, "phase") == phase;
        },
        timeout);
}

// "meeting:<phase>" for meeting events, the type and message start for logs, else the type.
std::vector<std::string> road(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) {
        const std::string t = field(l, "type");
        if (t == "meeting") out.push_back("meeting:" + field(l, "phase"));
        if (t == "meeting_notes") out.push_back(t);
        if (t == "log" || t == "error") {
            const std::string m = field(l, "message");
            for (const char* p : {"meeting: recording into", "meeting: recording —", "meeting: transcript written",
                                  "meeting: session saved", "meeting-auto", "notes-auto", "meeting: could not"})
                if (m.starts_with(p)) out.push_back(t + ":" + p);
        }
    }
    return out;
}

class MeetingEngine : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no PULSE_SERVER: the sound fixture is not running";
        for (const char* tool : {"espeak-ng", "paplay"})
            if (!run(std::string("command -v ") + tool)) GTEST_SKIP() << tool << " is not installed";
        dir = tmp.path();
        fs::create_directories(dir / "home");
        const std::string gen = std::string(ZORVIK_BINARY_DIR) + "/tools/gen_model";
        ASSERT_TRUE(run(gen + " --phrase ' Hello from zorvik.' " + (dir / "phrase.bin").string() + " >/dev/null"));
        ASSERT_TRUE(run("espeak-ng -w " + (dir / "me.wav").string() + " 'good morning everyone, shall we begin'"));
        ASSERT_TRUE(run("espeak-ng -w " + (dir / "them.wav").string() + " 'yes, the numbers look fine to us'"));
        env.set("HOME", (dir / "home").string());
        env.set("ZORVIK_MODEL", (dir / "phrase.bin").string());
        env.set("ZORVIK_SOUNDS", "off");
        // Fixed windows: voice-activity cutting has its own tests, and on a machine this
        // busy it would only slow the tracks down.
        env.set("ZORVIK_VAD_MODEL", (dir / "no-vad.bin").string());
        for (const char* v :
             {"ZORVIK_CONFIG", "ZORVIK_INPUT_DEVICE", "ZORVIK_CLEANUP_ENDPOINT", "ZORVIK_LOCAL_MODEL_URL",
              "ZORVIK_LOCAL_MODEL_NAME", "ZORVIK_PROVIDER_KEY", "ZORVIK_CLEANUP_TOKEN", "DISPLAY"})
            env.unset(v);
    }

    void play(const char* device, const char* file) {
        ASSERT_TRUE(run(std::string("paplay --device=") + device + " " + (dir / file).string()));
    }
    zorvik::test_support::TempDir tmp{"meeting-e2e"};
    fs::path sessions() const { return dir / "home" / ".zorvik" / "sessions"; }
    std::string core() const { return ZORVIK_CORE_EXE; }

    fs::path dir;
    test_support::EnvScope env;
};

TEST_F(MeetingEngine, MicrophoneAndSystemAudioBecomeAFolderWithTranscriptsAndNotes) {
    SummarizeServer notes;
    notes.reply(200, R"({"text":"- The numbers look fine.","model":"m1","provider":"p1"})");
    EnvGuard endpoint("ZORVIK_CLEANUP_ENDPOINT", (notes.base() + "/cleanup").c_str());
    Engine engine({core(), "--ipc"});
    ASSERT_FALSE(engine.until_event("ready", 20s).empty());
    const auto started = std::chrono::steady_clock::now();
    engine.send(R"({"type":"start_meeting"})");
    const std::string starting = until_phase(engine, "starting", 10s);
    ASSERT_FALSE(starting.empty()) << ::testing::PrintToString(engine.seen);
    const fs::path folder = field(starting, "dir");
    ASSERT_FALSE(engine.until_text("meeting: recording —", 10s).empty()) << ::testing::PrintToString(engine.seen);
    engine.send(R"({"type":"start_meeting"})");
    EXPECT_FALSE(engine.until_text("meeting: already recording — stop it before starting another", 5s).empty());

    play("mic", "me.wav");
    std::this_thread::sleep_for(700ms);
    play("speakers", "them.wav");
    std::this_thread::sleep_for(1500ms);
    while (std::chrono::steady_clock::now() - started < 7s) std::this_thread::sleep_for(100ms);
    engine.send(R"({"type":"stop_meeting"})");
    const std::string finalizing = until_phase(engine, "finalizing", 10s);
    engine.send(R"({"type":"stop_meeting"})");  // the handle is already given up
    EXPECT_FALSE(engine.until_text("meeting: nothing is recording", 10s).empty());
    const std::string stopped = until_phase(engine, "stopped", 60s);
    ASSERT_FALSE(stopped.empty()) << ::testing::PrintToString(engine.seen);
    engine.until_text("meeting: session saved to", 5s);

    std::vector<std::string> seen = road(engine.seen);
    const auto progress = std::count(seen.begin(), seen.end(), "meeting:recording");
    std::erase(seen, "meeting:recording");
    EXPECT_EQ(seen,
              (std::vector<std::string>{"meeting:starting", "log:meeting: recording into", "log:meeting: recording —",
                                        "meeting:finalizing", "log:meeting: transcript written", "meeting_notes",
                                        "meeting:stopped", "log:meeting: session saved"}))
        << ::testing::PrintToString(engine.seen);
    EXPECT_EQ(progress, 1) << "one progress event at about 5 s";
    EXPECT_EQ(field(finalizing, "dir"), folder.string());

    auto meta = meeting::read_meta_json(folder);
    ASSERT_TRUE(meta) << meta.error().display();
    EXPECT_EQ(meta->id, folder.filename().string());
    EXPECT_EQ(meta->mode, "mic+loopback");
    EXPECT_NE(meta->ended_at, "");
    EXPECT_EQ(meta->model, (dir / "phrase.bin").string());
    EXPECT_EQ(meta->streams.count("mic"), 1u);
    EXPECT_EQ(meta->streams.count("sys"), 1u);
    EXPECT_EQ(meta->loopback_error, "");
    // Both tracks cover the meeting from its start: never shorter than the wall clock (less a
    // tick and the gap threshold); a sound server that catches up late may run them ahead.
    const auto elapsed = test_support::event_real(stopped, "elapsed_secs");
    ASSERT_TRUE(elapsed) << stopped;
    const double secs = *elapsed;
    for (const char* f : {"mic-0001.wav", "sys-0001.wav"}) {
        const double audio = static_cast<double>(fs::file_size(folder / "audio" / f) - 44) / 32000.0;
        EXPECT_GT(audio, secs - 1.0) << f;
        EXPECT_LT(audio, secs + 5.0) << f;
    }
    const auto mic = meeting::read_transcript_lines(folder / "transcript.mic.jsonl");
    const auto sys = meeting::read_transcript_lines(folder / "transcript.sys.jsonl");
    ASSERT_FALSE(mic.empty());
    ASSERT_FALSE(sys.empty());
    EXPECT_EQ(mic[0].speaker, "me");
    EXPECT_EQ(mic[0].src, "audio/mic-0001.wav");
    EXPECT_EQ(sys[0].speaker, "them");
    EXPECT_LE(mic[0].t0, sys[0].t0);  // one timeline, both from the meeting's start
    EXPECT_LT(sys[0].t0, secs);
    const std::string md = read_file(folder / "transcript.md").value_or("");
    EXPECT_TRUE(md.starts_with("# Meeting " + meeting::stamp_to_iso(folder.filename().string()) + "\n\n")) << md;
    EXPECT_LT(md.find("] Me: "), md.find("] Them: ")) << md;
    ASSERT_EQ(notes.seen().size(), 1u);
    EXPECT_EQ(notes.seen()[0].path, "/summarize");
    EXPECT_NE(notes.seen()[0].body.find(R"({"task":"meeting_notes","transcript":"# Meeting )"), std::string::npos);
    EXPECT_NE(read_file(folder / "notes.md").value_or("").find("\n\n- The numbers look fine.\n"), std::string::npos);

    // The meetings page: list, open, regenerate.
    engine.send(R"({"type":"list_meetings"})");
    const std::string list = engine.until_event("meetings", 5s);
    EXPECT_NE(list.find("\"id\":\"" + folder.filename().string() + "\""), std::string::npos) << list;
    EXPECT_NE(list.find("\"has_transcript\":true,\"has_notes\":true"), std::string::npos) << list;
    engine.send(R"({"type":"get_meeting","dir":")" + folder.string() + "\"}");
    const std::string view = engine.until_event("meeting_transcript", 5s);
    EXPECT_NE(view.find("\"speaker\":\"me\""), std::string::npos) << view;
    EXPECT_NE(view.find("\"speaker\":\"them\""), std::string::npos) << view;
    EXPECT_NE(view.find("- The numbers look fine."), std::string::npos) << view;
    engine.send(R"({"type":"get_meeting","dir":"/tmp"})");
    EXPECT_FALSE(engine
                     .until(
                         [](const std::string& l) {
                             return test_support::event_text(l, "message") ==
                                    "meeting: /tmp is outside the sessions directory";
                         },
                         5s)
                     .empty());
    notes.reply(200, R"({"text":"- Regenerated."})");
    engine.send(R"({"type":"regenerate_notes","dir":")" + folder.string() + "\"}");
    const std::string regenerated = engine.until_event("meeting_notes", 10s);
    EXPECT_NE(regenerated.find("- Regenerated."), std::string::npos) << regenerated;
    const auto cli = run(core() + " --notes " + folder.string());
    ASSERT_TRUE(cli);
    EXPECT_EQ(*cli, "notes written to " + (folder / "notes.md").string() + "\n\n- Regenerated.\n");

    engine.send(R"({"type":"shutdown"})");
    EXPECT_FALSE(engine.until_event("exiting", 5s).empty());
    EXPECT_EQ(engine.wait_exit(5s), 0);
}

TEST_F(MeetingEngine, MicOnlyFromTheCommandLineAndTwoMeetingsInOneSecond) {
    Engine engine({core(), "--ipc", "--meeting", "--mic-only"});
    ASSERT_FALSE(engine.until_text("meeting: recording (mic only) —", 20s).empty())
        << ::testing::PrintToString(engine.seen);
    play("mic", "me.wav");
    engine.send(R"({"type":"stop_meeting"})");
    engine.send(R"({"type":"start_meeting","mic_only":true})");
    engine.send(R"({"type":"stop_meeting"})");
    ASSERT_FALSE(until_phase(engine, "stopped", 60s).empty());
    ASSERT_FALSE(until_phase(engine, "stopped", 60s).empty()) << ::testing::PrintToString(engine.seen);

    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator(sessions())) folders.push_back(e.path());
    ASSERT_EQ(folders.size(), 2u);  // never one folder for two meetings
    for (const fs::path& f : folders) {
        auto meta = meeting::read_meta_json(f);
        ASSERT_TRUE(meta) << meta.error().display();
        EXPECT_EQ(meta->mode, "mic-only");
        EXPECT_EQ(meta->loopback_error, "mic-only requested");
        EXPECT_EQ(meta->streams.count("sys"), 0u);
        EXPECT_FALSE(fs::exists(f / "audio" / "sys-0001.wav"));
        EXPECT_TRUE(fs::exists(f / "transcript.md"));
    }
    EXPECT_EQ(std::count_if(engine.seen.begin(), engine.seen.end(),
                            [](const std::string& l) { return l.find("notes-auto") != std::string::npos; }),
              0);  // no notes backend: no notes step
    engine.send(R"({"type":"shutdown"})");
    EXPECT_EQ(engine.wait_exit(5s), 0);
}

TEST_F(MeetingEngine, ShutdownMidMeetingLeavesAFolderThatTranscribeFinishes) {
    fs::path folder;
    {
        Engine engine({core(), "--ipc"});
        ASSERT_FALSE(engine.until_event("ready", 20s).empty());
        engine.send(R"({"type":"start_meeting"})");
        folder = field(until_phase(engine, "starting", 10s), "dir");
        ASSERT_FALSE(engine.until_text("meeting: recording —", 10s).empty()) << ::testing::PrintToString(engine.seen);
        play("mic", "me.wav");
        play("speakers", "them.wav");
        engine.send(R"({"type":"shutdown"})");
        EXPECT_FALSE(engine.until_event("exiting", 60s).empty());
        EXPECT_EQ(engine.wait_exit(20s), 0);
        for (const auto& l : engine.seen) {  // nothing is finished on the way out
            EXPECT_NE(field(l, "phase"), "finalizing");
            EXPECT_NE(field(l, "phase"), "stopped");
        }
    }
    auto meta = meeting::read_meta_json(folder);
    ASSERT_TRUE(meta) << meta.error().display();
    EXPECT_EQ(meta->ended_at, "");
    EXPECT_FALSE(fs::exists(folder / "transcript.md"));
    // Segments were closed with their sizes filled in.
    for (const char* f : {"mic-0001.wav", "sys-0001.wav"}) {
        const std::string bytes = read_file(folder / "audio" / f).value_or("");
        ASSERT_GT(bytes.size(), 44u) << f;
        const std::uint32_t data = static_cast<std::uint8_t>(bytes[40]) | static_cast<std::uint8_t>(bytes[41]) << 8 |
                                   static_cast<std::uint8_t>(bytes[42]) << 16 |
                                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[43])) << 24;
        EXPECT_EQ(data, bytes.size() - 44) << f;
    }

    const auto out = run(core() + " --transcribe " + folder.string() + " 2>/dev/null");
    ASSERT_TRUE(out);
    EXPECT_NE(out->find("\nmic: "), std::string::npos) << *out;
    EXPECT_NE(out->find("\nsys: "), std::string::npos) << *out;
    EXPECT_NE(out->find("merged: "), std::string::npos) << *out;
    const std::string md = read_file(folder / "transcript.md").value_or("");
    EXPECT_NE(md.find("] Me: Hello from zorvik."), std::string::npos) << md;
    EXPECT_NE(md.find("] Them: Hello from zorvik."), std::string::npos) << md;

    const auto refused = run(core() + " --transcribe relative/folder 2>&1 >/dev/null; echo \"status $?\"");
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("Error: relative/folder is not an absolute path\nstatus 1"), std::string::npos) << *refused;
}

}  // namespace
