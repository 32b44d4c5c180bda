// Free mode as the main loop drives it, in process: fakes for the microphone, recogniser,
// focus, clipboard and keyboard.
#include "engine/free_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "action/action.h"
#include "engine/dictation.h"
#include "engine/main_loop.h"
#include "fake_pointer.h"
#include "support/free_session.h"
#include "zorvik/common/fs.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/events.h"
#include "zorvik/test_support/slow.h"

using namespace zorvik;
using namespace zorvik::engine;
namespace fs = std::filesystem;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;

namespace {

class ScriptedRecognizer : public Recognizer {
public:
    explicit ScriptedRecognizer(std::vector<asr::Segment> script) : script_(std::move(script)) {}
    Status decode(const asr::RecogniserParams&, const std::vector<float>&) override { return {}; }
    std::vector<asr::Segment> segments() const override { return script_; }
    Result<std::shared_ptr<Recognizer>> fresh() const override { return std::make_shared<ScriptedRecognizer>(script_); }

private:
    std::vector<asr::Segment> script_;
};

asr::Segment seg(std::string text) {
    asr::Segment s;
    s.text = std::move(text);
    s.no_speech_prob = 0.05f;
    return s;
}

class Free : public test_support::FreeSessionTest {
protected:
    Free() : FreeSessionTest("free-home") {}
    void SetUp() override {
        FreeSessionTest::SetUp();
        st.recognizer = std::make_shared<ScriptedRecognizer>(std::vector<asr::Segment>{seg(" hello world")});
    }

    void hotkey(hotkey::HotkeyEvent e) {
        bool stop = false;
        handle_hotkey(st, std::move(e), stop);
    }
    void speak(std::size_t ms) {
        std::vector<float> samples(ms * 16, 0.25f);
        ASSERT_GT(host->stream_count(), 0u);
        host->feed(host->stream_count() - 1, samples);
    }
    std::vector<std::string> types() {
        std::vector<std::string> out;
        for (const auto& l : snapshot()) {
            std::string t = event_type(l);
            if (t == "state") t += ":" + event_text(l, "state");
            if (t == "tip") t += ":" + event_text(l, "message");
            if (t == "discarded") t += ":" + event_text(l, "reason");
            if (t != "log") out.push_back(t);
        }
        return out;
    }
    std::vector<std::string> logs() {
        std::vector<std::string> out;
        for (const auto& l : snapshot())
            if (event_type(l) == "log" && !event_text(l, "message").starts_with("input:"))
                out.push_back(event_text(l, "message"));
        return out;
    }
    std::string line_of(std::string_view type) {
        for (const auto& l : snapshot())
            if (event_type(l) == type) return l;
        return {};
    }
    // The click-paste thread ends with a cleared tip after the request for a click.
    bool wait_for_click_job() {
        for (int i = 0; i < 500; ++i) {
            auto t = types();
            auto ask = std::find(t.begin(), t.end(), "tip:Click where the note should go");
            if (ask != t.end() && std::find(ask, t.end(), "tip:") != t.end()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The usage read runs on its own thread; its last word is a payload that is not "loading".
    bool wait_for_usage_read() {
        const auto deadline = std::chrono::steady_clock::now() + test_support::slow(std::chrono::seconds(10));
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& l : snapshot())
                if (event_type(l) == "usage" && event_text(l, "status") != "loading") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::vector<fs::path> notes() const {
        std::vector<fs::path> out;
        const fs::path dir = home.path() / ".zorvik" / "notes";
        if (!fs::exists(dir)) return out;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".md") out.push_back(e.path());
        return out;
    }
};

}  // namespace

TEST_F(Free, StartAndStopRefuseWhatIsNotThere) {
    command(cmd::Stop{});
    EXPECT_EQ(logs(), (std::vector<std::string>{"free: nothing is recording"}));
    EXPECT_TRUE(types().empty());
    command(cmd::ShowToolbar{});
    command(cmd::FreeSelection{});
    command(cmd::FreeImage{"/tmp/x.png"});
    EXPECT_EQ(logs().back(), "free: nothing is recording — the toolbar belongs to a session");
    EXPECT_EQ(types(), (std::vector<std::string>{"error", "error"}));
    EXPECT_EQ(event_text(line_of("error"), "message"), "free: no session running");

    st.recognizer.reset();
    command(cmd::Toggle{});
    EXPECT_EQ(event_text(snapshot().back(), "message"),
              "no speech model yet — open Zorvik and download it before dictating");
    EXPECT_FALSE(st.free_session);
}

TEST_F(Free, FinishedFromTheFrontEndAsksForAClickAndReportsTheNote) {
    clipboard->outside_copy("user clip");
    command(cmd::Start{});
    ASSERT_TRUE(st.free_session);
    EXPECT_TRUE(st.recording->load());
    const std::string assets = st.free_session->assets_dir.string();
    command(cmd::Start{});
    EXPECT_EQ(logs(), (std::vector<std::string>{"free: recording — tap Ctrl+Win for the toolbar, double-tap to finish",
                                                "free: already recording"}));
    EXPECT_EQ(line_of("free"), R"({"type":"free","active":true,"assets_dir":")" + assets + "\"}");

