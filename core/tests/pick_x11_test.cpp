// A pick on the test display: the real hooks, the accessibility bus and the pointer and
// keyboard hold, against the GTK test window, driven with xdotool.
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <thread>

#include "pick/pick.h"
#include "zorvik/test_support/pick_form.h"
#include "zorvik/platform/accessibility.h"
#include "zorvik/test_support/test_window.h"
#include "zorvik/test_support/slow.h"

using namespace zorvik;
using namespace zorvik::pick;
using namespace std::chrono_literals;
using test_support::another_client_can_grab;
using test_support::Box;
using test_support::Form;
using test_support::move_pointer;
using test_support::place_form;

namespace {

bool saw_line(test_support::TestWindow& win, const std::string& want, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline)
        if (win.next_line(std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now())) == want)
            return true;
    return false;
}

void xdotool(const std::string& args) { (void)test_support::run_output("xdotool " + args + " >/dev/null 2>&1"); }

struct Desk {
    std::mutex mu;
    std::vector<events::PickHover> hovers;
    std::vector<std::string> log;
    PickDeps deps(std::shared_ptr<platform::InputGrabber> grabber) {
        PickDeps d;
        d.hooks = platform::system_input_hooks();
        d.grabber = std::move(grabber);
        d.automation = [] { return uia::uia_instance(); };
        d.emit = [this](const events::Event& e) {
            std::lock_guard lk(mu);
            if (const auto* h = std::get_if<events::PickHover>(&e)) hovers.push_back(*h);
        };
        d.logger = [this](std::string_view line) {
            std::lock_guard lk(mu);
            log.emplace_back(line);
        };
        return d;
    }
    std::size_t hovers_named(const std::string& name) {
        std::lock_guard lk(mu);
        std::size_t n = 0;
        for (const auto& h : hovers) n += h.name == name;
        return n;
    }
    bool wait_hover(const std::string& name, std::chrono::milliseconds bound) {
        return test_support::eventually([&] { return hovers_named(name) > 0; }, bound);
    }
};

}  // namespace

TEST(PickX11, HoversTwoWidgetsCapturesTheClickedOneAndGivesTheDesktopBack) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
    if (auto access = platform::open_accessibility(); !access) GTEST_SKIP() << access.error().display();
    if (!test_support::run_output("command -v xdotool")) GTEST_SKIP() << "no xdotool";
    test_support::TestWindow win("Pick form", "form");
    const Form placed = place_form(win, "Pick form");
    ASSERT_TRUE(placed.ready) << "the test window did not get the focus";
    const Box button = placed.button;
    const Box entry = placed.entry;
    ASSERT_GT(button.w, 0);
    ASSERT_GT(entry.w, 0);
    auto grabber = platform::open_input_grabber();
    ASSERT_TRUE(grabber) << grabber.error().display();
    xdotool("mousemove 0 0");

    // Capture with a click: one hover per widget, the click reaches no one but the pick.
    {
        Desk desk;
        auto [tx, rx] = make_channel<PickReply>();
        auto threads = start_engine_threads(desk.deps(*grabber), tx);
        ASSERT_TRUE(threads) << threads.error().display();
        EXPECT_TRUE(test_support::desktop_held());
        EXPECT_TRUE(test_support::hover_until(entry, [&] { return desk.wait_hover("Message", 200ms); }));
        EXPECT_TRUE(test_support::hover_until(button, [&] { return desk.wait_hover("Press me", 200ms); }));
        xdotool("click 1");
        auto reply = rx.recv_timeout(test_support::slow(5s)).second;
        ASSERT_TRUE(reply);
        const auto* picked = std::get_if<Picked>(&*reply);
        ASSERT_TRUE(picked) << "cancelled: " << std::get<Cancelled>(*reply).reason;
        EXPECT_EQ(picked->element.name, "Press me");
        EXPECT_EQ(picked->element.role, "button");
        EXPECT_EQ(picked->element.process, "zorvik-test-window");
        EXPECT_EQ(picked->element.x, button.x);
        (*threads).reset();
        EXPECT_TRUE(another_client_can_grab());
        EXPECT_EQ(desk.hovers_named("Message"), 1u);
        EXPECT_EQ(desk.hovers_named("Press me"), 1u);
        EXPECT_TRUE(desk.log.empty()) << ::testing::PrintToString(desk.log);
        EXPECT_FALSE(saw_line(win, "clicked", 500ms)) << "the click reached the window";
    }

    // Escape cancels and leaves the keyboard and pointer free again.
    {
        Desk desk;
        auto [tx, rx] = make_channel<PickReply>();
        auto threads = start_engine_threads(desk.deps(*grabber), tx);
        ASSERT_TRUE(threads) << threads.error().display();
        // Escape until the keyboard loop takes it.
        std::optional<PickReply> reply;
        test_support::act_until([&] { xdotool("key Escape"); },
                                [&] { return (reply = rx.recv_timeout(200ms).second).has_value(); });
        ASSERT_TRUE(reply);
        ASSERT_TRUE(std::holds_alternative<Cancelled>(*reply));
        EXPECT_EQ(std::get<Cancelled>(*reply).reason, "esc");
        (*threads).reset();
        EXPECT_TRUE(another_client_can_grab());
    }

    // Without the hold in the way, the same click does reach the window.
    move_pointer(button);
    xdotool("click 1");
    EXPECT_TRUE(saw_line(win, "clicked", 3s));
}
