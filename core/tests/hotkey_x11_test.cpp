// The listener over the real desktop keyboard, driven by xdotool.
#include "hotkey/listener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <thread>

#include "zorvik/test_support/busy_load.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/hook_ready.h"
#include "zorvik/test_support/slow.h"
#include "zorvik/test_support/test_window.h"

using namespace zorvik;
using namespace zorvik::hotkey;
using namespace std::chrono_literals;
using zorvik::test_support::run_output;
using E = HotkeyEvent;

namespace {

std::optional<HotkeyEvent> next(Receiver<HotkeyEvent>& rx) {
    return rx.recv_timeout(zorvik::test_support::slow(3s)).second;
}

void xdotool(const std::string& args) { ASSERT_TRUE(run_output("xdotool " + args)) << args; }

bool desktop_ready(std::string& why) {
    if (!std::getenv("DISPLAY"))
        why = "no DISPLAY";
    else if (const auto tool = zorvik::test_support::missing_tool({"xdotool"}); !tool.empty())
        why = tool + " is not installed";
    return why.empty();
}

// What the listener logged (its key lines need ZORVIK_HOTKEY_DEBUG), readable while it runs.
// The listener's thread outlives the test, so its logger shares the lines.
struct KeyLines : std::enable_shared_from_this<KeyLines> {
    std::mutex m;
    std::string text;
    Logger logger() {
        return [self = shared_from_this()](std::string_view line) {
            std::lock_guard lock(self->m);
            self->text.append(line).push_back('\n');
        };
    }
    bool holds(std::string_view part) {
        std::lock_guard lock(m);
        return text.find(part) != std::string::npos;
    }
    std::string all() {
        std::lock_guard lock(m);
        return text;
    }
};

// The mode keys as the engine hands them to the listener by default (one letter per mode).
const KeyTable kModeKeys = {
    {0x53, {ActionKind::ScreenGrab}}, {0x4E, {ActionKind::Note}},  {0x4D, {ActionKind::Meeting}},
    {0x56, {ActionKind::Video}},      {0x46, {ActionKind::Free}},  {0x44, {ActionKind::Dictionary}},
    {0x54, {ActionKind::Translate}},  {0x43, {ActionKind::Usage}},
};

}  // namespace

