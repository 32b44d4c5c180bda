// One whole free session through the real engine, as a user has it: speech into the "mic"
// sink, an element picked from one window (with its screenshot), an image, and the note woven
// from all three pasted into another window, finished by the front end's command or by a
// double tap of the chord.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/phrase_home.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/platform/accessibility.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/shared_models.h"
#include "zorvik/test_support/test_window.h"

// Last: Xlib's macros clash with names above.
#include "zorvik/test_support/pick_form.h"
#include "zorvik/test_support/x11_keys.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::Box;
using zorvik::test_support::Engine;
using zorvik::test_support::event_flag;
using zorvik::test_support::event_number;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;
using zorvik::test_support::missing_tool;
using zorvik::test_support::PhraseHome;
using zorvik::test_support::run_output;
using zorvik::test_support::TestWindow;

namespace {

const char* const kPhrase = " hello from zorvik";
const char* const kSpoken = R"(Hello from zorvik\.( Hello from zorvik\.)*)";

std::string slurp(const fs::path& p) { return zorvik::read_file(p).value_or(std::string()); }

std::string regex_literal(const std::string& s) {
    static const std::string special = R"(\^$.|?*+()[]{})";
    std::string out;
    for (char c : s) {
        if (special.find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// The note's excerpt: white space runs made one space, at most 600 characters, then "…".
std::string excerpt(const std::string& text) {
    std::istringstream in(text);
    std::string word, joined;
    while (in >> word) joined += (joined.empty() ? "" : " ") + word;
    std::size_t chars = 0, at = 0;
    for (; at < joined.size(); ++at) {
        if ((static_cast<unsigned char>(joined[at]) & 0xC0) == 0x80) continue;
        if (chars++ == 600) return joined.substr(0, at) + "…";
    }
    return joined;
}

fs::path silero() { return zorvik::test_support::shared_model(zorvik::test_support::kSileroModel); }

bool is_log(const std::string& l, const std::string& message) {
    return event_type(l) == "log" && event_text(l, "message") == message;
}

// What the session filed, for the checks on the note and refs.json.
struct Gathered {
    fs::path assets;
    fs::path shot, image;  // canonical
    std::string picked;    // the pick_done line
};

class FreeSessionX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY: the test display is not running";
        if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no PULSE_SERVER: the sound fixture is not running";
        if (auto access = zorvik::platform::open_accessibility(); !access) GTEST_SKIP() << access.error().display();
        if (const auto tool = missing_tool({"xdotool", "espeak-ng", "paplay", "ffmpeg", "xclip"}); !tool.empty())
            GTEST_SKIP() << tool << " is not installed";
        home = std::make_unique<PhraseHome>("free-session", kPhrase);
        ASSERT_TRUE(home->made());
        speech = home->speech("hello from the test display");
        ASSERT_FALSE(speech.empty());
        home->enter();

        // The element comes from one program, the note goes into another, side by side.
        source = std::make_unique<TestWindow>("Zorvik source", "form");
        ASSERT_TRUE(read_form(*source).ready) << "the form window did not get the focus";
        notes = std::make_unique<TestWindow>("Zorvik notes");
        ASSERT_TRUE(notes->wait_ready());
        EXPECT_TRUE(zorvik::test_support::on_window_named("Zorvik source", "windowmove --sync 40 60"));
        EXPECT_TRUE(zorvik::test_support::on_window_named("Zorvik notes", "windowmove --sync 640 60"));
        source->send("place");
        const auto placed = read_form(*source, false);
        button = placed.button;
        entry = placed.entry;
        ASSERT_GT(button.w, 0);
        ASSERT_GT(entry.w, 0);
        activate_notes();
    }
    void TearDown() override {
        notes.reset();
        source.reset();
        home.reset();
    }

    void activate_notes() { zorvik::test_support::activate_window_named("Zorvik notes"); }

    std::unique_ptr<Engine> start_engine() { return zorvik::test_support::start_listening_engine(*home); }

    // Starts the session, speaks, picks the form's button and files it with its screenshot,
    // and files an image: what a user gathers before finishing.
    Gathered gather(Engine& engine) {
        Gathered g;
        engine.send(R"({"type":"toggle"})");
        const std::string free = engine.until_event("free", 10s);
        EXPECT_EQ(event_flag(free, "active"), true) << free;
        EXPECT_FALSE(engine.until_state("free", 5s).empty());
        g.assets = event_text(free, "assets_dir");
        if (!fs::is_directory(g.assets)) {
            ADD_FAILURE() << "no assets folder: " << free;
            return g;
        }

        // The words first. Pieces are placed by audio time and references by the session's
        // clock; on a loaded machine the audio can lag that clock by a second or more, so a
        // reference filed shortly before speech may still land after it. References filed
        // after the words land after them either way.
        EXPECT_TRUE(run_output("paplay --device=mic " + speech.string()));
        EXPECT_TRUE(engine.until_speech_taken_in()) << ::testing::PrintToString(engine.seen);

        engine.send(R"({"type":"free_pick"})");
        const std::string asked = "free: pick an element — click to capture, Esc or right-click to cancel";
        if (engine.until([&](const std::string& l) { return is_log(l, asked); }, 10s).empty()) {
            ADD_FAILURE() << "no pick started: " << ::testing::PrintToString(engine.seen);
            return g;
        }
        // The hooks see the pointer only once their loops run: move until the button is hovered,
        // each time to where the form says its widgets are now.
        bool hovered = false;
        for (int attempt = 0; attempt < 8 && !hovered; ++attempt) {
            if (attempt > 0) {
                source->send("place");
                if (const auto form = read_form(*source, false); form.button.w > 0 && form.entry.w > 0) {
                    button = form.button;
                    entry = form.entry;
                }
            }
            move_pointer(entry);
            std::this_thread::sleep_for(100ms);
            move_pointer(button);
            hovered = !engine
                           .until(
                               [](const std::string& l) {
                                   return event_type(l) == "pick_hover" && event_text(l, "name") == "Press me";
                               },
                               3s)
                           .empty();
        }
        if (!hovered) {
            // The level events drown the rest: what the pick saw, and where the pointer is.
            std::string lines;
            for (const auto& l : engine.seen)
                if (event_type(l) != "level") lines += "\n  " + l;
            ADD_FAILURE() << "the button at " << button.x << "," << button.y << " " << button.w << "x" << button.h
                          << " was never hovered; pointer: "
                          << run_output("xdotool getmouselocation 2>&1").value_or("(unknown)")
                          << "; the engine's other lines:" << lines;
            return g;
        }
        run_output("xdotool click 1");
        g.picked = engine.until_event("pick_done", 10s);
        if (g.picked.empty()) {
            ADD_FAILURE() << "no pick_done: " << ::testing::PrintToString(engine.seen);
            return g;
        }
        EXPECT_EQ(event_text(g.picked, "name"), "Press me") << g.picked;
        EXPECT_EQ(event_text(g.picked, "role"), "button") << g.picked;

        // The front end's part: a screenshot of the picked rectangle into the session's folder.
        const auto rect = [&](const char* k) { return event_number(g.picked, k).value_or(0); };
        const fs::path shot = g.assets / "element-1.png";
        EXPECT_TRUE(
            run_output(fmt::format("ffmpeg -nostdin -loglevel error -y -f x11grab -video_size {}x{} -i '{}+{},{}' "
                                   "-frames:v 1 '{}' </dev/null",
                                   rect("w"), rect("h"), std::getenv("DISPLAY"), rect("x"), rect("y"), shot.string())))
            << "ffmpeg could not take the screenshot";
        engine.send(R"({"type":"free_element","path":")" + shot.string() + "\"}");
        const std::string element_ref = engine.until_event("free_ref", 10s);
        EXPECT_EQ(event_number(element_ref, "n"), 1u) << element_ref;
        EXPECT_EQ(event_text(element_ref, "kind"), "element") << element_ref;
        EXPECT_EQ(event_text(element_ref, "preview"), event_text(g.picked, "text")) << element_ref;
        EXPECT_EQ(event_text(element_ref, "source"), fs::path(zorvik::test_support::test_window_exe()).filename())
            << element_ref;
        g.shot = fs::weakly_canonical(shot);

        // A pasted image, saved by the front end into the folder.
        const fs::path image = g.assets / "clip-1.png";
        EXPECT_TRUE(run_output("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red:s=8x8 -frames:v 1 '" +
                               image.string() + "' </dev/null"));
        engine.send(R"({"type":"free_image","path":")" + image.string() + "\"}");
        const std::string image_ref = engine.until_event("free_ref", 10s);
        EXPECT_EQ(event_number(image_ref, "n"), 2u) << image_ref;
        EXPECT_EQ(event_text(image_ref, "kind"), "image") << image_ref;
        EXPECT_EQ(event_text(image_ref, "preview"), "clip-1.png") << image_ref;
        EXPECT_EQ(event_text(image_ref, "source"), "clip-1.png") << image_ref;
        g.image = fs::weakly_canonical(image);

        return g;
    }

