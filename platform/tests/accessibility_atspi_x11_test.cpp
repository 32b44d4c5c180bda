// Controls of a real GTK window read through the accessibility bus of the test display.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "zorvik/test_support/test_window.h"
#include "zorvik/platform/accessibility.h"
#include "zorvik/platform/focus.h"

using namespace zorvik;
using namespace std::chrono_literals;
using platform::AccessibleElement;

namespace {

constexpr std::int32_t kButton = 50000;
constexpr std::int32_t kEdit = 50004;
constexpr std::int32_t kWindow = 50032;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The form window, focused, with its button's place.
struct Form {
    explicit Form(const std::string& title) : win(title, "form") {}
    bool start(const std::string& title) {
        if (!win.wait_ready()) return false;
        test_support::activate_window_named(title);
        std::istringstream in(win.wait_line("button:"));
        return static_cast<bool>(in >> button.x >> button.y >> button.w >> button.h);
    }
    bool focus(const std::string& which) { return win.send("focus " + which) && win.wait_line("focused:") == which; }
    test_support::TestWindow win;
    Rect button;
};

std::shared_ptr<platform::Accessibility> open_or_skip(std::string& why) {
    if (std::getenv("DISPLAY") == nullptr) {
        why = "no DISPLAY";
        return nullptr;
    }
    auto a = platform::open_accessibility();
    if (!a) {
        why = a.error().display();
        return nullptr;
    }
    return *a;
}

// The focused control once it is the one wanted (focus moves are asynchronous).
std::optional<AccessibleElement> focused_when(platform::Accessibility& a, std::int32_t type, bool secret) {
    std::optional<AccessibleElement> last;
    for (int i = 0; i < 50; ++i) {
        auto got = a.focused({});
        if (got && *got) {
            last = **got;
            if (last->control_type == type && last->secret == secret) return last;
        }
        std::this_thread::sleep_for(100ms);
    }
    return last;
}

TEST(AccessibilityAtspi, FocusedControlWithItsRoleTextAndSecrecy) {
    std::string why;
    auto a = open_or_skip(why);
    if (!a) GTEST_SKIP() << why;
    Form form("Atspi focus form");
    ASSERT_TRUE(form.start("Atspi focus form"));

    auto entry = focused_when(*a, kEdit, false);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Message");
    EXPECT_EQ(entry->control_type, kEdit);
    EXPECT_EQ(entry->role, "text");
    EXPECT_EQ(entry->pid, static_cast<std::uint32_t>(form.win.pid()));
    EXPECT_TRUE(entry->focused);
    EXPECT_FALSE(entry->secret);
    EXPECT_EQ(entry->text, std::optional<std::string>("hello there"));
    ASSERT_TRUE(entry->selection);
    EXPECT_TRUE(entry->caret.has_value());
    ASSERT_TRUE(entry->bounds);
    EXPECT_GT(entry->bounds->w, 0);

    platform::ReadLimits cut;
    cut.max_chars = 5;
    auto short_read = a->focused(cut);
    ASSERT_TRUE(short_read && *short_read);
    EXPECT_EQ((*short_read)->text, std::optional<std::string>("hello"));

    ASSERT_TRUE(form.focus("password"));
    auto secret = focused_when(*a, kEdit, true);
    ASSERT_TRUE(secret);
    EXPECT_TRUE(secret->secret);
    EXPECT_EQ(secret->name, "Password");
    EXPECT_EQ(secret->role, "password text");
    EXPECT_FALSE(secret->text);
    EXPECT_FALSE(secret->selection);
    EXPECT_FALSE(secret->caret);

    ASSERT_TRUE(form.focus("button"));
    auto button = focused_when(*a, kButton, false);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->name, "Press me");
}

