// The dictation road in process: fakes for the microphone, recogniser, focus and clipboard.
#include "engine/dictation.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "engine/main_loop.h"
#include "fake_accessibility.h"
#include "fake_audio.h"
#include "fake_clipboard.h"
#include "fake_focus.h"
#include "fake_input.h"
#include "history/history.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/events.h"

using namespace zorvik;
using namespace zorvik::engine;
namespace fs = std::filesystem;

namespace {

class ScriptedRecognizer : public Recognizer {
public:
    Status decode(const asr::RecogniserParams&, const std::vector<float>& samples) override {
        ++decodes;
        last_samples = samples.size();
        if (on_decode) on_decode();
        if (error) return fail(*error);
        return {};
    }
    std::vector<asr::Segment> segments() const override { return script; }

    std::vector<asr::Segment> script;
    std::optional<std::string> error;
    std::function<void()> on_decode;
    int decodes = 0;
    std::size_t last_samples = 0;
};

asr::Segment seg(std::string text, float no_speech = 0.05f) {
    asr::Segment s;
    s.text = std::move(text);
    s.no_speech_prob = no_speech;
    return s;
}

class Road : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path();
        fs::create_directories(dir);
        env.set("ZORVIK_HISTORY", (dir / "history.jsonl").string());

        host = std::make_shared<platform::fake::FakeAudioHost>();
        host->default_input = platform::AudioDevice{"mic0", "Test Mic"};
        host->inputs = std::vector<platform::AudioDevice>{*host->default_input};
        host->input_config = platform::StreamConfig{16000, 1, platform::SampleFormat::F32};
        focus = std::make_shared<platform::fake::FakeFocus>();
        focus->foreground = platform::ForegroundWindow{7, "notes.txt - Editor", 0};
        clipboard = std::make_shared<platform::fake::FakeClipboard>();
        input = std::make_shared<platform::fake::FakeInput>();
        recognizer = std::make_shared<ScriptedRecognizer>();

        st.emit = [this](const events::Event& e) { lines.push_back(events::event_line(e)); };
        st.facilities.audio = host;
        st.facilities.uia = focus;
        st.facilities.inserter = std::make_shared<uia::Inserter>(clipboard, input);
        st.facilities.clock = clock;
        st.recognizer = recognizer;
        st.dictionary = std::make_shared<const dictionary::Dictionary>();
        st.config.cleanup_escalation = "never";
        auto [idle_tx, idle_rx] = make_channel<std::uint64_t>();
        st.microphone.idle_sender = idle_tx;
        idle = std::move(idle_rx);
    }
    void TearDown() override { st.facilities.inserter.reset(); }

    // Holds the chord for `ms` of speech-like audio at 16 kHz, then lets go.
    void dictate(std::uint64_t ms) {
        on_engage(st);
        std::vector<float> samples(ms * 16, 0.25f);
        if (host->stream_count() > 0) host->feed(host->stream_count() - 1, samples);
        on_release(st);
    }

    std::vector<std::string> types() const {
        std::vector<std::string> out;
        for (const auto& l : lines) {
            std::string t = zorvik::test_support::event_type(l);
            if (t == "state") t += ":" + zorvik::test_support::event_text(l, "state");
            if (t != "log") out.push_back(t);
        }
        return out;
    }
    std::string line_of(std::string_view type) const {
        for (const auto& l : lines)
            if (zorvik::test_support::event_type(l) == type) return l;
        return {};
    }
    std::size_t history_lines() const {
        std::ifstream in(dir / "history.jsonl");
        std::size_t n = 0;
        for (std::string l; std::getline(in, l);) ++n;
        return n;
    }

    zorvik::test_support::EnvScope env;
    zorvik::test_support::TempDir tmp{"road"};
    fs::path dir;
    std::shared_ptr<platform::fake::FakeAudioHost> host;
    std::shared_ptr<platform::fake::FakeFocus> focus;
    std::shared_ptr<platform::fake::FakeClipboard> clipboard;
    std::shared_ptr<platform::fake::FakeInput> input;
    std::shared_ptr<ScriptedRecognizer> recognizer;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Receiver<std::uint64_t> idle;
    EngineState st;
    std::vector<std::string> lines;
};