    // The note, refs.json and the note event; the narrative as it was pasted.
    std::string check_note(const Gathered& g, const std::string& note) {
        const std::string stamp = g.assets.filename().string();
        const fs::path note_path = event_text(note, "path");
        EXPECT_EQ(note_path, g.assets.parent_path().parent_path() / (stamp + ".md")) << note;
        const std::string written = slurp(note_path);
        const std::string vad = event_text(note, "vad");
        const std::uint64_t chunks = event_number(note, "chunks").value_or(0);
        EXPECT_GE(chunks, 1u) << note;

        const std::string head = fmt::format("---\nrecorded: {}Z\naudio_seconds: ", stamp);
        const std::string tail = fmt::format("\nchunks: {}\nkind: free-session\nrefs: 2\n---\n\n", chunks);
        EXPECT_TRUE(written.starts_with(head)) << written;
        const std::size_t body_at = written.find(tail);
        EXPECT_NE(body_at, std::string::npos) << written;
        if (body_at == std::string::npos) return {};
        EXPECT_TRUE(std::regex_match(written.substr(head.size(), body_at - head.size()), std::regex(R"(\d+\.\d)")))
            << written;
        const std::string narrative = written.substr(body_at + tail.size());
        EXPECT_TRUE(narrative.ends_with("\n")) << written;

        // The words, then the references in filing order: with voice activity the words are a
        // piece where they were spoken, without it the whole recording is one piece from the start.
        const std::string text = event_text(g.picked, "text");
        const std::string process = fs::path(zorvik::test_support::test_window_exe()).filename();
        const std::string element = regex_literal("![ref 1](" + g.shot.string() + ")\n\n> " + text +
                                                  "\n> — element 'Press me' (button) in " + process);
        const std::string image = regex_literal("![ref 2](" + g.image.string() + ")");
        const std::string woven = std::string(kSpoken) + "\n\n" + element + "\n\n" + image;
        EXPECT_TRUE(std::regex_match(narrative, std::regex(woven + "\n"))) << "vad " << vad << ":\n" << narrative;

        EXPECT_EQ(event_text(note, "text"), excerpt(narrative)) << note;
        EXPECT_TRUE(vad == "Vad" || vad == "FixedWindow") << note;

        // refs.json byte for byte, with the times as the engine wrote them.
        const std::string refs = slurp(g.assets / "refs.json");
        auto doc = zorvik::json::parse(refs);
        EXPECT_TRUE(doc && doc->as_array() && doc->as_array()->size() == 2) << refs;
        if (!doc || !doc->as_array() || doc->as_array()->size() != 2) return narrative;
        std::string at[2];
        double secs[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            const zorvik::json::Value* v = (*doc->as_array())[i].find_last("at_secs");
            EXPECT_TRUE(v && v->as_float()) << refs;
            if (!v || !v->as_float()) return narrative;
            at[i] = refs.substr(v->begin, v->end - v->begin);
            secs[i] = *v->as_float();
        }
        EXPECT_GT(secs[0], 0.0);
        EXPECT_LT(secs[0], secs[1]);
        const auto n = [&](const char* k) { return event_number(g.picked, k).value_or(0); };
        const std::string want = fmt::format(
            "[\n  {{\n    \"n\": 1,\n    \"at_secs\": {},\n    \"kind\": \"element\",\n    \"source\": \"{}\",\n"
            "    \"path\": \"{}\",\n    \"text\": \"{}\",\n    \"rect\": {{\n      \"x\": {},\n      \"y\": {},\n"
            "      \"w\": {},\n      \"h\": {}\n    }},\n    \"name\": \"Press me\",\n    \"role\": \"button\",\n"
            "    \"truncated\": false\n  }},\n  {{\n    \"n\": 2,\n    \"at_secs\": {},\n    \"kind\": \"image\",\n"
            "    \"source\": \"clip-1.png\",\n    \"path\": \"{}\",\n    \"truncated\": false\n  }}\n]",
            at[0], process, g.shot.string(), text, n("x"), n("y"), n("w"), n("h"), at[1], g.image.string());
        EXPECT_EQ(refs, want);
        // The picked rectangle is the button's, and both files are there for the note's links.
        const int cx = button.x + button.w / 2, cy = button.y + button.h / 2;
        EXPECT_TRUE(static_cast<int>(n("x")) <= cx && cx < static_cast<int>(n("x") + n("w")) &&
                    static_cast<int>(n("y")) <= cy && cy < static_cast<int>(n("y") + n("h")))
            << g.picked << " vs the button at " << button.x << "," << button.y;
        for (const fs::path& p : {g.shot, g.image}) EXPECT_EQ(slurp(p).substr(0, 4), "\x89PNG") << p;
        return narrative;
    }

