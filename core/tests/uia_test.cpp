// Focus context and element reads over fake desktop facts, typing as Unicode key events,
// and both against a real window on the test display.
#include "uia/uia.h"

#include <gtest/gtest.h>

#include "zorvik/test_support/env.h"
#include <unistd.h>

#include "fake_focus.h"
#include "fake_input.h"

using namespace zorvik;
using platform::KeyEvent;
using platform::fake::FakeFocus;
using platform::fake::FakeInput;

namespace {

const std::uint32_t kSelf = static_cast<std::uint32_t>(getpid());
const std::string kSelfName = "core_uia_test";

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(ClipChars, TrimsAndCutsByCharacters) {
    struct Case {
        std::string in;
        std::size_t n;
        std::string want;
    };
    const std::vector<Case> cases{
        {repeat("a", 200), 120, repeat("a", 120) + "…"},
        {repeat("a", 120), 120, repeat("a", 120)},
        {repeat("é", 121), 120, repeat("é", 120) + "…"},
        {"  \t padded\u00a0 \n", 60, "padded"},
        {"\u3000 ", 60, ""},
        {repeat("😀", 61), 60, repeat("😀", 60) + "…"},
    };
    for (const auto& c : cases) EXPECT_EQ(uia::clip_chars(c.in, c.n), c.want) << c.in;
}

TEST(ControlTypeName, NamesKnownIdsAndNumbersTheRest) {
    const std::vector<std::pair<std::optional<std::int32_t>, std::string>> cases{
        {50000, "Button"},           {50004, "Edit"},     {50013, "RadioButton"},
        {50030, "Document"},         {50032, "Window"},   {50036, "Table"},
        {50006, "ControlType50006"}, {1, "ControlType1"}, {std::nullopt, ""},
    };
    for (const auto& [id, name] : cases) EXPECT_EQ(uia::control_type_name(id), name);
}

TEST(FocusContextRead, PrefersTheElementsProcessAndFallsBackToTheWindows) {
    FakeFocus f;
    f.foreground = platform::ForegroundWindow{7, "  " + repeat("t", 200) + " ", kSelf};
    f.element = platform::FocusedElement{"  Search box  ", 50004, 0x7ffffff0u};  // a process we cannot name
    auto ctx = uia::focus_context(f);
    EXPECT_EQ(ctx.window_title, repeat("t", 120) + "…");
    EXPECT_EQ(ctx.role, "Edit");
    EXPECT_EQ(ctx.name, "Search box");
    EXPECT_EQ(ctx.process, kSelfName);

    f.element->pid = kSelf;
    f.foreground->pid = 0x7ffffff0u;
    EXPECT_EQ(uia::focus_context(f).process, kSelfName);

    // Neither can be named.
    f.element->pid = 0x7ffffff0u;
    EXPECT_EQ(uia::focus_context(f).process, "");
}

TEST(FocusContextRead, MissingPiecesLeaveTheirFieldsEmpty) {
    FakeFocus f;
    EXPECT_EQ(uia::focus_context(f), uia::FocusContext{});

    // No foreground window: the process comes from the element alone.
    f.element = platform::FocusedElement{std::string(repeat("n", 61)), 50006, kSelf};
    EXPECT_EQ(uia::focus_context(f), (uia::FocusContext{kSelfName, "", "ControlType50006", repeat("n", 60) + "…"}));

    f.element = platform::FocusedElement{};
    f.foreground = platform::ForegroundWindow{7, "", kSelf};
    EXPECT_EQ(uia::focus_context(f), (uia::FocusContext{kSelfName, "", "", ""}));
}

TEST(SelectionText, JoinsRangesAndRefusesBlankOnes) {
    struct Case {
        std::optional<std::vector<std::string>> ranges;
        std::optional<std::string> want;
    };
    const std::vector<Case> cases{
        {std::vector<std::string>{"first", "second"}, "first\nsecond"},
        {std::vector<std::string>{"", " kept untrimmed ", ""}, " kept untrimmed "},
        {std::vector<std::string>{"   ", "\t"}, std::nullopt},
        {std::vector<std::string>{}, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        FakeFocus f;
        f.ranges = c.ranges;
        EXPECT_EQ(uia::selection_text_uia(f, 100), c.want);
    }
    FakeFocus f;
    f.ranges = std::vector<std::string>{"abcdef"};
    EXPECT_EQ(uia::selection_text_uia(f, 3), "abc");
    uia::selection_text_uia(f, std::size_t{1} << 40);
    EXPECT_EQ(f.last_max_len, 2147483647u);
}

TEST(ElementAtPoint, ReportsTheElementAndItsDetails) {
    FakeFocus f;
    platform::PointedElement el;
    el.name = "  Save  ";
    el.control_type = 50000;
    el.pid = kSelf;
    el.root_window = 42;
    el.left = 10, el.top = 20, el.right = 110, el.bottom = 45;
    f.pointed = el;

    auto plain = uia::element_at_point(f, 0, 0, false, 100);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, "Save");
    EXPECT_EQ(plain->role, "button");
    EXPECT_EQ(plain->process, "");
    EXPECT_EQ(plain->text, "");
    EXPECT_EQ(plain->window, std::optional<std::uint64_t>(42));
    EXPECT_EQ(f.last_max_len, 0u);  // no text asked for while hovering
    EXPECT_EQ(std::tuple(plain->x, plain->y, plain->w, plain->h), std::tuple(10, 20, 100, 25));

    // The text: the document's when it has any, else the value, each cut to max before
    // trimming; else the name.
    struct Case {
        std::optional<std::string> doc, value;
        std::string want;
    };
    const std::vector<Case> cases{
        {"  whole document \n", "value", "whole docu"},
        {"   ", "  a long value here", "a long val"},
        {std::nullopt, " \t", "Save"},
        {std::nullopt, std::nullopt, "Save"},
    };
    for (const auto& c : cases) {
        f.pointed->document_text = c.doc;
        f.pointed->value = c.value;
        auto d = uia::element_at_point(f, 0, 0, true, 12);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->text, c.want);
        EXPECT_EQ(d->process, kSelfName);
    }
}

