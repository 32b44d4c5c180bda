// Recording transcripts, chapter titles and notes against chat and summarising stand-ins on
// 127.0.0.1, with a scripted decoder and WAV tracks made by sox.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_secret.h"
#include "meeting/transcript.h"
#include "recording/chapters.h"
#include "recording/notes.h"
#include "recording/sidecar.h"
#include "recording/titles.h"
#include "recording/transcript.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/events.h"
#include "zorvik/test_support/stand_in.h"

using namespace zorvik;
using namespace zorvik::recording;
using namespace std::chrono_literals;
using zorvik::test_support::EnvGuard;
using zorvik::test_support::json_quoted;
using zorvik::test_support::StandIn;
using zorvik::test_support::TempDir;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) { return read_file(p).value_or("<missing>"); }

std::string chat_reply(std::string_view content) {
    std::string out;
    JsonWriter w(out);
    w.begin_object().key("choices").begin_array().begin_object().key("message").begin_object();
    w.member("role", "assistant").member("content", content).end_object().end_object().end_array().end_object();
    return out;
}

// Collects what a job emits.
struct Events {
    std::mutex mu;
    std::vector<std::string> lines;
    events::Emit emit() {
        return [this](const events::Event& e) {
            std::string line = events::event_line(e);
            std::lock_guard lock(mu);
            lines.push_back(std::move(line));
        };
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mu);
        return lines;
    }
    std::vector<std::string> with(std::string_view needle) {
        std::vector<std::string> out;
        for (auto& l : all())
            if (l.find(needle) != std::string::npos) out.push_back(l);
        return out;
    }
};

meeting::Line line(double t0, double t1, std::string text) {
    meeting::Line l;
    l.t0 = t0;
    l.t1 = t1;
    l.speaker = "me";
    l.text = std::move(text);
    l.chunk = 1;
    l.src = "x.wav";
    return l;
}

// Two chapters: 0-50 s and 60-120 s.
std::vector<meeting::Line> two_parts() {
    return {line(0, 20, "First we open the settings page."), line(22, 50, "More about settings."),
            line(60, 90, "Then we deploy the whole thing."), line(92, 120, "And it runs.")};
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"ZORVIK_LOCAL_MODEL_URL", "ZORVIK_LOCAL_MODEL_NAME", "ZORVIK_CLEANUP_ENDPOINT",
                              "ZORVIK_PROVIDER_KEY", "ZORVIK_CLEANUP_TOKEN"})
            env.emplace_back(std::make_unique<EnvGuard>(v, std::nullopt));
        env.emplace_back(std::make_unique<EnvGuard>("ZORVIK_VAD_MODEL", (dir.path() / "no-vad.bin").string()));
        rec = dir.path() / "2026-03-02T14-05-09.mp4";
        dir.write(rec.filename().string(), "video");
    }
    void use_chat(const StandIn& chat) {
        config.local_model_url = chat.base() + "//";
        config.local_model_name = "tiny  model";
    }
    std::string label(const StandIn& chat) const { return "tiny  model @ " + chat.base() + "//"; }
    fs::path md() const { return dir.path() / "2026-03-02T14-05-09.transcript.md"; }
    fs::path notes_file() const { return dir.path() / "2026-03-02T14-05-09.notes.json"; }

    TempDir dir{"recording"};
    std::vector<std::unique_ptr<EnvGuard>> env;
    config::Config config;
    fs::path rec;
    Events events;
    platform::fake::FakeSecretProtector secrets;
};

}  // namespace

TEST_F(Recording, LocalChatSendsOneExactRequestAndReadsTheContent) {
    StandIn chat(
        [](const httplib::Request&, httplib::Response& res) { test_support::reply(res, 200, chat_reply(" 1. A\n")); });
    use_chat(chat);
    auto r = local_chat(config, "sys", "user \"x\"\n", "missing");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->text, " 1. A\n");
    EXPECT_EQ(r->label, label(chat));
    const auto seen = chat.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/chat/completions");
    EXPECT_EQ(seen[0].body,
              R"({"messages":[{"content":"sys","role":"system"},{"content":"user \"x\"\n","role":"user"}],)"
              R"("model":"tiny  model","temperature":0.2})");
    EXPECT_EQ(seen[0].content_type, "application/json; charset=utf-8");
    EXPECT_EQ(seen[0].authorization, "");
}

