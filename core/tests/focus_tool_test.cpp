// The focus-watching diagnostic tool against a scripted focus.
#include "engine/focus_tool.h"

#include <gtest/gtest.h>
#include "zorvik/test_support/env.h"

#include <cstdlib>
#include <sstream>
#include <thread>

#include "fake_focus.h"

using namespace zorvik;
using namespace zorvik::engine;
using namespace std::chrono_literals;

namespace {

TEST(FocusTool, DurationIsWholeSecondsOrTen) {
    const std::vector<std::pair<std::vector<std::string>, std::uint64_t>> cases{
        {{"zorvik-core", "--focus"}, 10},         {{"zorvik-core", "--focus", "3"}, 3},
        {{"zorvik-core", "--focus", "+4"}, 4},    {{"zorvik-core", "--focus", "2.5"}, 10},
        {{"zorvik-core", "--focus", "soon"}, 10}, {{"zorvik-core", "--focus", "-1"}, 10},
        {{"zorvik-core", "--focus", ""}, 10},     {{"zorvik-core", "--focus", "99999999999999999999"}, 10},
    };
    for (const auto& [args, want] : cases) EXPECT_EQ(focus_tool_seconds(args), want) << ::testing::PrintToString(args);
}

TEST(FocusTool, PrintsOnlyChanges) {
    platform::fake::FakeFocus f;
    f.foreground = platform::ForegroundWindow{7, "Notes", 0};
    f.element = platform::FocusedElement{std::string("Message"), 50004, std::nullopt};
    f.value = "hello";
    int pauses = 0;
    std::ostringstream out;
    poll_focus(f, 1, out, [&](std::chrono::milliseconds d) {
        EXPECT_EQ(d, 1000ms);
        if (++pauses == 2) {
            f.foreground.reset();
            f.element = platform::FocusedElement{std::string("Send"), 50000, std::nullopt};
            f.value.reset();
        }
        std::this_thread::sleep_for(20ms);
    });
    EXPECT_GT(pauses, 3);
    // Drop the timings, which vary.
    std::istringstream lines(out.str());
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);) {
        if (l.starts_with("[")) l = l.substr(l.find("µs] ") + 5);
        got.push_back(l);
    }
    EXPECT_EQ(got,
              (std::vector<std::string>{"polling focus for 1s — switch windows to see it change", "",
                                        "Message <Edit> \"hello\"", "            window: Notes", "Send <Button>"}));
    EXPECT_NE(out.str().find(" µs] Message"), std::string::npos) << out.str();
}

TEST(FocusTool, WithoutADesktopItFailsWithTheReason) {
    std::ostringstream out, err;
    const int status = [&] {
        const zorvik::test_support::EnvGuard no_display("DISPLAY", std::nullopt);
        return run_focus_tool({"zorvik-core", "--focus", "1"}, out, err);
    }();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(),
              "Error: failed to create UIAutomation instance\n\nCaused by:\n    focus context is not available — no X "
              "display (DISPLAY is unset)\n");
}

}  // namespace
