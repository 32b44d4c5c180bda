// The built engine translating a real selection: a GTK window on the test display holds the
// selection, a chat server stand-in on 127.0.0.1 answers, and `insert_text` pastes into the
// same window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "transform/transform.h"
#include "uia/insert.h"
#include "zorvik/platform/clipboard.h"
#include "zorvik/platform/input.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/stand_in.h"
#include "zorvik/test_support/test_window.h"

using namespace std::chrono_literals;
using zorvik::test_support::Engine;
using zorvik::test_support::EnvGuard;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;
using zorvik::test_support::run_output;
using zorvik::test_support::StandIn;
using zorvik::test_support::TempHome;
using zorvik::test_support::TestWindow;

namespace {

std::string js(std::string_view s) {
    std::string out;
    zorvik::json_append_string(out, s);
    return out;
}

struct Desktop {
    TempHome home{"transform-x11"};
    EnvGuard models{"ZORVIK_MODELS_DIR", (home.path() / "models").string()};
    EnvGuard no_model{"ZORVIK_MODEL", (home.path() / "no-model.bin").string()};
    EnvGuard config{"ZORVIK_CONFIG", std::nullopt};
    EnvGuard history{"ZORVIK_HISTORY", std::nullopt};
    EnvGuard dictionary{"ZORVIK_DICTIONARY", std::nullopt};
    EnvGuard endpoint{"ZORVIK_CLEANUP_ENDPOINT", std::nullopt};
    EnvGuard sounds{"ZORVIK_SOUNDS", "off"};
    EnvGuard language{"ZORVIK_TRANSLATE_LANGUAGE", "German"};
    EnvGuard timeout{"ZORVIK_CLEANUP_TIMEOUT_MS", "1500"};
    EnvGuard model_url;
    EnvGuard model_name{"ZORVIK_LOCAL_MODEL_NAME", "m"};
    explicit Desktop(const std::string& chat_base) : model_url("ZORVIK_LOCAL_MODEL_URL", chat_base + "/v1") {}
};

// The last event of one of these types after `cmd`.
std::string answer(Engine& engine, const std::string& cmd) {
    engine.send(cmd);
    return engine.until(
        [](const std::string& l) {
            const std::string t = event_type(l);
            return t == "translation" || t == "error";
        },
        20s);
}

}  // namespace

TEST(TransformX11, TranslateReadsTheWindowsSelectionAndLeavesItAlone) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY: the test display is not running";
    if (!run_output("command -v xdotool >/dev/null && echo ok")) GTEST_SKIP() << "xdotool is not installed";

    StandIn* self = nullptr;
    StandIn chat([&](const httplib::Request& req, httplib::Response& res) {
        if (req.body.find("stall here") != std::string::npos) self->stall(10s);
        if (req.body.find("garbage here") != std::string::npos) return res.set_content("<html>", "text/html");
        zorvik::test_support::reply(res, 200, R"({"choices":[{"message":{"content":" Guten Morgen \n"}}]})");
    });
    self = &chat;
    Desktop desk(chat.base());

    TestWindow window("Zorvik translate");
    ASSERT_TRUE(window.wait_ready());
    EXPECT_TRUE(zorvik::test_support::activate_window_named("Zorvik translate"));
    Engine engine({ZORVIK_CORE_EXE, "--ipc"});
    ASSERT_FALSE(engine.until_event("ready", 20s).empty());

    ASSERT_TRUE(window.send("select 1 Good morning"));
    ASSERT_EQ(window.wait_line("selected"), "");
    const std::string done = answer(engine, R"({"type":"translate"})");
    ASSERT_EQ(event_type(done), "translation") << done;
    EXPECT_EQ(event_text(done, "original"), "Good morning");
    EXPECT_EQ(event_text(done, "text"), "Guten Morgen");
    EXPECT_EQ(event_text(done, "language"), "German");
    auto seen = chat.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/v1/chat/completions");
    const std::string& body = seen[0].body;
    const std::string head = R"({"messages":[{"content":)" + js(zorvik::transform::kTranslateSystemPrompt) +
                             R"(,"role":"system"},{"content":"Target language: German\n\n)";
    const std::string tail = R"(\n\nText:\nGood morning","role":"user"}],"model":"m","stream":false,"temperature":0})";
    EXPECT_TRUE(body.starts_with(head)) << body;
    EXPECT_TRUE(body.ends_with(tail)) << body;

    // 6000 selected characters go; 6001 are refused before any request.
    ASSERT_TRUE(window.send("select 6000 a"));
    ASSERT_EQ(window.wait_line("selected"), "");
    EXPECT_EQ(event_type(answer(engine, R"({"type":"translate"})")), "translation");
    ASSERT_TRUE(window.send("select 6001 a"));
    ASSERT_EQ(window.wait_line("selected"), "");
    EXPECT_EQ(event_text(answer(engine, R"({"type":"translate"})"), "message"),
              "translate: the selection is over 6000 characters \u2014 select less");
    EXPECT_EQ(chat.requests().size(), 2u);

    // A server that stalls or answers garbage: the error, and the selection as it was.
    const std::pair<std::string, std::string> failing[] = {
        {"stall here", "translate: could not reach the local model at " + chat.base() + "/v1/chat/completions"},
        {"garbage here", "translate: " + chat.base() + "/v1/chat/completions did not answer with JSON"},
    };
    for (const auto& [selected, want] : failing) {
        ASSERT_TRUE(window.send("select 1 " + selected));
        ASSERT_EQ(window.wait_line("selected"), "");
        const std::string failed = answer(engine, R"({"type":"translate"})");
        ASSERT_EQ(event_type(failed), "error") << failed;
        EXPECT_TRUE(event_text(failed, "message").starts_with(want)) << failed;
        ASSERT_TRUE(window.send("selection"));
        EXPECT_EQ(window.wait_line("selection:"), selected);
    }
}