    // Push-to-talk is the session's while it runs.
    hotkey(hotkey::HotkeyEvent{hotkey::HotkeyEvent::Engage{}});
    hotkey(hotkey::HotkeyEvent{hotkey::HotkeyEvent::Release{}});
    EXPECT_TRUE(st.recording->load());

    command(cmd::ShowToolbar{});
    EXPECT_NE(line_of("toolbar").find(R"({"id":"selection","label":"Text","key":"T","icon":""})"), std::string::npos);

    speak(2000);
    clear();
    command(cmd::Stop{});
    ASSERT_TRUE(wait_for_click_job());
    EXPECT_FALSE(st.free_session);
    EXPECT_FALSE(st.recording->load());
    // The click job clears the tip from its own thread, so that line may come before or after the loop's last two.
    std::vector<std::string> seen = types();
    const auto cleared = std::find(seen.begin(), seen.end(), "tip:");
    ASSERT_NE(cleared, seen.end());
    seen.erase(cleared);
    EXPECT_EQ(seen, (std::vector<std::string>{"toolbar", "free", "tip:Transcribing", "state:hands_free_finishing",
                                              "tip:Click where the note should go", "note", "state:idle"}));
    const auto files = notes();
    ASSERT_EQ(files.size(), 1u);
    const std::string note = line_of("note");
    EXPECT_EQ(event_text(note, "text"), "Hello world.");
    EXPECT_EQ(event_text(note, "path"), files[0].string());
    EXPECT_EQ(event_text(note, "vad"), "FixedWindow");
    EXPECT_EQ(clipboard->text(), "Hello world.\n");
    EXPECT_TRUE(input->sends().empty());  // nothing pasted without a click
    const auto l = logs();
    EXPECT_TRUE(std::find(l.begin(), l.end(), "free: 0 references woven into " + files[0].string()) != l.end());
}

TEST_F(Free, FinishedByTheChordPastesIntoAFocusedTextField) {
    focus->element = platform::FocusedElement{std::string("body"), 50004, std::nullopt, false};
    hotkey(hotkey::HotkeyEvent{hotkey::HotkeyEvent::HandsFree{}});
    ASSERT_TRUE(st.free_session);
    speak(1500);
    clear();
    hotkey(hotkey::HotkeyEvent{hotkey::HotkeyEvent::HandsFree{}});
    EXPECT_EQ(types(), (std::vector<std::string>{"toolbar", "free", "tip:Transcribing", "state:hands_free_finishing",
                                                 "tip:", "note", "state:idle"}));
    EXPECT_FALSE(input->sends().empty());
    EXPECT_EQ(logs().back(), "free: narrative pasted at the caret (and on the clipboard)");

    // Nothing that takes text has focus: the chord asks for a click instead.
    focus->element = platform::FocusedElement{std::string("OK"), 50000, std::nullopt, false};
    hotkey(hotkey::HotkeyEvent{hotkey::HotkeyEvent::Action{hotkey::ActionId{hotkey::ActionKind::Free}}});
    speak(1500);
    clear();
    hotkey(hotkey::HotkeyEvent{hotkey::HotkeyEvent::Action{hotkey::ActionId{hotkey::ActionKind::Free}}});
    ASSERT_TRUE(wait_for_click_job());
    const auto l = logs();
    EXPECT_TRUE(std::find(l.begin(), l.end(), "free: nothing focused to paste into — asking for a click instead") !=
                l.end());
}

TEST_F(Free, NothingCapturedIsDiscardedAndCancelWritesNoNote) {
    command(cmd::FreeToggle{});
    clear();
    command(cmd::FreeToggle{});
    EXPECT_EQ(types(), (std::vector<std::string>{"toolbar", "free", "tip:Transcribing", "state:hands_free_finishing",
                                                 "tip:", "discarded:no_speech", "state:idle"}));

    command(cmd::Toggle{});
    speak(2000);
    clear();
    command(cmd::Cancel{});
    EXPECT_EQ(types(), (std::vector<std::string>{"toolbar", "free", "discarded:cancelled", "state:idle"}));
    EXPECT_FALSE(st.free_session);
    EXPECT_FALSE(st.recording->load());
    EXPECT_TRUE(notes().empty());

    clear();
    command(cmd::Cancel{});
    EXPECT_EQ(logs(), (std::vector<std::string>{"cancel: nothing in flight"}));
}

TEST_F(Free, ToggleWhileTheChordIsHeldDropsTheDictation) {
    hotkey(hotkey::HotkeyEvent{hotkey::HotkeyEvent::Engage{}});
    ASSERT_TRUE(st.holding_microphone);
    command(cmd::Toggle{});
    ASSERT_TRUE(st.free_session);
    EXPECT_FALSE(st.holding_microphone);
    clear();
    hotkey(hotkey::HotkeyEvent{hotkey::HotkeyEvent::Release{}});
    EXPECT_TRUE(snapshot().empty());
    EXPECT_EQ(st.microphone.users, 1u);  // the session's only
    command(cmd::Cancel{});
    EXPECT_EQ(st.microphone.users, 0u);
}

TEST_F(Free, ReferencesAreFiledAndReported) {
    command(cmd::Toggle{});
    ASSERT_TRUE(st.free_session);
    focus->ranges = std::vector<std::string>{"int main() {}"};
    command(cmd::FreeSelection{});
    EXPECT_EQ(line_of("free_ref"), R"({"type":"free_ref","n":1,"kind":"text","preview":"int main() {}","source":""})");

    const fs::path shot = st.free_session->assets_dir / "shot.png";
    std::ofstream(shot) << "png";
    command(cmd::FreeImage{"relative.png"});
    EXPECT_EQ(event_text(snapshot().back(), "message"), R"(free: "relative.png" is not an absolute path)");
    command(cmd::FreeImage{shot.string()});
    EXPECT_EQ(snapshot().back(),
              R"({"type":"free_ref","n":2,"kind":"image","preview":"shot.png","source":"shot.png"})");

    focus->ranges.reset();
    command(cmd::FreeSelection{});  // the copy finds nothing either
    EXPECT_EQ(event_text(snapshot().back(), "message"), "free: nothing is selected");

    clear();
    command(cmd::FreeToggle{});
    ASSERT_TRUE(wait_for_click_job());
    const auto files = notes();
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0]);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("refs: 2\n"), std::string::npos) << text.str();
    EXPECT_TRUE(fs::exists(shot.parent_path() / "refs.json"));
}

