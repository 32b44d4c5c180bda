// The meeting recorder and its finish, driven with a fake audio host, a stepped clock and
// a scripted recogniser; notes against a summarising stand-in on 127.0.0.1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "fake_audio.h"
#include "fake_secret.h"
#include "meeting/finish.h"
#include "meeting/recorder.h"
#include "meeting/transcript.h"
#include "summarize_server.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/events.h"
#include "zorvik/common/fs.h"
#include "zorvik/test_support/slow.h"

using namespace zorvik;
using namespace zorvik::meeting;
using namespace std::chrono_literals;
using zorvik::test_support::EnvGuard;
using zorvik::test_support::SummarizeServer;
namespace fs = std::filesystem;

namespace {

// Time moves one tick at a time; step() returns once every track has done that tick's work
// and is asleep again.
class StepClock : public Clock {
public:
    TimePoint now() const override {
        std::lock_guard lk(mu_);
        return now_;
    }
    void sleep_for(Duration d) override {
        std::unique_lock lk(mu_);
        const TimePoint deadline = now_ + d;
        ++entered_;
        cv_.notify_all();
        cv_.wait(lk, [&] { return now_ >= deadline; });
    }
    bool wait_entered(std::uint64_t n) {
        std::unique_lock lk(mu_);
        return cv_.wait_for(lk, 5s, [&] { return entered_ >= n; });
    }
    std::uint64_t entered() const {
        std::lock_guard lk(mu_);
        return entered_;
    }
    void advance(Duration d) {
        {
            std::lock_guard lk(mu_);
            now_ += d;
        }
        cv_.notify_all();
    }

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    TimePoint now_{};
    std::uint64_t entered_ = 0;
};

class Events {
public:
    events::Emit sink() {
        return [this](const events::Event& e) {
            std::lock_guard lk(mu_);
            lines_.push_back(events::event_line(e));
            cv_.notify_all();
        };
    }
    // A line holding `needle` among those from index `from` on.
    bool wait_for(const std::string& needle, std::chrono::milliseconds t = 10s, std::size_t from = 0) {
        std::unique_lock lk(mu_);
        return cv_.wait_for(lk, t, [&] {
            for (std::size_t i = from; i < lines_.size(); ++i)
                if (lines_[i].find(needle) != std::string::npos) return true;
            return false;
        });
    }
    std::vector<std::string> lines() const {
        std::lock_guard lk(mu_);
        return lines_;
    }
    // "meeting:<phase>" for meeting events, the type otherwise; only the types asked for.
    std::vector<std::string> kinds(const std::vector<std::string>& wanted) const {
        std::vector<std::string> out;
        for (const auto& l : lines()) {
            std::string t = test_support::event_type(l);
            if (t == "meeting") t += ":" + test_support::event_text(l, "phase");
            if (std::find(wanted.begin(), wanted.end(), t) != wanted.end()) out.push_back(t);
        }
        return out;
    }
    std::size_t count(const std::string& needle) const {
        std::size_t n = 0;
        for (const auto& l : lines()) n += l.find(needle) != std::string::npos;
        return n;
    }

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
};

class Recorder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path() / "meetings";  // made by the recorder
        host->default_input = platform::AudioDevice{"in", "Fake mic"};
        host->input_config = platform::StreamConfig{16000, 1, platform::SampleFormat::F32};
        host->default_output = platform::AudioDevice{"out", "Fake speakers"};
        host->output_config = platform::StreamConfig{48000, 2, platform::SampleFormat::F32};
    }

    MeetingDeps deps() {
        MeetingDeps d;
        d.audio = host;
        d.make_decoder = [this]() -> Result<Decoder> {
            if (decoder_fails) return fail("failed to create meeting whisper state");
            return Decoder([this](const asr::RecogniserParams& p,
                                  const std::vector<float>& s) -> Result<std::vector<asr::Segment>> {
                EXPECT_EQ(p.n_threads, 4);
                ++decodes;
                return std::vector<asr::Segment>{{"hello", 0, static_cast<std::int64_t>(s.size() / 160), 0.1f, true}};
            });
        };
        d.dictionary = std::make_shared<const dictionary::Dictionary>();
        d.dictation_busy = std::make_shared<std::atomic<bool>>(false);
        d.model_text = "/models/ggml-base.en.bin";
        d.emit = events.sink();
        d.diag = [](std::string_view) {};
        d.clock = clock;
        d.sessions = dir;
        d.load_chunker = [] { return vad::Chunker{}; };  // fixed windows
        return d;
    }
    // One tick for `tracks` recorder threads, feeding the microphone `mic` samples first.
    void tick(int tracks, std::size_t mic = 0) {
        const std::uint64_t before = clock->entered();
        if (mic > 0) host->feed(0, std::vector<float>(mic, 0.25f));
        clock->advance(400ms);
        ASSERT_TRUE(clock->wait_entered(before + static_cast<std::uint64_t>(tracks)));
    }
    void finish(std::unique_ptr<MeetingHandle> h, config::Config c = {}, NotesTimeouts t = {}) {
        const auto stop = h->stop;
        const std::size_t from = events.lines().size();
        finish_meeting(std::move(h), std::move(c), std::make_shared<platform::fake::FakeSecretProtector>(), t);
        for (int i = 0; i < 500 && !stop->load(); ++i) std::this_thread::sleep_for(10ms);
        clock->advance(400ms);  // the tracks' last tick, then they see the stop flag
        ASSERT_TRUE(events.wait_for("\"phase\":\"stopped\"", 20s, from)) << ::testing::PrintToString(events.lines());
        ASSERT_TRUE(events.wait_for("meeting: session saved to ", 10s, from));
    }
    fs::path only_folder() const {
        std::vector<fs::path> all;
        for (const auto& e : fs::directory_iterator(dir)) all.push_back(e.path());
        return all.size() == 1 ? all[0] : fs::path();
    }
    static std::uint64_t wav_samples(const fs::path& p) { return (fs::file_size(p) - 44) / 2; }

    std::shared_ptr<platform::fake::FakeAudioHost> host = std::make_shared<platform::fake::FakeAudioHost>();
    std::shared_ptr<StepClock> clock = std::make_shared<StepClock>();
    Events events;
    std::atomic<int> decodes{0};
    bool decoder_fails = false;
    zorvik::test_support::TempDir tmp{"recorder"};
    fs::path dir;
    EnvGuard endpoint{"ZORVIK_CLEANUP_ENDPOINT", std::nullopt};
    EnvGuard local_url{"ZORVIK_LOCAL_MODEL_URL", std::nullopt};
    EnvGuard local_name{"ZORVIK_LOCAL_MODEL_NAME", std::nullopt};
};