TEST_F(Recording, LocalChatFailuresSayWhatWentWrong) {
    std::atomic<int> status{200};
    std::string body;
    std::mutex mu;
    StandIn chat([&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mu);
        res.status = status;
        res.set_content(body, "application/json");
    });
    use_chat(chat);
    struct Case {
        int status;
        std::string body;
        std::string error;
    };
    const std::vector<Case> cases{
        {500, R"({"error":"boom"})", "the local model answered 500"},
        {500, "<html>oops</html>", "the local model's reply was not JSON: "},
        {200, R"({"choices":[]})", "the local model's reply had no message content"},
        {200, R"({"choices":[{"message":{"content":null}}]})", "the local model's reply had no message content"},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard lock(mu);
            status = c.status;
            body = c.body;
        }
        auto r = local_chat(config, "s", "u", "missing");
        ASSERT_FALSE(r) << c.body;
        EXPECT_TRUE(r.error().display().starts_with(c.error)) << r.error().display();
    }

    const std::size_t before = chat.requests().size();
    auto big = local_chat(config, "s", std::string(40'000, 'x'), "missing");
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().display(), "the prompt is 39 KB, over the 32 KB cap");
    EXPECT_EQ(chat.requests().size(), before);
    {
        std::lock_guard lock(mu);
        status = 200;
        body = chat_reply("ok");
    }
    EXPECT_TRUE(local_chat(config, "s", std::string(32'768, 'x'), "missing"));

    config::Config nothing;
    EXPECT_EQ(local_chat(nothing, "s", "u", "no local model configured").error().display(),
              "no local model configured");
    config.local_model_url = "http://127.0.0.1:1/";
    auto gone = local_chat(config, "s", "u", "missing");
    ASSERT_FALSE(gone);
    EXPECT_TRUE(
        gone.error().display().starts_with("could not reach the local model at http://127.0.0.1:1/chat/completions: "))
        << gone.error().display();
}

TEST_F(Recording, ChapterTitlesComeFromTheLocalModelAndTheSidecarsNameIt) {
    StandIn chat([](const httplib::Request&, httplib::Response& res) {
        test_support::reply(res, 200, chat_reply("Titles:\n1. Opening the settings\n2. Deploying it\n"));
    });
    use_chat(chat);
    EXPECT_EQ(kChapterSystemPrompt.size(), 400u);
    auto r = write_recording_sidecars(rec, two_parts(), 121.0, 0ns, config, events.emit(), {60s, "/m/base.bin"});
    ASSERT_TRUE(r) << r.error().display();
    ASSERT_EQ(r->chapters.size(), 2u);
    EXPECT_EQ(r->chapters[0].title, "Opening the settings");
    EXPECT_EQ(r->chapters[1].title, "Deploying it");
    EXPECT_EQ(r->titles_backend, label(chat));

    const auto seen = chat.requests();
    ASSERT_EQ(seen.size(), 1u);
    const std::string user =
        "Chapters:\n\n1. [00:00:00] First we open the settings page. More about settings.\n\n"
        "2. [00:01:00] Then we deploy the whole thing. And it runs.\n";
    EXPECT_EQ(seen[0].body, R"({"messages":[{"content":)" + json_quoted(kChapterSystemPrompt) +
                                R"(,"role":"system"},{"content":)" + json_quoted(user) +
                                R"(,"role":"user"}],"model":"tiny  model","temperature":0.2})");

    const std::string text = slurp(md());
    EXPECT_NE(text.find("chapter titles: local model " + label(chat) + " -->"), std::string::npos) << text;
    EXPECT_NE(text.find("## Chapters\n\n- [00:00:00] Opening the settings\n- [00:01:00] Deploying it\n\n## Transcript"),
              std::string::npos)
        << text;
    auto notes = read_notes_meta(rec);
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->titles_backend, "local model " + label(chat));
    EXPECT_EQ(notes->turns, 4u);
    EXPECT_EQ(notes->chapters, 2u);
    EXPECT_EQ(notes->audio_secs, 121.0);
    EXPECT_EQ(notes->v, 1u);
    EXPECT_TRUE(events.with("\"type\":\"log\"").empty());
}

TEST_F(Recording, ChapterTitlesStayAsSpokenWhenTheModelFailsOrStalls) {
    std::atomic<bool> stall{false};
    StandIn* self = nullptr;
    StandIn chat([&](const httplib::Request&, httplib::Response& res) {
        if (stall) self->stall(20s);
        test_support::reply(res, 200, chat_reply("1. Only one\n"));
    });
    self = &chat;
    use_chat(chat);
    struct Case {
        bool stall;
        std::string log;
    };
    const std::vector<Case> cases{
        {false,
         "recording: chapter titles stayed as spoken (the local model returned titles that do not match 2 chapters) "
         "— the transcript is unaffected"},
        {true, "recording: chapter titles stayed as spoken (could not reach the local model at " + chat.base() +
                   "/chat/completions: "},
    };
    for (const Case& c : cases) {
        stall = c.stall;
        Events seen;
        const auto t0 = std::chrono::steady_clock::now();
        auto r = write_recording_sidecars(rec, two_parts(), 121.0, 0ns, config, seen.emit(), {1s, "m"});
        const auto took = std::chrono::steady_clock::now() - t0;
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_LT(took, 10s);
        ASSERT_EQ(r->chapters.size(), 2u);
        EXPECT_EQ(r->chapters[0].title, "First we open the settings page");
        EXPECT_EQ(r->chapters[1].title, "Then we deploy the whole thing");
        EXPECT_FALSE(r->titles_backend);
        const auto logs = seen.with("\"type\":\"log\"");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find(json_quoted(c.log).substr(0, json_quoted(c.log).size() - 1)), std::string::npos)
            << logs[0];
        EXPECT_NE(slurp(md()).find("chapter titles: heuristic (first sentence) -->"), std::string::npos);
        EXPECT_EQ(read_notes_meta(rec)->titles_backend, "heuristic (first sentence)");
    }
}

TEST_F(Recording, AnUnreadableNotesSidecarStaysWhileTheTranscriptIsWritten) {
    dir.write(notes_file().filename().string(), "{\"v\":1,\"v\":2}");
    auto r = write_recording_sidecars(rec, two_parts(), 121.0, 0ns, config, events.emit(), {1s, "m"});
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(slurp(md()).starts_with("# Recording 2026-03-02T14:05:09Z\n"));
    EXPECT_EQ(slurp(notes_file()), "{\"v\":1,\"v\":2}");
    const auto logs = events.with("recording: the notes sidecar was left as it is (");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("is there but is not readable notes — refusing rather than overwriting whatever it holds: "
                           "duplicate field `v`) — the transcript is unaffected"),
              std::string::npos)
        << logs[0];
}