// Every action a chord or a palette key sends gets its own answer; none is left for later.
TEST_F(Free, EveryHotkeyActionIsAnswered) {
    st.recognizer.reset();  // a meeting or a session would start for real
    for (auto id = static_cast<std::uint16_t>(hotkey::ActionKind::ScreenGrab);
         id <= static_cast<std::uint16_t>(hotkey::ActionKind::Custom); ++id) {
        const hotkey::ActionId action{static_cast<hotkey::ActionKind>(id)};
        SCOPED_TRACE(hotkey::action_readable(action));
        clear();
        hotkey(hotkey::HotkeyEvent{hotkey::HotkeyEvent::Action{action}});
        if (action.kind == hotkey::ActionKind::Usage) { ASSERT_TRUE(wait_for_usage_read()); }
        const auto lines = snapshot();
        EXPECT_FALSE(lines.empty());
        for (const auto& l : lines) EXPECT_EQ(l.find("not available in this engine yet"), std::string::npos) << l;
    }
}

// A button's key carries the button's id: a list rebuilt between the press and its handling
// runs the button the key was pressed for, or says it is gone.
TEST_F(Free, AButtonKeyRunsTheButtonItWasPressedFor) {
    auto webhook = [](std::string id, char16_t key) {
        config::Action a;
        a.id = std::move(id);
        a.kind = config::ButtonKind::Webhook;
        a.integration = "inbox";
        a.key_char = key;
        a.on_palette = true;
        return a;
    };
    st.actions = {webhook("first", u'1'), webhook("second", u'2')};
    // The listener's table as it was made for that list.
    const auto [palette, toolbar] = action::action_key_tables(st.actions);
    const hotkey::ActionKey* pressed = hotkey::find_action_key(palette, u'2');
    ASSERT_NE(pressed, nullptr);

    const auto ran = [&] {
        std::vector<std::string> ids;
        for (const auto& l : snapshot())
            if (event_type(l) == "action_run") ids.push_back(event_text(l, "id"));
        return ids;
    };
    st.actions = {webhook("second", u'2'), webhook("first", u'1')};  // reordered meanwhile
    clear();
    hotkey(hotkey::HotkeyEvent{hotkey::HotkeyEvent::Action{pressed->action}});
    EXPECT_EQ(ran(), (std::vector<std::string>{"second", "second"})) << ::testing::PrintToString(snapshot());

    st.actions = {webhook("first", u'1')};  // removed meanwhile
    clear();
    hotkey(hotkey::HotkeyEvent{hotkey::HotkeyEvent::Action{pressed->action}});
    EXPECT_TRUE(ran().empty());
    EXPECT_EQ(event_text(snapshot().back(), "message"),
              R"(action: no button named "second" — check Settings → Buttons)");
}