TEST(ElementAtPoint, NothingForAnEmptyRectangleOrNoElement) {
    FakeFocus f;
    EXPECT_FALSE(uia::element_at_point(f, 0, 0, false, 10));
    platform::PointedElement el;
    el.control_type = 50006;
    el.left = 5, el.right = 5, el.top = 0, el.bottom = 10;
    f.pointed = el;
    EXPECT_FALSE(uia::element_at_point(f, 0, 0, false, 10));
    f.pointed->right = 6;
    auto e = uia::element_at_point(f, 0, 0, false, 10);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->role, "controltype50006");
    EXPECT_EQ(e->name, "");
}

std::vector<std::size_t> send_sizes(const FakeInput& in) {
    std::vector<std::size_t> out;
    for (const auto& s : in.sends()) out.push_back(s.size());
    return out;
}

TEST(TypeText, SendsUnitsInBatches) {
    struct Case {
        std::string text;
        std::size_t per;
        std::vector<std::size_t> sizes;
    };
    const std::vector<Case> cases{
        {repeat("x", 20), 8, {16, 16, 8}},
        {"abc", 0, {2, 2, 2}},
        {"", 8, {}},
        {"😀", 1, {2, 2}},  // a surrogate pair may straddle two sends
        {"a😀b", 8, {8}},
    };
    for (const auto& c : cases) {
        FakeInput in;
        ASSERT_TRUE(uia::type_text(in, c.text, c.per, 0));
        EXPECT_EQ(send_sizes(in), c.sizes) << c.text;
    }

    FakeInput in;
    ASSERT_TRUE(uia::type_text_default(in, "é😀"));
    const auto u = [](std::uint16_t c, bool up) { return KeyEvent{KeyEvent::Kind::Unicode, c, up}; };
    EXPECT_EQ(in.delivered(), (std::vector<KeyEvent>{u(0xE9, false), u(0xE9, true), u(0xD83D, false), u(0xD83D, true),
                                                     u(0xDE00, false), u(0xDE00, true)}));
}

TEST(TypeText, StopsAtAShortDelivery) {
    FakeInput in;
    in.refuse_from = 21;  // inside the second batch of 16
    auto res = uia::type_text(in, repeat("x", 20), 8, 0);
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().display(), "SendInput delivered 5 of 16 events — input may be blocked by an elevated window");
    EXPECT_EQ(in.sends().size(), 2u);
}

TEST(UiaInstance, WithoutADisplayReportsWhy) {
    auto uia = [] {
        zorvik::test_support::EnvGuard display("DISPLAY", std::nullopt);
        return uia::uia_instance();
    }();
    ASSERT_FALSE(uia);
    EXPECT_EQ(
        uia.error().display(),
        "failed to create UIAutomation instance: focus context is not available — no X display (DISPLAY is unset)");
}

}  // namespace