TEST_F(Road, SpokenTextIsPastedReportedAndKept) {
    clipboard->outside_copy("user's own clip");
    recognizer->script = {seg(" hello"), seg(" world")};
    dictate(1200);
    EXPECT_EQ(types(), (std::vector<std::string>{"state:listening", "state:processing", "transcript", "state:idle"}));
    const std::string t = line_of("transcript");
    EXPECT_NE(
        t.find(R"("raw":"hello world","text":"Hello world.","route":"rules","insertion":"paste","audio_ms":1200)"),
        std::string::npos)
        << t;
    EXPECT_NE(t.find(R"("window_title":"notes.txt - Editor")"), std::string::npos) << t;
    EXPECT_EQ(clipboard->writes().front(), "Hello world.");
    EXPECT_EQ(history_lines(), 1u);
    EXPECT_EQ(recognizer->last_samples, 1200u * 16);
    EXPECT_FALSE(st.recording->load());
}

TEST_F(Road, TooShortIsDiscardedAndTheLimitIsProcessed) {
    recognizer->script = {seg(" yes")};
    dictate(249);
    EXPECT_EQ(line_of("discarded"), R"({"type":"discarded","reason":"too_short","audio_ms":249,"raw":""})");
    EXPECT_EQ(recognizer->decodes, 0);
    lines.clear();
    dictate(250);
    EXPECT_EQ(zorvik::test_support::event_number(line_of("transcript"), "audio_ms"), 250u);
    EXPECT_EQ(history_lines(), 1u);
}

TEST_F(Road, DisabledApplicationWinsOverTooShort) {
    focus->foreground = platform::ForegroundWindow{9, "Vault", static_cast<std::uint32_t>(::getpid())};
    st.config.disabled_apps = std::vector<std::string>{uia::process_image_name(static_cast<std::uint32_t>(::getpid()))};
    dictate(100);
    EXPECT_EQ(line_of("discarded"), R"({"type":"discarded","reason":"disabled_app","audio_ms":100,"raw":""})");
    EXPECT_EQ(recognizer->decodes, 0);
    EXPECT_EQ(history_lines(), 0u);
}

TEST_F(Road, DisabledApplicationWinsOverTheDecodeAndItsFailure) {
    focus->foreground = platform::ForegroundWindow{9, "Vault", static_cast<std::uint32_t>(::getpid())};
    st.config.disabled_apps = std::vector<std::string>{uia::process_image_name(static_cast<std::uint32_t>(::getpid()))};
    for (const bool fails : {false, true}) {
        lines.clear();
        recognizer->script = {seg(" my secret")};
        if (fails) recognizer->error = "whisper_full failed";
        dictate(1200);
        EXPECT_EQ(types(),
                  (std::vector<std::string>{"state:listening", "state:processing", "discarded", "state:idle"}));
        EXPECT_EQ(line_of("discarded"), R"({"type":"discarded","reason":"disabled_app","audio_ms":1200,"raw":""})");
    }
    EXPECT_TRUE(clipboard->writes().empty());
    EXPECT_EQ(history_lines(), 0u);
}