    // Ends the session with a double tap of the chord; the note event.
    std::string finish_by_double_tap(Engine& engine) {
        // Timed by the server, so a loaded machine cannot make it two single taps.
        EXPECT_TRUE(zorvik::test_support::double_tap_ctrl_super());
        const std::string ended = engine.until(
            [](const std::string& l) { return event_type(l) == "free" && event_flag(l, "active") == false; }, 10s);
        EXPECT_FALSE(ended.empty()) << ::testing::PrintToString(engine.seen);
        return engine.until_event("note", 60s);
    }

    // The click that places the note: into the notes window, held long enough for the poll to see it.
    void click_into_notes() {
        EXPECT_TRUE(
            zorvik::test_support::on_window_named("Zorvik notes", "windowactivate --sync mousemove --window %1 60 60"));
        run_output("xdotool mousedown 1 sleep 0.2 mouseup 1");
    }

    // The clipboard's text once it settles on `want` (the paste puts the old text back later).
    std::string clipboard_settles_on(const std::string& want) {
        std::string got;
        for (int i = 0; i < 50 && got != want; ++i) {
            got = run_output("timeout 5 xclip -o -selection clipboard 2>/dev/null").value_or("");
            if (got != want) std::this_thread::sleep_for(100ms);
        }
        return got;
    }