TEST(AccessibilityAtspi, ElementAtTheButtonsCentreWithAncestorsAndAWalk) {
    std::string why;
    auto a = open_or_skip(why);
    if (!a) GTEST_SKIP() << why;
    Form form("Atspi point form");
    ASSERT_TRUE(form.start("Atspi point form"));
    const int cx = form.button.x + form.button.w / 2, cy = form.button.y + form.button.h / 2;

    auto got = a->at_point(cx, cy, {});
    ASSERT_TRUE(got) << got.error().display();
    ASSERT_TRUE(*got);
    const auto& el = (*got)->element;
    EXPECT_EQ(el.name, "Press me");
    EXPECT_EQ(el.control_type, kButton);
    ASSERT_TRUE(el.bounds);
    EXPECT_EQ(el.bounds->x, form.button.x);
    EXPECT_EQ(el.bounds->y, form.button.y);
    EXPECT_EQ(el.bounds->w, form.button.w);
    EXPECT_EQ(el.bounds->h, form.button.h);
    ASSERT_FALSE((*got)->ancestors.empty());
    const auto& top = (*got)->ancestors.back();
    EXPECT_EQ(top.control_type, kWindow);
    EXPECT_EQ(top.name, "Atspi point form");

    auto capped = a->at_point(cx, cy, {}, 1);
    ASSERT_TRUE(capped && *capped);
    EXPECT_EQ((*capped)->ancestors.size(), 1u);

    // The window's subtree holds the three controls, below it.
    auto walked = a->walk(top.ref, {});
    ASSERT_TRUE(walked) << walked.error().display();
    ASSERT_FALSE(walked->empty());
    EXPECT_EQ(walked->front().depth, 0u);
    EXPECT_EQ(walked->front().element.ref, top.ref);
    int edits = 0, buttons = 0;
    for (const auto& w : *walked) {
        if (w.element.control_type == kEdit) ++edits;
        if (w.element.control_type == kButton && w.element.name == "Press me") ++buttons;
    }
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(buttons, 1);
    platform::WalkLimits shallow;
    shallow.max_depth = 0;
    auto just_top = a->walk(top.ref, shallow);
    ASSERT_TRUE(just_top);
    EXPECT_EQ(just_top->size(), 1u);

    EXPECT_FALSE(a->walk({"no.such.bus", "/nowhere"}, {}));

    // Nothing of the window off its edges.
    auto outside = a->at_point(-4000, -4000, {});
    ASSERT_TRUE(outside);
    EXPECT_FALSE(*outside);
}

TEST(AccessibilityAtspi, FocusThroughTheDesktopFacility) {
    std::string why;
    auto a = open_or_skip(why);
    if (!a) GTEST_SKIP() << why;
    Form form("Atspi facility form");
    ASSERT_TRUE(form.start("Atspi facility form"));
    ASSERT_TRUE(focused_when(*a, kEdit, false));
    auto focus = platform::open_focus();
    ASSERT_TRUE(focus) << focus.error().display();
    EXPECT_TRUE((*focus)->element_access());
    const auto fe = (*focus)->focused_element();
    ASSERT_TRUE(fe);
    EXPECT_EQ(fe->name, std::optional<std::string>("Message"));
    EXPECT_EQ(fe->control_type, std::optional<std::int32_t>(kEdit));
    EXPECT_EQ(fe->pid, std::optional<std::uint32_t>(form.win.pid()));
    EXPECT_FALSE(fe->secret);
    EXPECT_EQ((*focus)->focused_value(), std::optional<std::string>("hello there"));

    const auto fg = (*focus)->foreground_window();
    ASSERT_TRUE(fg);
    auto pointed = (*focus)->element_at(form.button.x + 3, form.button.y + 3, 100);
    ASSERT_TRUE(pointed);
    EXPECT_EQ(pointed->name, std::optional<std::string>("Press me"));
    EXPECT_EQ(pointed->control_type, std::optional<std::int32_t>(kButton));
    EXPECT_EQ(pointed->root_window, std::optional<std::uint64_t>(fg->handle));
    EXPECT_EQ(pointed->right - pointed->left, form.button.w);

    ASSERT_TRUE(form.focus("password"));
    ASSERT_TRUE(focused_when(*a, kEdit, true));
    const auto secret = (*focus)->focused_element();
    ASSERT_TRUE(secret);
    EXPECT_TRUE(secret->secret);
    EXPECT_FALSE(secret->before_caret);  // a password field's text is never read
    EXPECT_FALSE((*focus)->focused_value());
    EXPECT_FALSE((*focus)->selection(100));
}