TEST_F(Recording, TheTrackIsDecodedChunkByChunkWithProgress) {
    if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
    // 48 kHz stereo: averaged and resampled before it is cut.
    const fs::path wav = dir.path() / "2026-03-02T14-05-09.wav";
    ASSERT_EQ(std::system(("sox -n -r 48000 -c 2 -b 16 " + wav.string() + " synth 100 sine 300 vol 0.2").c_str()), 0);
    dir.write("2026-03-02T14-05-09.transcript.jsonl", "stale line\n");

    std::atomic<int> calls{0};
    Decoding dec;
    dec.decode = [&](const asr::RecogniserParams&, const std::vector<float>&) -> Result<std::vector<asr::Segment>> {
        const int k = ++calls;
        if (k == 2) return std::vector<asr::Segment>{};  // a chunk with nothing said
        return std::vector<asr::Segment>{{"Chunk number " + std::to_string(k) + ".", 0, 250, 0.01f, true}};
    };
    dec.dictionary = std::make_shared<const dictionary::Dictionary>();
    dec.dictation_busy = std::make_shared<std::atomic<bool>>(true);
    dec.diag = quiet_logger();

    Result<RecordingTranscript> r = fail("not run");
    std::thread job([&] {
        r = transcribe_recording_file(dec, config, rec, Progress{"as typed.mp4", events.emit()}, {1s, "m"});
    });
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(calls, 0) << "a dictation being recognised goes first";
    dec.dictation_busy->store(false);
    job.join();
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_NEAR(r->audio_secs, 100.0, 0.01);

    const auto progress = events.with("capture_progress");
    ASSERT_GE(progress.size(), 5u);
    const std::size_t total = progress.size() - 1;
    for (std::size_t k = 0; k < progress.size(); ++k)
        EXPECT_EQ(
            progress[k],
            fmt::format(
                R"({{"type":"capture_progress","video":"as typed.mp4","phase":"transcribing","done":{},"total":{}}})",
                k, total));
    EXPECT_EQ(static_cast<std::size_t>(calls), total);

    const std::vector<meeting::Line> lines =
        meeting::read_transcript_lines(dir.path() / "2026-03-02T14-05-09.transcript.jsonl");
    ASSERT_EQ(lines.size(), total - 1);
    EXPECT_EQ(slurp(dir.path() / "2026-03-02T14-05-09.transcript.jsonl").find("stale"), std::string::npos);
    EXPECT_EQ(lines[0].chunk, 1u);
    EXPECT_EQ(lines[1].chunk, 3u);
    EXPECT_EQ(lines[0].src, "2026-03-02T14-05-09.wav");
    EXPECT_EQ(lines[0].speaker, "me");
    EXPECT_EQ(lines[0].text, "Chunk number 1.");
    EXPECT_GT(lines[1].t0, 28.0);
    EXPECT_EQ(r->turns.size(), total - 1);
}

