// Focus context and typing against a real window on the test display.
#include "uia/uia.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "zorvik/test_support/test_window.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/env.h"
#include "zorvik/platform/accessibility.h"

using namespace zorvik;

namespace {

TEST(FocusX11, ReadsTheTestWindowsTitleAndProcess) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
    test_support::TestWindow win("Dictating into — the test window ✓");
    ASSERT_TRUE(win.wait_ready()) << "the test window did not get the focus";
    auto uia = uia::uia_instance();
    ASSERT_TRUE(uia) << uia.error().display();
    const auto ctx = uia::focus_context(**uia);
    EXPECT_EQ(ctx.window_title, "Dictating into — the test window ✓");
    EXPECT_EQ(ctx.process, "zorvik-test-window");
}

// The focused control and the element under a point, read through the accessibility bus.
TEST(FocusX11, NamesTheFocusedControlItsRoleAndText) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
    if (auto access = platform::open_accessibility(); !access) GTEST_SKIP() << access.error().display();
    test_support::TestWindow win("Focus context form", "form");
    ASSERT_TRUE(win.wait_ready()) << "the test window did not get the focus";
    EXPECT_TRUE(test_support::activate_window_named("Focus context form"));
    std::istringstream place(win.wait_line("button:"));
    int bx = 0, by = 0, bw = 0, bh = 0;
    ASSERT_TRUE(place >> bx >> by >> bw >> bh);
    auto uia = uia::uia_instance();
    ASSERT_TRUE(uia) << uia.error().display();

    uia::FocusContext ctx;
    for (int i = 0; i < 50 && ctx.role != "Edit"; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(100)))
        ctx = uia::focus_context(**uia);
    EXPECT_EQ(ctx.window_title, "Focus context form");
    EXPECT_EQ(ctx.process, "zorvik-test-window");
    EXPECT_EQ(ctx.role, "Edit");
    EXPECT_EQ(ctx.name, "Message");
    EXPECT_EQ(uia::focused_value(**uia), std::optional<std::string>("hello there"));

    const auto el = uia::element_at_point(**uia, bx + bw / 2, by + bh / 2, true, 20000);
    ASSERT_TRUE(el);
    EXPECT_EQ(el->name, "Press me");
    EXPECT_EQ(el->role, "button");
    EXPECT_EQ(el->process, "zorvik-test-window");
    EXPECT_EQ(el->text, "Press me");
    EXPECT_EQ(el->x, bx);
    EXPECT_EQ(el->w, bw);
    EXPECT_TRUE(el->window.has_value());
}

// Without an accessibility bus the engine says so once and runs with the window-level context.
TEST(FocusX11, WithoutTheAccessibilityBusTheEngineSaysSoAndRuns) {
    using namespace std::chrono_literals;
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
    test_support::TempDir dir("no-bus");
    const std::string home = dir.path().string();
    test_support::EnvScope env{{"HOME", home},
                               {"ZORVIK_MODEL", std::nullopt},
                               {"ZORVIK_CONFIG", std::nullopt},
                               {"ZORVIK_HISTORY", std::nullopt},
                               {"ZORVIK_MODELS_DIR", home + "/models"}};
    test_support::Engine engine({ZORVIK_CORE_EXE, "--ipc"}, {{"AT_SPI_BUS_ADDRESS", "unix:path=" + home + "/no-bus"}});
    const std::string ready = engine.until_event("ready", 10s);
    EXPECT_EQ(zorvik::test_support::event_flag(ready, "uia"), true) << ready;
    bool said = false;
    for (const auto& l : engine.seen)
        if (const std::string m = test_support::event_text(l, "message");
            test_support::event_type(l) == "log" &&
            m.starts_with("uia: the accessibility bus is not available — could not connect to it") &&
            m.find("the focused control's name and role stay unknown") != std::string::npos)
            said = true;
    EXPECT_TRUE(said) << ::testing::PrintToString(engine.seen);
    engine.send(R"({"type":"ping"})");
    EXPECT_FALSE(engine.until_event("pong", 5s).empty());
    engine.send(R"({"type":"shutdown"})");
    EXPECT_FALSE(engine.until_event("exiting", 5s).empty());
    engine.wait_exit(3s);
}

// The focus tool run as a user would, against the form window.
TEST(FocusX11, FocusToolPrintsTheFocusedControl) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
    if (auto access = platform::open_accessibility(); !access) GTEST_SKIP() << access.error().display();
    test_support::TestWindow win("Focus tool form", "form");
    ASSERT_TRUE(win.wait_ready()) << "the test window did not get the focus";
    EXPECT_TRUE(test_support::activate_window_named("Focus tool form"));
    const auto out = test_support::run_output(std::string(ZORVIK_CORE_EXE) + " --focus 2");
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->starts_with("polling focus for 2s — switch windows to see it change\n\n")) << *out;
    EXPECT_NE(out->find(" µs] Message <Edit> \"hello there\"\n            window: Focus tool form\n"),
              std::string::npos)
        << *out;
}

TEST(TypeTextX11, TypesIntoTheFocusedWindow) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
    test_support::TestWindow win("Typing target");
    ASSERT_TRUE(win.wait_ready()) << "the test window did not get the focus";
    auto input = platform::open_input();
    ASSERT_TRUE(input) << input.error().display();
    const std::string text = "Hello, wörld — ✓ 😀 {x}\tend";
    ASSERT_TRUE(uia::type_text_default(**input, text));
    EXPECT_EQ(win.wait_text(text), text);
}

}  // namespace