// A window of the same program that is hidden, or minimised, where it stood is not what is under
// the point: the element there is the one shown.
TEST(AccessibilityAtspi, AHiddenWindowOfTheSameProgramIsNotUnderThePoint) {
    std::string why;
    auto a = open_or_skip(why);
    if (!a) GTEST_SKIP() << why;
    Form form("Atspi covered form");
    ASSERT_TRUE(form.start("Atspi covered form"));
    auto focus = platform::open_focus();
    ASSERT_TRUE(focus) << focus.error().display();
    const auto at_button = [&] {
        auto p = (*focus)->element_at(form.button.x + 3, form.button.y + 3, 0);
        return p && p->name ? *p->name : std::string("(none)");
    };
    EXPECT_EQ(at_button(), "Press me");
    // Hidden by the program, minimised, and taken off the screen behind the toolkit's back (which
    // still calls it showing).
    for (const std::string hide : {"uncover", "iconify", "unmap"}) {
        SCOPED_TRACE(hide);
        ASSERT_TRUE(form.win.send("cover"));
        EXPECT_TRUE(test_support::eventually([&] { return at_button() == "Cover"; }, test_support::slow(5s), 100ms))
            << at_button();
        if (hide == "unmap")
            ASSERT_TRUE(test_support::on_window_named("^Cover$", "windowunmap --sync"));
        else
            ASSERT_TRUE(form.win.send(hide));
        EXPECT_TRUE(test_support::eventually([&] { return at_button() == "Press me"; }, test_support::slow(5s), 100ms))
            << at_button();
    }
}

// What the caret follows in a text area, as the keys moved it: a word, a space, a line start,
// the start of the text; with text selected, what the selection follows (a paste replaces it).
TEST(AccessibilityAtspi, TheCharacterBeforeTheCaret) {
    std::string why;
    auto a = open_or_skip(why);
    if (!a) GTEST_SKIP() << why;
    test_support::TestWindow win("Atspi caret area");
    ASSERT_TRUE(win.wait_ready());
    test_support::activate_window_named("Atspi caret area");
    auto focus = platform::open_focus();
    ASSERT_TRUE(focus) << focus.error().display();
    struct Step {
        const char* keys;  // xdotool arguments
        const char* text;  // the area's text afterwards, as the window prints it
        const char* before;
    };
    const Step steps[] = {
        {"type 'Important text'", "Important text", "t"},
        {"key space", "Important text ", " "},
        {"key Return", "Important text \\n", "\n"},
        {"key ctrl+Home", "Important text \\n", ""},
        {"key ctrl+Right shift+End", "Important text \\n", "t"},
        {"key ctrl+Home ctrl+shift+End", "Important text \\n", ""},
    };
    for (const Step& s : steps) {
        test_support::run_output(std::string("xdotool ") + s.keys);
        ASSERT_EQ(win.wait_text(s.text), s.text) << s.keys;
        std::optional<std::string> got;
        EXPECT_TRUE(test_support::eventually(
            [&] {
                const auto fe = (*focus)->focused_element();
                got = fe ? fe->before_caret : std::nullopt;
                return got == std::optional<std::string>(s.before);
            },
            5s))
            << s.keys << ": " << got.value_or("(unknown)");
    }
}

TEST(AccessibilityAtspi, AStoppedProgramCostsNoMoreThanTheBudget) {
    std::string why;
    auto a = open_or_skip(why);
    if (!a) GTEST_SKIP() << why;
    Form form("Atspi stopped form");
    ASSERT_TRUE(form.start("Atspi stopped form"));
    ASSERT_TRUE(focused_when(*a, kEdit, false));

    ASSERT_EQ(kill(form.win.pid(), SIGSTOP), 0);
    platform::ReadLimits limits;
    limits.budget = 400ms;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto got = a->focused(limits);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, 700ms) << "read " << i;
        EXPECT_FALSE(got) << "read " << i;
        if (!got) {
            EXPECT_NE(got.error().message().find("did not answer within 400 ms"), std::string::npos)
                << got.error().display();
        }
    }
    const auto start = std::chrono::steady_clock::now();
    auto pointed = a->at_point(form.button.x + 3, form.button.y + 3, limits);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 700ms);
    EXPECT_FALSE(pointed);

    ASSERT_EQ(kill(form.win.pid(), SIGCONT), 0);
    // Once it answers again, so do the reads.
    EXPECT_TRUE(focused_when(*a, kEdit, false));
}

}  // namespace