TEST_F(Recording, NoAudioBesideTheVideoIsAClearErrorAndWritesNothing) {
    Decoding dec;
    dec.decode = [](const asr::RecogniserParams&, const std::vector<float>&) -> Result<std::vector<asr::Segment>> {
        return std::vector<asr::Segment>{};
    };
    auto r = transcribe_recording_file(dec, config, rec, Progress{"v", events.emit()}, {1s, "m"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "there is no audio beside " + rec.string() +
                                       " — a recording is silent unless a microphone is chosen, and only the audio "
                                       "can be transcribed");
    EXPECT_TRUE(events.all().empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    dir.write("2026-03-02T14-05-09.wav", "RIFF junk");
    auto bad = transcribe_recording_file(dec, config, rec, Progress{"v", events.emit()}, {1s, "m"});
    ASSERT_FALSE(bad);
    EXPECT_TRUE(
        bad.error().display().starts_with("failed to open " + (dir.path() / "2026-03-02T14-05-09.wav").string() + ": "))
        << bad.error().display();
}

TEST_F(Recording, NotesFromTheLocalModelRewriteTheHeadingOnce) {
    std::string answer = "# Tuning the search index.\n## Summary\nWe tune the index.\n";
    std::mutex mu;
    StandIn chat([&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mu);
        test_support::reply(res, 200, chat_reply(answer));
    });
    use_chat(chat);
    ASSERT_TRUE(write_recording_sidecars(rec, two_parts(), 121.0, 0ns, config::Config{}, events.emit(), {1s, "m"}));
    const std::string before = slurp(md());

    auto n = recording_notes(rec, config, secrets);
    ASSERT_TRUE(n) << n.error().display();
    EXPECT_EQ(n->title, "Tuning the search index");
    EXPECT_EQ(n->summary, "We tune the index.");
    EXPECT_EQ(n->summary_reason, "");
    EXPECT_EQ(n->notes_backend, "local " + label(chat));
    EXPECT_EQ(n->turns, 4u);
    EXPECT_EQ(n->generated_at.size(), 20u);
    EXPECT_EQ(kNotesSystemPrompt.size(), 709u);
    const auto seen = chat.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].body.find(R"({"content":)" + json_quoted("Transcript:\n" + before) + R"(,"role":"user"})"),
              std::string::npos);

    const std::string after = slurp(md());
    EXPECT_TRUE(after.starts_with("# Tuning the search index\n\n<!-- "));
    EXPECT_NE(after.find("2:01 of audio\n\nWe tune the index.\n\n## Chapters"), std::string::npos) << after;
    const auto written = fs::last_write_time(md());
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(recording_notes(rec, config, secrets));
    EXPECT_EQ(slurp(md()), after);
    EXPECT_EQ(fs::last_write_time(md()), written) << "an unchanged transcript is not rewritten";

    // The user's own title stays; a reply that is no title and summary becomes the reason.
    ASSERT_TRUE(rename_recording(rec, "  ## \u201CMy demo.\u201D "));
    {
        std::lock_guard lock(mu);
        answer = "# Other title\n## Summary\nA new summary.\n";
    }
    auto kept = recording_notes(rec, config, secrets);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->title, "My demo");
    EXPECT_EQ(kept->summary, "A new summary.");
    EXPECT_TRUE(kept->renamed);
    {
        std::lock_guard lock(mu);
        answer = "# Only a title\n";
    }
    const std::string good = slurp(md());
    auto failed = recording_notes(rec, config, secrets);
    ASSERT_FALSE(failed);
    const std::string why = "the local model's reply was not a title and a summary (" + label(chat) + ")";
    EXPECT_EQ(failed.error().display(), why);
    auto stored = read_notes_meta(rec);
    EXPECT_EQ(stored->summary, "");
    EXPECT_EQ(stored->summary_reason, why);
    EXPECT_EQ(stored->title, "My demo");
    EXPECT_EQ(slurp(md()), good);
}

