// The insertion diagnostics against a scripted text field: what they print, when they pass,
// and how they stop.
#include "engine/insert_tools.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fake_focus.h"
#include "zorvik/common/text.h"

using namespace zorvik;
using namespace zorvik::engine;
using namespace std::chrono_literals;
using platform::KeyEvent;

namespace {

// A text field that takes key events and shows its text `lag` after the last change, on a
// clock that only the tools' pauses move.
class Field final : public platform::Input {
public:
    explicit Field(platform::fake::FakeFocus& focus) : focus_(focus) {
        focus_.element = platform::FocusedElement{std::string("Body"), 50004, std::nullopt};
        focus_.value = "";
    }

    platform::Delivery send(std::span<const KeyEvent> events) override {
        if (max_events && events.size() > *max_events) return {0, "too many events at once"};
        for (const KeyEvent& e : events) {
            if (e.kind == KeyEvent::Kind::Unicode) {
                if (!e.up) append_utf8(content_, e.code);
            } else if (e.code == platform::vk_lcontrol) {
                ctrl_ = !e.up;
            } else if (e.code == 0x41 && !e.up && ctrl_) {
                all_selected_ = true;
            } else if (e.code == 0x2E && !e.up && all_selected_ && !stuck) {
                content_.clear();
            }
            if (e.kind == KeyEvent::Kind::Unicode || e.code == 0x2E) {
                changed_at_ = now_;
                all_selected_ = false;
            }
        }
        return {events.size(), ""};
    }

    void paste(std::string_view text) {
        content_ += text;
        changed_at_ = now_;
    }

    Pause pause() {
        return [this](std::chrono::milliseconds d) {
            now_ += d;
            if (now_ - changed_at_ >= lag) focus_.value = content_;
        };
    }

    std::chrono::milliseconds lag{0};
    std::optional<std::size_t> max_events;
    bool stuck = false;

private:
    platform::fake::FakeFocus& focus_;
    std::string content_;
    bool ctrl_ = false, all_selected_ = false;
    std::chrono::milliseconds now_{0}, changed_at_{0};
};

}  // namespace

TEST(InsertTools, ClearingIsSelectAllThenDeleteAndStopsAtTheFirstRefusal) {
    platform::fake::FakeFocus focus;
    Field field(focus);
    std::vector<std::chrono::milliseconds> pauses;
    ASSERT_TRUE(clear_field(field, [&](std::chrono::milliseconds d) { pauses.push_back(d); }));
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(6, 8ms));

    field.max_events = 0;
    const Status refused = clear_field(field, [](auto) {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "could not send the key events that clear the field: too many events at once");
}

TEST(InsertTools, WaitingForAnEmptyFieldSpeaksEveryFourthAttemptThenGivesUp) {
    platform::fake::FakeFocus focus;
    focus.element = platform::FocusedElement{std::string("Body"), 50004, std::nullopt};
    focus.value = "already here";
    std::ostringstream out;
    int attempts = 0;
    auto got = wait_for_empty_field(focus, out, [&](std::chrono::milliseconds d) {
        EXPECT_EQ(d, 500ms);
        ++attempts;
    });
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().display(), "no empty ValuePattern field was focused in time — nothing safe to type into");
    EXPECT_EQ(attempts, 20);
    std::string line = "  waiting — Body <Edit> \"already here\" has text in it, need an empty field\n";
    EXPECT_EQ(out.str(), line + line + line + line + line);

    // A field without a value pattern is named as such; an empty one ends the wait.
    focus.value.reset();
    std::ostringstream out2;
    attempts = 0;
    got = wait_for_empty_field(focus, out2, [&](auto) {
        if (++attempts == 2) focus.value = "";
    });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->name, "Body");
    EXPECT_EQ(out2.str(), "  waiting — Body <Edit> exposes no ValuePattern\n");
}

TEST(InsertTools, DivergenceNamesTheFirstDifferingCharacter) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"useEffect()", "useEff", "  diverges at char 6: expected 'e' U+0065, got <end>\n"},
        {"café", "cafe", "  diverges at char 3: expected 'é' U+00E9, got 'e' U+0065\n"},
        {"日本語", "日本語!", "  diverges at char 3: expected <end>, got '!' U+0021\n"},
        {"f'g", "f\"g", "  diverges at char 1: expected '\\'' U+0027, got '\"' U+0022\n"},
        {"a b", "a\tb", "  diverges at char 1: expected ' ' U+0020, got '\\t' U+0009\n"},
    };
    for (const auto& [want, got, line] : cases) EXPECT_EQ(divergence_line(want, got), line) << want;
}

