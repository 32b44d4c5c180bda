// The listener over the real desktop keyboard, driven by xdotool.
#include "hotkey/listener.h"

#include <gtest/gtest.h>
#include "zorvik/test_support/env.h"

#include <cstdlib>
#include <thread>

using namespace zorvik;
using namespace zorvik::hotkey;

namespace {

std::optional<HotkeyEvent> next(Receiver<HotkeyEvent>& rx) { return rx.recv_timeout(std::chrono::seconds(3)).second; }

}  // namespace

TEST(HotkeyListenerX11, HoldingCtrlSuperEngagesAndLettingGoReleases) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
    const zorvik::test_support::EnvGuard debug("ZORVIK_HOTKEY_DEBUG", "1");
    ::testing::internal::CaptureStderr();
    auto [events, commands] =
        start_hotkey_listener(*parse_binding("Ctrl+Win").binding, std::nullopt, {}, build_action_key_table({}),
                              platform::system_input_hooks(), stderr_logger())
            .value();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the hook is in place
    ASSERT_EQ(std::system("xdotool keydown ctrl+super"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(std::system("xdotool keyup ctrl+super"), 0);
    auto first = next(events);
    auto second = next(events);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, HotkeyEvent{HotkeyEvent::Engage{}});
    EXPECT_EQ(second, HotkeyEvent{HotkeyEvent::Release{}});
    EXPECT_NE(err.find("  hotkey: vk=0xA2 down -> Pass\n"), std::string::npos) << err;
    EXPECT_NE(err.find("  hotkey: vk=0x5B down -> Pass ENGAGE +neutralizer\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" up   -> Pass RELEASE\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("hotkey listener failed"), std::string::npos) << err;
    // The neutralizer's own keys never came back as key lines.
    EXPECT_EQ(err.find("vk=0x07"), std::string::npos) << err;
    EXPECT_EQ(err.find("vk=0x??"), std::string::npos) << err;
}