// The focus read answers slowly when the focused program is busy; the decode must not wait for it.
TEST_F(Road, FocusIsReadBesideTheDecode) {
    struct Gate {
        std::mutex mu;
        std::condition_variable cv;
        bool decoding = false;
    };
    auto gate = std::make_shared<Gate>();
    class SlowFocus final : public platform::Focus {
    public:
        SlowFocus(std::shared_ptr<Gate> g, std::shared_ptr<platform::Focus> inner)
            : g_(std::move(g)), inner_(std::move(inner)) {}
        std::optional<platform::ForegroundWindow> foreground_window() override {
            std::unique_lock lk(g_->mu);
            saw_decode = g_->cv.wait_for(lk, std::chrono::seconds(3), [&] { return g_->decoding; });
            return inner_->foreground_window();
        }
        std::optional<platform::FocusedElement> focused_element() override { return inner_->focused_element(); }
        std::optional<std::string> focused_value() override { return inner_->focused_value(); }
        std::optional<std::vector<std::string>> selection(std::size_t n) override { return inner_->selection(n); }
        std::optional<platform::PointedElement> element_at(std::int32_t x, std::int32_t y, std::size_t n) override {
            return inner_->element_at(x, y, n);
        }
        bool saw_decode = false;

    private:
        std::shared_ptr<Gate> g_;
        std::shared_ptr<platform::Focus> inner_;
    };
    auto slow = std::make_shared<SlowFocus>(gate, focus);
    st.facilities.uia = slow;
    recognizer->on_decode = [gate] {
        {
            std::lock_guard lk(gate->mu);
            gate->decoding = true;
        }
        gate->cv.notify_all();
    };
    recognizer->script = {seg(" hello")};
    dictate(1200);
    EXPECT_TRUE(slow->saw_decode);
    const std::string t = line_of("transcript");
    EXPECT_NE(t.find(R"("window_title":"notes.txt - Editor")"), std::string::npos) << t;
}

TEST_F(Road, NothingSpokenIsDiscardedWithWhatTheRecogniserSaid) {
    struct Case {
        std::vector<asr::Segment> script;
        std::string discarded;
    };
    const std::vector<Case> cases{
        {{seg(" Thank you.", 0.9f)}, R"({"type":"discarded","reason":"no_speech","audio_ms":3000,"raw":"Thank you."})"},
        {{}, R"({"type":"discarded","reason":"no_speech","audio_ms":3000,"raw":""})"},
        {{seg(" [BLANK_AUDIO]")}, R"({"type":"discarded","reason":"no_speech","audio_ms":3000,"raw":"[BLANK_AUDIO]"})"},
    };
    for (const Case& c : cases) {
        lines.clear();
        recognizer->script = c.script;
        dictate(3000);
        EXPECT_EQ(line_of("discarded"), c.discarded);
        EXPECT_EQ(line_of("transcript"), "");
    }
    EXPECT_EQ(history_lines(), 0u);
}

TEST_F(Road, RepetitionLoopIsCollapsedBeforeCleanup) {
    std::string looped;
    for (int i = 0; i < 12; ++i) looped += " I think so.";
    recognizer->script = {seg(looped)};
    dictate(4000);
    const std::string t = line_of("transcript");
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.find("I think so. I think so. I think so. I think so."), std::string::npos) << t;
}

TEST_F(Road, FailedPasteIsReportedButKept) {
    st.facilities.inserter.reset();
    recognizer->script = {seg(" hello")};
    dictate(800);
    const auto ts = types();
    ASSERT_EQ(ts.size(), 5u);
    EXPECT_EQ(ts[2], "error");
    EXPECT_EQ(ts[3], "transcript");
    EXPECT_EQ(ts[4], "state:idle");
    EXPECT_TRUE(zorvik::test_support::event_text(line_of("error"), "message").starts_with("  (paste failed: "))
        << line_of("error");
    EXPECT_EQ(zorvik::test_support::event_text(line_of("transcript"), "insertion"), "failed");
    EXPECT_EQ(history_lines(), 1u);
}

TEST_F(Road, PasswordFieldBlocksTheInsertionAndLeavesTheClipboard) {
    auto access = std::make_shared<platform::fake::FakeAccessibility>();
    platform::AccessibleElement field;
    field.control_type = 50004;
    field.secret = true;
    access->set_focused(field);
    st.facilities.inserter = std::make_shared<uia::Inserter>(clipboard, input, uia::InsertTiming{}, access);
    clipboard->outside_copy("user's own clip");
    recognizer->script = {seg(" hello")};
    dictate(800);
    EXPECT_EQ(types(), (std::vector<std::string>{"state:listening", "state:processing", "error", "insert_blocked",
                                                 "transcript", "state:idle"}));
    EXPECT_EQ(
        line_of("insert_blocked"),
        R"({"type":"insert_blocked","reason":"secure_input","message":"the focused field is a password field, so nothing was pasted into it"})");
    EXPECT_EQ(zorvik::test_support::event_text(line_of("transcript"), "insertion"), "failed");
    EXPECT_TRUE(clipboard->writes().empty());
    EXPECT_EQ(clipboard->text(), std::optional<std::string>("user's own clip"));
    EXPECT_TRUE(input->sends().empty());
    EXPECT_EQ(history_lines(), 1u);
}