TEST(HotkeyListenerX11, HoldingCtrlSuperEngagesAndLettingGoReleases) {
    std::string why;
    if (!desktop_ready(why)) GTEST_SKIP() << why;
    const zorvik::test_support::EnvGuard debug("ZORVIK_HOTKEY_DEBUG", "1");
    auto keys = std::make_shared<KeyLines>();
    KeyLines& lines = *keys;
    auto [events, commands] =
        start_hotkey_listener(*parse_binding("Ctrl+Win").binding, std::nullopt, {}, build_action_key_table({}),
                              platform::system_input_hooks(), lines.logger())
            .value();
    ASSERT_TRUE(zorvik::test_support::press_probe_until([&] {
        return lines.holds(zorvik::test_support::kProbeKeyLine);
    })) << lines.all();
    ASSERT_EQ(std::system("xdotool keydown ctrl+super sleep 0.4 keyup ctrl+super"), 0);  // a hold, not a tap
    auto first = next(events);
    auto second = next(events);
    // The release's line is written after its event is sent.
    EXPECT_TRUE(zorvik::test_support::eventually([&] { return lines.holds("RELEASE"); }, 3s));
    const std::string err = lines.all();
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

// Every key a machine acts on stays out of the focused window: the toolbar's keys (E among them,
// which the window manager also binds with Super), and the mode keys with either chord held.
TEST(HotkeyListenerX11, KeysTheMachinesActOnNeverReachTheFocusedWindow) {
    std::string why;
    if (!desktop_ready(why)) GTEST_SKIP() << why;
    zorvik::test_support::TestWindow window("Zorvik keys");
    ASSERT_TRUE(window.wait_ready());
    ASSERT_TRUE(zorvik::test_support::activate_window_named("Zorvik keys"));
    xdotool("type --delay 20 'Important text here'");
    ASSERT_EQ(window.wait_text("Important text here"), "Important text here");

    const zorvik::test_support::EnvGuard debug("ZORVIK_HOTKEY_DEBUG", "1");
    auto keys = std::make_shared<KeyLines>();
    KeyLines& lines = *keys;
    auto [events, commands] =
        start_hotkey_listener(*parse_binding("Ctrl+Win").binding, *parse_binding("Ctrl+Shift").binding, kModeKeys,
                              build_action_key_table({}), platform::system_input_hooks(), lines.logger())
            .value();
    ASSERT_TRUE(zorvik::test_support::press_probe_until([&] {
        return lines.holds(zorvik::test_support::kProbeKeyLine);
    })) << lines.all();
    auto expect_events = [&](const std::vector<E>& want, const std::string& what) {
        for (const E& w : want) {
            const auto got = next(events);
            EXPECT_EQ(got, w) << what << ": wanted" << debug_word(w) << ", got"
                              << (got ? debug_word(*got) : " nothing");
        }
    };

    // Mode keys pressed with the dictation chord held, then with the palette chord held, each typed
    // in one go with its chord: the key is claimed with the chord's modifiers before the chord is read.
    for (const auto& [vk, id] : kModeKeys) {
        const std::string key(1, static_cast<char>(vk - 'A' + 'a'));
        xdotool("keydown ctrl+super key " + key + " keyup super+ctrl");
        expect_events({E{E::Engage{}}, E{E::Action{id}}, E{E::Release{}}}, "dictation chord + " + key);
        xdotool("keydown ctrl+shift sleep 0.4 key " + key + " keyup shift+ctrl");  // past the palette's grace
        expect_events({E{E::Palette{true, false}}, E{E::Palette{false, false}}, E{E::Action{id}}},
                      "palette chord + " + key);
    }

    // The toolbar's keys in a session, the toolbar opened by a tap of the chord.
    ASSERT_TRUE(listener_set_session(commands, true));
    for (const auto& [key, kind] : std::vector<std::pair<std::string, ActionKind>>{{"e", ActionKind::Element},
                                                                                   {"t", ActionKind::Selection},
                                                                                   {"s", ActionKind::ScreenGrab},
                                                                                   {"a", ActionKind::AnnotatedGrab}}) {
        xdotool("key ctrl+super");
        expect_events({E{E::Toolbar{true}}}, "toolbar tap before " + key);
        xdotool("key " + key);
        expect_events({E{E::Action{{kind}}}}, "toolbar key " + key);
        std::this_thread::sleep_for(500ms);  // past the double tap
    }
    // Opened by a click: the arming waits for the next key, and that key is the toolbar's.
    ASSERT_TRUE(listener_arm_toolbar(commands));
    xdotool("key e");
    expect_events({E{E::Action{{ActionKind::Element}}}}, "toolbar key e after a click");
    ASSERT_TRUE(listener_set_session(commands, false));

    // A key no machine wants still types, after everything above has been handled.
    xdotool("key period");
    EXPECT_EQ(window.wait_text("Important text here."), "Important text here.");
}

// Taps are judged by the X server's times: a listener held up by a busy machine (here a key line
// that takes 250 ms to write, beside one busy process per core) still sees the double tap.
TEST(HotkeyListenerX11, ADoubleTapCountsWhileTheReaderIsHeldUp) {
    std::string why;
    if (!desktop_ready(why)) GTEST_SKIP() << why;
    const zorvik::test_support::EnvGuard debug("ZORVIK_HOTKEY_DEBUG", "1");
    std::atomic<int> key_lines{0};
    std::atomic<bool> probed{false};
    Logger stalled = [&](std::string_view line) {
        if (line.find("hotkey: vk=") == std::string_view::npos) return;
        if (line.find("vk=0xA3 ") != std::string_view::npos) {  // the probe key, down or up
            probed = true;
            return;
        }
        ++key_lines;
        std::this_thread::sleep_for(250ms);  // the stall itself
    };
    auto [events, commands] = start_hotkey_listener(*parse_binding("Ctrl+Win").binding, std::nullopt, {},
                                                    build_action_key_table({}), platform::system_input_hooks(), stalled)
                                  .value();
    ASSERT_TRUE(zorvik::test_support::press_probe_until([&] { return probed.load(); }));
    zorvik::test_support::BusyLoad load;
    xdotool("key --delay 60 ctrl+super ctrl+super");
    EXPECT_EQ(next(events), E{E::Engage{}});
    EXPECT_EQ(next(events), E{E::Release{}});
    EXPECT_EQ(next(events), E{E::HandsFree{}});
    // The reader really was late: the second press was read long after the double-tap window.
    EXPECT_TRUE(zorvik::test_support::eventually([&] { return key_lines.load() >= 8; }, 10s));
}