// The palette's Meeting, Dictionary and Usage keys, with the lines the front end reads.
TEST_F(Free, MeetingDictionaryAndUsageActions) {
    auto act = [&](hotkey::ActionKind kind) {
        clear();
        hotkey(hotkey::HotkeyEvent{hotkey::HotkeyEvent::Action{hotkey::ActionId{kind}}});
    };
    st.recognizer.reset();
    act(hotkey::ActionKind::Meeting);  // starts a meeting, which needs the model
    EXPECT_EQ(
        snapshot(),
        (std::vector<std::string>{
            R"({"type":"error","message":"no speech model yet — open Zorvik and download it before dictating"})"}));

    struct Case {
        std::optional<std::vector<std::string>> selected;
        std::vector<std::string> lines;  // the dictionary event itself is checked apart
    };
    const std::string too_long =
        R"({"type":"error","message":"dictionary: the selection is too long for a term — select a word or short phrase"})";
    const std::vector<Case> cases = {
        {std::nullopt, {R"({"type":"mode","mode":"dictionary"})"}},
        {std::vector<std::string>{"  foo bar \n"},
         {R"({"type":"log","message":"dictionary: adding \"foo bar\" from the selection"})"}},
        {std::vector<std::string>{std::string(40, 'x')},
         {R"({"type":"log","message":"dictionary: adding \")" + std::string(40, 'x') + R"(\" from the selection"})"}},
        {std::vector<std::string>{std::string(41, 'x')}, {too_long}},
        {std::vector<std::string>{"foo", "bar"}, {too_long}},  // two ranges join with a line break
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front());
        focus->ranges = c.selected;
        act(hotkey::ActionKind::Dictionary);
        auto lines = snapshot();
        ASSERT_GE(lines.size(), c.lines.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.lines.size()), c.lines);
        if (c.lines.front().find("adding") == std::string::npos) {
            EXPECT_EQ(lines.size(), c.lines.size());
            continue;
        }
        const std::string term = c.selected->front() == std::string(40, 'x') ? std::string(40, 'x') : "foo bar";
        EXPECT_NE(line_of("dictionary").find(R"({"term":")" + term + R"(","in_prompt":)"), std::string::npos)
            << line_of("dictionary");
    }

    act(hotkey::ActionKind::Usage);
    ASSERT_TRUE(wait_for_usage_read());
    const fs::path credentials = home.path() / ".claude" / ".credentials.json";
    const std::string why = zorvik::read_file(credentials).error().display();
    EXPECT_EQ(logs(), (std::vector<std::string>{"usage: failed — no credentials at " + credentials.string() + " (" +
                                                why + ")"}));
    EXPECT_EQ(event_text(line_of("usage"), "status"), "loading");
    EXPECT_EQ(event_text(snapshot().back(), "status"), "failed");
}

// A session decodes with the model it started with: switching it is refused, and the rest of
// the same command is dropped with it.
TEST_F(Free, TheSpeechModelCannotBeSwitchedDuringASession) {
    command(cmd::FreeToggle{});
    ASSERT_TRUE(st.free_session);
    const config::Config before = st.config;
    clear();
    cmd::SetConfig change;
    change.dictation_model = "base.en";
    change.sounds = false;
    change.translate_language = "German";
    command(change);
    EXPECT_EQ(
        snapshot(),
        (std::vector<std::string>{
            R"({"type":"error","message":"models: cannot switch the speech model during a recording session"})"}));
    EXPECT_EQ(st.config, before);
    EXPECT_FALSE(fs::exists(home.path() / ".zorvik" / "config.toml"));
    command(cmd::Cancel{});
}