TEST_F(Recording, NotesFromTheServiceBorrowMeetingNotesWhenTheTaskIsUnknown) {
    StandIn service([](const httplib::Request& req, httplib::Response& res) {
        if (req.body.find(R"("task":"recording_notes")") != std::string::npos)
            test_support::reply(res, 400, R"({"error":"unknown_task","detail":"no such task"})");
        else
            test_support::reply(
                res, 200,
                R"({"text":"# Notes\n## Summary\n- It deploys.\n- It runs.\n## Actions\n- none","model":"m1","provider":"p1"})");
    });
    config.cleanup_endpoint = service.base() + "/cleanup";
    ASSERT_TRUE(write_recording_sidecars(rec, two_parts(), 121.0, 0ns, config, events.emit(), {1s, "m"}));
    auto n = recording_notes(rec, config, secrets);
    ASSERT_TRUE(n) << n.error().display();
    EXPECT_EQ(n->title, "First we open the settings page");
    EXPECT_EQ(n->summary, "It deploys. It runs.");
    EXPECT_EQ(n->notes_backend, "proxy p1/m1 (meeting_notes fallback)");
    ASSERT_EQ(service.requests().size(), 2u);
    EXPECT_EQ(service.requests()[1].path, "/summarize");
}

TEST_F(Recording, SilenceAndMissingOrUnreadableFilesStopTheNotes) {
    StandIn chat([](const httplib::Request&, httplib::Response& res) {
        test_support::reply(res, 200, chat_reply("# T\n## Summary\nS.\n"));
    });
    use_chat(chat);
    auto missing = recording_notes(rec, config, secrets);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().display().starts_with("there is no transcript at " + md().string() +
                                                      " — transcribe the recording first: "));
    EXPECT_FALSE(fs::exists(notes_file()));

    ASSERT_TRUE(write_recording_sidecars(rec, {}, 1.0, 0ns, config, events.emit(), {1s, "m"}));
    auto silent = recording_notes(rec, config, secrets);
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().display(), std::string(kNoSpeechReason));
    EXPECT_EQ(read_notes_meta(rec)->summary_reason, kNoSpeechReason);
    EXPECT_TRUE(chat.requests().empty());

    const std::string md_before = slurp(md());
    for (const char* bad : {"{\"turns\":-1}", "nonsense"}) {
        dir.write(notes_file().filename().string(), bad);
        auto r = recording_notes(rec, config, secrets);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().display().find("is there but is not readable notes"), std::string::npos);
        auto renamed = rename_recording(rec, "New name");
        ASSERT_FALSE(renamed);
        EXPECT_NE(renamed.error().display().find("is there but is not readable notes"), std::string::npos);
        EXPECT_EQ(slurp(notes_file()), bad);
        EXPECT_EQ(slurp(md()), md_before);
    }
}

TEST_F(Recording, RenameStoresTheBareWordsAndNeedsSome) {
    auto blank = rename_recording(rec, "   ");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().display(), "a recording needs a name — type one, or leave the title as it was");
    EXPECT_FALSE(fs::exists(notes_file()));

    // Without a transcript the rename is still complete.
    auto first = rename_recording(rec, "## \"Quarterly demo.\"");
    ASSERT_TRUE(first) << first.error().display();
    EXPECT_EQ(first->title, "Quarterly demo");
    EXPECT_TRUE(first->renamed);
    EXPECT_EQ(first->v, 1u);

    ASSERT_TRUE(write_recording_sidecars(rec, two_parts(), 121.0, 0ns, config, events.emit(), {1s, "m"}));
    auto second = rename_recording(rec, "Second name");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->turns, 4u);
    EXPECT_TRUE(slurp(md()).starts_with("# Second name\n\n<!-- zorvik-core"));
}