    // The user clicks into the notes window: the narrative lands there, stays on the clipboard,
    // and the engine ends cleanly.
    void expect_pasted_where_clicked(Engine& engine, const std::string& narrative) {
        click_into_notes();
        const std::string escaped = zorvik::test_support::window_escaped(narrative);
        EXPECT_EQ(notes->wait_text(escaped, 10s), escaped);
        EXPECT_FALSE(
            engine
                .until([](const std::string& l) { return is_log(l, "free: narrative pasted where you clicked"); }, 10s)
                .empty())
            << ::testing::PrintToString(engine.seen);
        EXPECT_EQ(clipboard_settles_on(narrative), narrative);

        engine.send(R"({"type":"shutdown"})");
        EXPECT_FALSE(engine.until_event("exiting", 5s).empty());
    }

    std::unique_ptr<PhraseHome> home;
    zorvik::test_support::EnvScope vad_env;
    fs::path speech;
    std::unique_ptr<TestWindow> source, notes;
    Box button, entry;
};

}  // namespace

TEST_F(FreeSessionX11, FinishedByCommandTheWovenNoteIsPastedWhereTheUserClicks) {
    // Voice activity when its model is here: the words become a piece of their own.
    if (const fs::path model = silero(); !model.empty()) vad_env.set("ZORVIK_VAD_MODEL", model.string());
    auto engine = start_engine();
    const Gathered g = gather(*engine);
    ASSERT_FALSE(HasFailure()) << ::testing::PrintToString(engine->seen);

    engine->send(R"({"type":"toggle"})");
    const std::string tip = engine->until(
        [](const std::string& l) { return event_type(l) == "tip" && event_text(l, "message").starts_with("Click"); },
        60s);
    EXPECT_EQ(event_text(tip, "message"), "Click where the note should go");
    const std::string note = engine->until_event("note", 10s);
    ASSERT_FALSE(note.empty()) << ::testing::PrintToString(engine->seen);
    EXPECT_EQ(event_text(note, "vad"), silero().empty() ? "FixedWindow" : "Vad") << note;
    const std::string narrative = check_note(g, note);
    ASSERT_FALSE(narrative.empty());

    expect_pasted_where_clicked(*engine, narrative);
}