TEST_F(Recorder, BothTracksHoldTheWallClockAndTheFinishCompletesTheFolder) {
    // A voice-activity model file is there but does not load: the chunks are cut in fixed
    // windows, and meta.json says so.
    fs::create_directories(dir);
    std::ofstream(dir / "broken-vad.bin") << "not a model";
    EnvGuard vad{"ZORVIK_VAD_MODEL", (dir / "broken-vad.bin").string()};
    auto d = deps();
    d.load_chunker = nullptr;  // the engine's own chunker
    auto h = start_meeting(std::move(d), false);
    ASSERT_TRUE(h) << h.error().display();
    const fs::path folder = (*h)->folder;
    ASSERT_TRUE(clock->wait_entered(2));
    EXPECT_EQ(events.kinds({"meeting:starting", "log"}).front(), "meeting:starting");
    auto meta = read_meta_json(folder);
    ASSERT_TRUE(meta) << meta.error().display();
    EXPECT_EQ(meta->ended_at, "");
    EXPECT_EQ(meta->mode, "mic+loopback");
    EXPECT_EQ(meta->vad, "fixed-window");  // the chunking that runs, not a guess from a path
    EXPECT_EQ(meta->streams.size(), 1u);

    tick(2, 2400);  // 0.4 s: 4,000 samples behind — not filled
    tick(2, 6399);  // 0.8 s: 4,001 behind — filled
    EXPECT_EQ(events.count("meeting: mic: padded"), 1u);
    EXPECT_EQ(events.count("meeting: mic: padded 0.25s of silence to hold the timeline (0.3s total)"), 1u)
        << ::testing::PrintToString(events.lines());
    EXPECT_EQ(events.count("meeting: sys: padded 0.40s of silence to hold the timeline (0.4s total)"), 1u);
    for (int i = 2; i < 80; ++i) tick(2, 6400);  // 32 s: the first 28 s window is cut and decoded
    zorvik::test_support::eventually([&] { return decodes.load() >= 2; }, 2s);
    EXPECT_EQ(events.count("\"phase\":\"recording\""), 6u);  // every 5.2 s
    EXPECT_EQ(events.count("meeting: sys: padded"), 1u);     // logged again only past each 60 s
    finish(std::move(*h));

    EXPECT_EQ(events.kinds({"meeting:starting", "meeting:recording", "meeting:finalizing", "meeting:stopped"}),
              (std::vector<std::string>{"meeting:starting", "meeting:recording", "meeting:recording",
                                        "meeting:recording", "meeting:recording", "meeting:recording",
                                        "meeting:recording", "meeting:finalizing", "meeting:stopped"}));
    meta = read_meta_json(folder);
    ASSERT_TRUE(meta);
    EXPECT_NE(meta->ended_at, "");
    EXPECT_EQ(meta->loopback_error, "");
    EXPECT_EQ(meta->streams.at("mic"), (StreamMeta{"Fake mic", 16000, 1}));
    EXPECT_EQ(meta->streams.at("sys"), (StreamMeta{"Fake speakers", 48000, 1}));
    // 32 s fed, and the last tick at 32.4 s filled with silence on both tracks.
    EXPECT_EQ(wav_samples(folder / "audio" / "mic-0001.wav"), 518'400u);
    EXPECT_EQ(wav_samples(folder / "audio" / "sys-0001.wav"), 518'400u);
    const auto mic = read_transcript_lines(folder / "transcript.mic.jsonl");
    const auto sys = read_transcript_lines(folder / "transcript.sys.jsonl");
    ASSERT_EQ(mic.size(), 2u);  // the 28 s window live, the rest at the stop
    ASSERT_EQ(sys.size(), 2u);
    EXPECT_EQ(mic[0].speaker, "me");
    EXPECT_EQ(mic[0].chunk, 1u);
    EXPECT_EQ(mic[1].chunk, 2u);
    EXPECT_EQ(mic[0].src, "audio/mic-0001.wav");
    EXPECT_EQ(sys[0].speaker, "them");
    EXPECT_EQ(mic[0].t0, 0.0);  // both tracks start at the meeting's start
    EXPECT_EQ(sys[0].t0, 0.0);
    EXPECT_GT(mic[1].t0, 27.0);
    EXPECT_TRUE(fs::is_regular_file(folder / "transcript.md"));
    EXPECT_EQ(events.count(" turns, 4 lines"), 1u) << ::testing::PrintToString(events.lines());
    EXPECT_EQ(events.count("notes-auto"), 0u);
    EXPECT_TRUE(events.kinds({"meeting_notes"}).empty());
}

TEST_F(Recorder, AbandonAtEngineExitClosesTheSegmentsAndWritesNothingMore) {
    auto h = start_meeting(deps(), false);
    ASSERT_TRUE(h);
    const fs::path folder = (*h)->folder;
    ASSERT_TRUE(clock->wait_entered(2));
    for (int i = 0; i < 3; ++i) tick(2, 6400);
    std::thread waker([&, stop = (*h)->stop] {
        while (!stop->load()) std::this_thread::sleep_for(5ms);
        clock->advance(400ms);
    });
    abandon_meeting(**h);
    waker.join();
    EXPECT_FALSE((*h)->transcriber.joinable());
    EXPECT_EQ(read_meta_json(folder)->ended_at, "");
    EXPECT_FALSE(fs::exists(folder / "transcript.md"));
    for (const char* f : {"mic-0001.wav", "sys-0001.wav"}) {
        const std::string bytes = read_file(folder / "audio" / f).value_or("");
        ASSERT_GT(bytes.size(), 44u);
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[40]) | static_cast<std::uint8_t>(bytes[41]) << 8 |
                      static_cast<std::uint8_t>(bytes[42]) << 16,
                  static_cast<int>(bytes.size() - 44))
            << f;
    }
    EXPECT_EQ(events.count("\"phase\":\"stopped\""), 0u);
    EXPECT_EQ(events.count("\"phase\":\"finalizing\""), 0u);
}