TEST(InsertTools, ASlowFieldIsWatchedUntilItShowsTheText) {
    platform::fake::FakeFocus focus;
    Field field(focus);
    field.lag = 700ms;
    const DiagMethod paste{"paste", [&](std::string_view t) {
                               field.paste(t);
                               return Status{};
                           }};
    std::ostringstream out;
    ASSERT_TRUE(diag_sample(focus, field, kDiagSamples[1], paste, out, field.pause()));
    EXPECT_EQ(out.str(),
              "[PASS] parens via paste\n"
              "  expect (11 ch): useEffect()\n"
              "   100ms ( 0 ch): \n"
              "   700ms (11 ch): useEffect()\n\n");

    // Typing that loses its last characters: a prefix, so the divergence is at the end.
    field.lag = 0ms;
    const DiagMethod lossy{"type", [&](std::string_view t) {
                               field.paste(t.substr(0, 6));
                               return Status{};
                           }};
    std::ostringstream out2;
    ASSERT_TRUE(diag_sample(focus, field, kDiagSamples[1], lossy, out2, field.pause()));
    EXPECT_EQ(out2.str(),
              "[FAIL] parens via type\n"
              "  expect (11 ch): useEffect()\n"
              "   100ms ( 6 ch): useEff\n"
              "  diverges at char 6: expected 'e' U+0065, got <end>\n\n");

    // A method that cannot send ends the tool.
    const DiagMethod broken{"paste", [](std::string_view) { return fail("failed to set clipboard"); }};
    std::ostringstream out3;
    EXPECT_FALSE(diag_sample(focus, field, kDiagSamples[0], broken, out3, field.pause()));
}

TEST(InsertTools, TheSweepGoesOnPastASendErrorAndNamesTheFirstPassingRow) {
    platform::fake::FakeFocus focus;
    Field field(focus);
    field.max_events = 2 * 16;  // the 50-unit sample cannot go in one send
    std::ostringstream out;
    ASSERT_TRUE(tune_insert(focus, field, out, field.pause()));
    std::istringstream lines(out.str());
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);) got.push_back(l);
    ASSERT_EQ(got.size(), 13u) << out.str();
    EXPECT_EQ(got[0], "chunk    delay   elapsed   result");
    EXPECT_TRUE(got[1].starts_with("1024     0       ")) << got[1];
    EXPECT_TRUE(
        got[1].ends_with(" send error: SendInput delivered 0 of 100 events — input may be blocked by an "
                         "elevated window"))
        << got[1];
    EXPECT_TRUE(got[2].starts_with("64       0       ")) << got[2];
    EXPECT_TRUE(
        got[2].ends_with(" send error: SendInput delivered 0 of 100 events — input may be blocked by an "
                         "elevated window"))
        << got[2];
    for (std::size_t i = 3; i <= 9; ++i)
        EXPECT_TRUE(
            got[i].ends_with(i == 8 ? " send error: SendInput delivered 0 of 64 events — input may be blocked by an "
                                      "elevated window"
                                    : " PASS"))
            << got[i];
    EXPECT_EQ(got[10], "");
    EXPECT_TRUE(got[11].starts_with("fastest passing: chunk=16 delay=0ms (")) << got[11];
    EXPECT_TRUE(got[11].ends_with(" ms for 50 chars)")) << got[11];
    EXPECT_EQ(got[12], "update DEFAULT_CHUNK_CHARS / DEFAULT_CHUNK_DELAY_MS in uia to match.");
}

TEST(InsertTools, AFieldThatWillNotClearStopsTheSweepWithoutAPass) {
    platform::fake::FakeFocus focus;
    Field field(focus);
    field.stuck = true;
    field.paste("left over");
    std::ostringstream out;
    const Status s = tune_insert(focus, field, out, field.pause());
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().display(), "no combination round-tripped correctly");
    EXPECT_EQ(out.str(),
              "chunk    delay   elapsed   result\n"
              "1024     0       -         could not clear field — aborting sweep\n");
}

TEST(InsertTools, TheSelfTestReportsAMismatchAndAVanishedField) {
    platform::fake::FakeFocus focus;
    Field field(focus);
    std::ostringstream out;
    ASSERT_TRUE(selftest_insert(focus, field, out, field.pause()));
    EXPECT_TRUE(out.str().starts_with("PASS — 50 chars in ")) << out.str();

    field.max_events.reset();
    Status s = selftest_insert(focus, field, out, field.pause());  // the sample twice now
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().display(), fmt::format("FAIL — mismatch\n  expected: {}\n  actual:   {}{}", kSelfTestSample,
                                               kSelfTestSample, kSelfTestSample));

    s = selftest_insert(focus, field, out, [&](auto) { focus.value.reset(); });
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().display(), "FAIL — target stopped exposing a ValuePattern mid-test");
}