TEST(TransformX11, InsertTextPastesIntoTheFocusedWindowUpToTheLimit) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY: the test display is not running";
    if (!run_output("command -v xdotool >/dev/null && echo ok")) GTEST_SKIP() << "xdotool is not installed";
    StandIn chat([](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    Desktop desk(chat.base());

    TestWindow window("Zorvik insert");
    ASSERT_TRUE(window.wait_ready());
    EXPECT_TRUE(zorvik::test_support::activate_window_named("Zorvik insert"));
    Engine engine({ZORVIK_CORE_EXE, "--ipc"});
    ASSERT_FALSE(engine.until_event("ready", 20s).empty());

    engine.send(R"({"type":"insert_text","text":"  pasted words \n"})");
    EXPECT_EQ(window.wait_text("pasted words", 10s), "pasted words");

    engine.send(R"({"type":"insert_text","text":")" + std::string(6001, 'b') + R"("})");
    const std::string refused = engine.until_event("error", 10s);
    EXPECT_EQ(event_text(refused, "message"), "insert: 6001 characters is more than the 6000 this will paste");
    engine.send(R"({"type":"ping"})");
    ASSERT_FALSE(engine.until_event("pong", 10s).empty());
    ASSERT_TRUE(window.send("selection"));  // the window answers after any text change it saw
    window.wait_line("selection:");
    EXPECT_EQ(window.wait_text("pasted words", 1s), "pasted words");
}

// The copy through the clipboard, as the engine falls back to it: Ctrl+C into the window,
// the copied text read, and what the user had copied (a text, or an image) back on the
// clipboard either way.
TEST(TransformX11, CopiedSelectionLeavesTheUsersClipboardAsItWas) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY: the test display is not running";
    for (const char* tool : {"xdotool", "xclip"})
        if (!run_output(std::string("command -v ") + tool + " >/dev/null && echo ok"))
            GTEST_SKIP() << tool << " is not installed";
    TestWindow window("Zorvik copy");
    ASSERT_TRUE(window.wait_ready());
    EXPECT_TRUE(zorvik::test_support::activate_window_named("Zorvik copy"));

    auto clip = zorvik::platform::open_clipboard();
    auto input = zorvik::platform::open_input();
    ASSERT_TRUE(clip) << clip.error().display();
    ASSERT_TRUE(input) << input.error().display();
    zorvik::uia::Inserter ins(*clip, *input);
    const std::string png = std::string(ZORVIK_SOURCE_DIR) + "/fuzz/seeds/png_fuzz/rgba_2x2.png";
    const auto png_bytes = run_output("cat " + png);
    ASSERT_TRUE(png_bytes && !png_bytes->empty());
    // What the user had copied, and how a third program reads it back.
    struct Before {
        std::string form;
        std::string bytes;
        std::function<void()> copy;
    };
    const Before befores[] = {
        {"UTF8_STRING", "what the user copied",
         [] {
             ASSERT_TRUE(
                 run_output("printf %s 'what the user copied' | xclip -selection clipboard -i >/dev/null 2>&1"));
         }},
        {"image/png", *png_bytes,
         [&] {
             ASSERT_TRUE(window.send("copy image/png=" + png));
             ASSERT_TRUE(window.wait_line("copied", 5s).empty());
         }},
    };
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"select 1 copy me", "copy me"}, {"select 0 x", std::nullopt},  // nothing selected: the copy gives nothing
    };
    for (const auto& before : befores) {
        for (const auto& [line, want] : cases) {
            SCOPED_TRACE(before.form + ", " + line);
            before.copy();
            EXPECT_TRUE(run_output("timeout 5 xclip -selection clipboard -t " + before.form + " -o") == before.bytes);
            ASSERT_TRUE(window.send(line));
            ASSERT_EQ(window.wait_line("selected"), "");
            const auto copied = ins.copy_selection();
            ASSERT_TRUE(copied) << copied.error().display();
            EXPECT_EQ(*copied, want);
            EXPECT_TRUE(run_output("timeout 5 xclip -selection clipboard -t " + before.form + " -o") == before.bytes);
        }
    }
}