TEST_F(Recorder, StartRefusals) {
    decoder_fails = true;
    auto no_state = start_meeting(deps(), false);
    ASSERT_FALSE(no_state);
    EXPECT_EQ(no_state.error().display(), "failed to create meeting whisper state");
    decoder_fails = false;

    host->default_input.reset();
    auto no_mic = start_meeting(deps(), false);
    ASSERT_FALSE(no_mic);
    EXPECT_EQ(no_mic.error().display(),
              "could not open the microphone (no default input device — is a microphone connected?)");
    EXPECT_EQ(events.kinds({"meeting:starting", "meeting:recording", "meeting:stopped"}),
              (std::vector<std::string>{"meeting:starting", "meeting:starting"}));
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_FALSE(fs::exists(e.path() / "meta.json"));
}

TEST_F(Recorder, MicOnlyAndAFailedLoopbackBothEndAsMicOnly) {
    for (bool mic_only : {true, false}) {
        fs::remove_all(dir);
        if (!mic_only) host->default_output.reset();
        const std::uint64_t base = clock->entered();
        auto h = start_meeting(deps(), mic_only);
        ASSERT_TRUE(h) << h.error().display();
        const fs::path folder = (*h)->folder;
        EXPECT_EQ((*h)->recorders.size(), mic_only ? 1u : 2u);
        ASSERT_TRUE(clock->wait_entered(base + 1));
        EXPECT_EQ(read_meta_json(folder)->mode, mic_only ? "mic-only" : "mic+loopback");
        tick(1, 6400);
        finish(std::move(*h));
        auto meta = read_meta_json(folder);
        ASSERT_TRUE(meta);
        EXPECT_EQ(meta->mode, "mic-only");
        EXPECT_EQ(meta->streams.count("sys"), 0u);
        EXPECT_EQ(meta->loopback_error,
                  mic_only ? "mic-only requested" : "no default output device — nothing to capture loopback from");
        EXPECT_FALSE(fs::exists(folder / "audio" / "sys-0001.wav"));
        EXPECT_TRUE(fs::exists(folder / "audio" / "mic-0001.wav"));
    }
    EXPECT_EQ(events.count("meeting: loopback unavailable (no default output device — nothing to capture loopback "
                           "from) — recording mic-only; \\\"them\\\" will be missing"),
              1u)
        << ::testing::PrintToString(events.lines());
}