TEST(InsertBlocked, OnlyThePasswordRefusalIsABlockedKind) {
    std::vector<std::string> seen;
    const events::Emit emit = [&](const events::Event& e) { seen.push_back(events::event_line(e)); };
    report_insert_blocked(emit, Error("failed to set clipboard", Error("no owner")));
    report_insert_blocked(emit, Error("Ctrl chord failed: input refused"));
    report_insert_blocked(emit, Error(std::string(uia::kSecureInputRefusal), Error("wrapped")));
    EXPECT_TRUE(seen.empty());
    report_insert_blocked(emit, Error(std::string(uia::kSecureInputRefusal)));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(zorvik::test_support::event_text(seen[0], "reason"), "secure_input") << seen[0];
}

TEST_F(Road, RecogniserFailureEndsTheRoadWithItsError) {
    recognizer->error = "whisper_full failed";
    dictate(800);
    EXPECT_EQ(types(), (std::vector<std::string>{"state:listening", "state:processing", "error", "state:idle"}));
    EXPECT_EQ(line_of("error"), R"({"type":"error","message":"dictation failed: whisper_full failed"})");
    EXPECT_FALSE(st.busy->load());
}

TEST_F(Road, ActionChordWhileListeningCancelsSilently) {
    recognizer->script = {seg(" hello")};
    on_engage(st);
    bool stop = false;
    on_action(st, hotkey::ActionId{hotkey::ActionKind::Video}, stop);
    on_release(st);
    EXPECT_EQ(types(), (std::vector<std::string>{"state:listening", "state:idle", "video_capture"}));
    EXPECT_EQ(recognizer->decodes, 0);
    EXPECT_FALSE(st.suppress_release);
}

TEST_F(Road, WithoutAModelEngageRefusesAndReleaseIsSilent) {
    st.recognizer.reset();
    on_engage(st);
    on_release(st);
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            R"({"type":"error","message":"no speech model yet — open Zorvik and download it before dictating"})"}));
    EXPECT_EQ(host->stream_count(), 0u);
}

TEST_F(Road, MicrophoneIsReusedAndClosedOnlyAfterTheIdleTimer) {
    recognizer->script = {seg(" one")};
    dictate(500);
    dictate(500);
    EXPECT_EQ(host->stream_count(), 1u);  // reused, not reopened
    ASSERT_TRUE(clock->wait_for_sleepers(2));
    clock->advance(std::chrono::seconds(3));
    // Two timers fired; only the newest generation closes the microphone.
    for (int i = 0; i < 2; ++i) {
        auto [status, gen] = idle.recv_timeout(std::chrono::seconds(5));
        ASSERT_EQ(status, RecvStatus::Ok);
        handle_input_idle(st, *gen);
    }
    EXPECT_FALSE(st.microphone.open);
    EXPECT_TRUE(host->stream(0).dropped);
    std::size_t closed = 0;
    for (const auto& l : lines) closed += l.find("input: closed Test Mic") != std::string::npos;
    EXPECT_EQ(closed, 1u);
}

TEST(Dictation, AudioLengthAndLineBreaks) {
    EXPECT_EQ(audio_length_ms(4000, 16000), 250u);
    EXPECT_EQ(audio_length_ms(3999, 16000), 249u);
    EXPECT_EQ(audio_length_ms(std::size_t(-1), 48000), 384307168202282325u);
    EXPECT_FALSE(has_line_break(""));
    EXPECT_TRUE(has_line_break("a\r"));
    EXPECT_TRUE(has_line_break("a\nb"));
}

}  // namespace