TEST_F(FreeSessionX11, FinishedByADoubleTapTheWovenNoteIsPastedAtTheCaret) {
    // Without voice activity the whole recording is one chunk from the start, which comes
    // before every reference.
    vad_env.set("ZORVIK_VAD_MODEL", (home->path() / "no-vad.bin").string());
    auto engine = start_engine();
    const Gathered g = gather(*engine);
    ASSERT_FALSE(HasFailure()) << ::testing::PrintToString(engine->seen);
    activate_notes();

    const std::string note = finish_by_double_tap(*engine);
    ASSERT_FALSE(note.empty()) << ::testing::PrintToString(engine->seen);
    EXPECT_EQ(event_text(note, "vad"), "FixedWindow") << note;
    const std::string narrative = check_note(g, note);
    ASSERT_FALSE(narrative.empty());

    const std::string escaped = zorvik::test_support::window_escaped(narrative);
    EXPECT_EQ(notes->wait_text(escaped, 10s), escaped);
    bool pasted = false, asked = false;
    for (const auto& l : engine->seen) {
        pasted = pasted || is_log(l, "free: narrative pasted at the caret (and on the clipboard)");
        asked = asked || event_text(l, "message") == "Click where the note should go";
    }
    EXPECT_TRUE(pasted) << ::testing::PrintToString(engine->seen);
    EXPECT_FALSE(asked);
    EXPECT_EQ(clipboard_settles_on(narrative), narrative);

    engine->send(R"({"type":"shutdown"})");
    EXPECT_FALSE(engine->until_event("exiting", 5s).empty());
}

TEST_F(FreeSessionX11, FinishedByADoubleTapOnAButtonItAsksForAClickInstead) {
    auto engine = start_engine();
    const Gathered g = gather(*engine);
    ASSERT_FALSE(HasFailure()) << ::testing::PrintToString(engine->seen);
    source->send("focus button");
    ASSERT_EQ(source->wait_line("focused:"), "button");
    EXPECT_TRUE(zorvik::test_support::activate_window_named("Zorvik source"));

    const std::string note = finish_by_double_tap(*engine);
    ASSERT_FALSE(note.empty()) << ::testing::PrintToString(engine->seen);
    const std::string narrative = check_note(g, note);
    ASSERT_FALSE(narrative.empty());
    bool refused = false, asked = false;
    for (const auto& l : engine->seen) {
        refused = refused || is_log(l, "free: nothing focused to paste into — asking for a click instead");
        asked = asked || (event_type(l) == "tip" && event_text(l, "message") == "Click where the note should go");
    }
    EXPECT_TRUE(refused) << ::testing::PrintToString(engine->seen);
    EXPECT_TRUE(asked) << ::testing::PrintToString(engine->seen);

    expect_pasted_where_clicked(*engine, narrative);
}