TEST_F(Recorder, NotesAfterTheFinishNeverTouchTheTranscript) {
    SummarizeServer server;
    struct Case {
        std::string name;
        int status;
        std::string body;
        std::chrono::milliseconds delay;
        bool local;
        std::string expect;
    };
    const Case cases[] = {
        {"written", 200, R"({"text":"- decided","model":"m","provider":"p"})", 0ms, false,
         "\"type\":\"meeting_notes\""},
        {"refused", 500, R"({"error":"down"})", 0ms, false,
         "notes-auto: proxy answered 500 (down) — the transcript is safe; re-run with `zorvik-core --notes "},
        {"stalled", 200, R"({"text":"late"})", 1500ms, false, "notes-auto: the notes request failed: "},
        {"local", 200, "{}", 0ms, true,
         "notes-auto: meeting notes need a Zorvik endpoint and there is no local backend for them yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        server.reply(c.status, c.body, "application/json", c.delay);
        const std::uint64_t base = clock->entered();
        auto h = start_meeting(deps(), true);
        ASSERT_TRUE(h);
        const fs::path folder = (*h)->folder;
        ASSERT_TRUE(clock->wait_entered(base + 1));
        for (int i = 0; i < 5; ++i) tick(1, 6400);
        config::Config config;
        config.cleanup_endpoint = server.base() + "/cleanup";
        if (c.local) {
            config.local_model_url = "http://127.0.0.1:1";
            config.local_model_name = "llama";
        }
        const std::size_t before = events.lines().size();
        finish(std::move(*h), config, NotesTimeouts{300ms, 300ms});
        const auto all = events.lines();
        std::vector<std::string> after(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        bool found = false;
        for (const auto& l : after) found = found || l.find(c.expect) != std::string::npos;
        EXPECT_TRUE(found) << ::testing::PrintToString(after);
        const std::string md = read_file(folder / "transcript.md").value_or("");
        EXPECT_NE(md.find("] Me: hello"), std::string::npos) << md;
        EXPECT_EQ(fs::exists(folder / "notes.md"), c.name == "written");
        // "stopped" comes after the notes step whatever it did.
        EXPECT_NE(after.back().find("meeting: session saved to"), std::string::npos);
    }
}

}  // namespace
