// Paste insertion: the chord, the clipboard hand-over and the restore, first against fakes
// (short waits), then into a real window on the test display.
#include "uia/insert.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_accessibility.h"
#include "fake_clipboard.h"
#include "fake_input.h"
#include "zorvik/test_support/slow.h"

using namespace zorvik;
using platform::KeyEvent;
using platform::fake::FakeClipboard;
using platform::fake::FakeInput;
using namespace std::chrono_literals;

namespace {

constexpr uia::InsertTiming kQuick{1ms, 1ms, 80ms};

KeyEvent vk(std::uint16_t code, bool up) { return {KeyEvent::Kind::Virtual, code, up}; }

struct Rig {
    explicit Rig(uia::InsertTiming t = kQuick) : timing(t), ins{clip, input, t} {}
    uia::InsertTiming timing;
    std::shared_ptr<FakeClipboard> clip = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeInput> input = std::make_shared<FakeInput>();
    uia::Inserter ins;

    // Past the restore delay and until the restorer has run, however late a loaded machine
    // schedules it.
    void settle() {
        std::this_thread::sleep_for(timing.restore_after);
        const auto until = std::chrono::steady_clock::now() + test_support::slow(10s);
        while (ins.restore_pending() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    }
};

TEST(PasteChord, SendsFourSingleEventsInOrder) {
    for (auto [key, letter] : {std::pair{uia::ChordKey::V, 0x56}, std::pair{uia::ChordKey::C, 0x43}}) {
        Rig r;
        ASSERT_TRUE(r.ins.send_paste_chord(key));
        const auto sends = r.input->sends();
        ASSERT_EQ(sends.size(), 4u);
        for (const auto& s : sends) EXPECT_EQ(s.size(), 1u);
        const auto l = static_cast<std::uint16_t>(letter);
        EXPECT_EQ(r.input->delivered(),
                  (std::vector<KeyEvent>{vk(0xA2, false), vk(l, false), vk(l, true), vk(0xA2, true)}));
    }
}

// The password-field check before a paste: only a focused secret field refuses; a layer that
// fails or does not answer lets the paste go ahead.
TEST(PasteGuard, RefusesOnlyAFocusedSecretField) {
    using platform::fake::FakeAccessibility;
    struct Case {
        const char* what;
        std::optional<bool> secret;  // nothing: no focused control
        std::optional<Error> failure;
        bool hung;
        bool pasted;
    };
    const Case cases[] = {
        {"password field", true, std::nullopt, false, false},
        {"text entry", false, std::nullopt, false, true},
        {"nothing focused", std::nullopt, std::nullopt, false, true},
        {"layer fails", true, Error("the accessibility bus is not available"), false, true},
        {"program does not answer", true, std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto access = std::make_shared<FakeAccessibility>();
        if (c.secret) {
            platform::AccessibleElement e;
            e.control_type = 50004;
            e.secret = *c.secret;
            access->set_focused(e);
        }
        access->set_failure(c.failure);
        access->set_hung(c.hung);
        auto clip = std::make_shared<FakeClipboard>();
        auto input = std::make_shared<FakeInput>();
        clip->outside_copy("before");
        uia::Inserter ins{clip, input, kQuick, access};
        const auto start = std::chrono::steady_clock::now();
        auto res = ins.set_clipboard_and_paste("dictated");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(access->focus_reads(), 1u);
        EXPECT_FALSE(access->last_limits().details);
        if (c.pasted) {
            EXPECT_TRUE(res);
            EXPECT_EQ(clip->writes().front(), "dictated");
            EXPECT_EQ(input->sends().size(), 4u);
        } else {
            ASSERT_FALSE(res);
            EXPECT_TRUE(uia::is_secure_input_refusal(res.error()));
            EXPECT_TRUE(clip->writes().empty());
            EXPECT_EQ(clip->text(), std::optional<std::string>("before"));
            EXPECT_TRUE(input->sends().empty());
        }
    }
}

// Wherever the chord is refused, Control ends up released if it went down.
TEST(PasteChord, AFailureNeverLeavesControlDown) {
    for (std::size_t refused = 0; refused < 4; ++refused) {
        SCOPED_TRACE(refused);
        Rig r;
        r.input->refuse_from = refused;
        r.input->refuse_only = true;
        auto res = r.ins.send_paste_chord(uia::ChordKey::V);
        ASSERT_FALSE(res);
        EXPECT_EQ(res.error().display(), "Ctrl chord failed: input refused");
        int control = 0;
        for (const auto& e : r.input->delivered())
            if (e.code == platform::vk_lcontrol) control += e.up ? -1 : 1;
        EXPECT_EQ(control, 0);
    }
}

TEST(Paste, RestoresTheEarlierTextAfterTheDelay) {
    Rig r;
    r.clip->outside_copy("T");
    ASSERT_TRUE(r.ins.set_clipboard_and_paste("U"));
    EXPECT_EQ(r.clip->text(), "U");
    EXPECT_EQ(r.input->delivered().size(), 4u);
    EXPECT_TRUE(r.ins.restore_pending());
    r.settle();
    EXPECT_EQ(r.clip->text(), "T");
    EXPECT_FALSE(r.ins.restore_pending());
}

TEST(Paste, NothingToRestoreWhenTheClipboardWasEmptyOrUnreadable) {
    for (bool unreadable : {false, true}) {
        Rig r;
        r.clip->outside_copy(std::nullopt);
        r.clip->fail_reads = unreadable;
        ASSERT_TRUE(r.ins.set_clipboard_and_paste("U"));
        r.clip->fail_reads = false;
        EXPECT_FALSE(r.ins.restore_pending());
        r.settle();
        EXPECT_EQ(r.clip->text(), "U");
        EXPECT_EQ(r.clip->writes(), std::vector<std::string>{"U"});
    }
}

platform::ClipboardSnapshot forms(std::vector<platform::ClipboardFormat> f) { return {std::move(f), false}; }

const platform::ClipboardFormat kPng{"image/png", "image/png", 8, std::string("\x89PNG\r\n\x1a\n\0\x01pixels", 16)};
const platform::ClipboardFormat kFiles{"text/uri-list", "text/uri-list", 8, "file:///home/u/a.txt\r\n"};
const platform::ClipboardFormat kHtml{"text/html", "text/html", 8, "<b>bold</b>"};
const platform::ClipboardFormat kText{"UTF8_STRING", "UTF8_STRING", 8, "bold"};

// Whatever the user had copied comes back whole after a paste, and after two pastes in a row.
TEST(Paste, RestoresTheWholeClipboardNotOnlyItsText) {
    const std::pair<const char*, platform::ClipboardSnapshot> cases[] = {
        {"an image", forms({kPng})},
        {"a file list", forms({kFiles})},
        {"rich text with its plain text", forms({kText, kHtml})},
        {"image, files and text together", forms({kPng, kFiles, kText})},
    };
    for (const auto& [what, before] : cases) {
        SCOPED_TRACE(what);
        for (int pastes : {1, 2}) {
            Rig r;
            r.clip->outside_copy(before);
            for (int i = 0; i < pastes; ++i) ASSERT_TRUE(r.ins.set_clipboard_and_paste("dictated"));
            EXPECT_EQ(r.clip->text(), "dictated");
            EXPECT_TRUE(r.ins.restore_pending());
            r.settle();
            EXPECT_EQ(r.clip->content(), before);
            EXPECT_EQ(r.clip->restored().size(), 1u);
        }
    }
}

// Past the size bound only the text is kept, and the log hears of it once.
TEST(Paste, AClipboardTooLargeToKeepKeepsItsTextAndSaysSoOnce) {
    auto clip = std::make_shared<FakeClipboard>();
    auto input = std::make_shared<FakeInput>();
    std::vector<std::string> logged;
    uia::Inserter ins{clip, input, kQuick, nullptr, [&](std::string_view l) { logged.emplace_back(l); }};
    clip->snapshot_limit = 10;
    for (const auto& before : {forms({kPng, kText}), forms({kPng})}) {
        clip->outside_copy(before);
        ASSERT_TRUE(ins.set_clipboard_and_paste("dictated"));
        std::this_thread::sleep_for(kQuick.restore_after + 120ms);
    }
    // The first paste put the text back; the second had no text to keep.
    EXPECT_EQ(clip->writes(), (std::vector<std::string>{"dictated", "bold", "dictated"}));
    EXPECT_EQ(clip->text(), "dictated");
    EXPECT_EQ(logged, std::vector<std::string>{"clipboard: what is on the clipboard is larger than 64 MiB, so only its "
                                               "text is put back after a paste or a copy"});
}

TEST(Paste, AnEmptyTextIsPastedAndRestoredAsUsual) {
    Rig r;
    r.clip->outside_copy("T");
    ASSERT_TRUE(r.ins.set_clipboard_and_paste(""));
    EXPECT_EQ(r.clip->text(), "");
    EXPECT_EQ(r.input->delivered().size(), 4u);
    r.settle();
    EXPECT_EQ(r.clip->text(), "T");
}

TEST(Paste, AFailedClipboardWriteSendsNoKey) {
    Rig r;
    r.clip->outside_copy("T");
    r.clip->fail_writes = true;
    auto res = r.ins.set_clipboard_and_paste("U");
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().display(), "failed to set clipboard: the clipboard is busy");
    EXPECT_TRUE(r.input->sends().empty());
    EXPECT_EQ(r.clip->text(), "T");
}

TEST(Paste, AFailedChordLeavesTheTextForAManualPaste) {
    Rig r;
    r.clip->outside_copy("T");
    r.input->refuse_from = 0;  // an elevated window refuses everything
    auto res = r.ins.set_clipboard_and_paste("U");
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().display(), "Ctrl chord failed: input refused");
    EXPECT_FALSE(r.ins.restore_pending());
    r.settle();
    EXPECT_EQ(r.clip->text(), "U");
}

// A second paste inside the first one's restore delay saves the user's text, not the first
// paste's, and only one restore runs.
TEST(Paste, OverlappingPastesKeepTheUsersText) {
    // A delay long enough that the second paste surely comes inside it, even on a loaded machine.
    Rig r({1ms, 1ms, 2s});
    r.clip->outside_copy("T");
    ASSERT_TRUE(r.ins.set_clipboard_and_paste("first"));
    ASSERT_TRUE(r.ins.set_clipboard_and_paste("second"));
    EXPECT_EQ(r.clip->text(), "second");
    r.settle();
    EXPECT_EQ(r.clip->text(), "T");
    EXPECT_EQ(r.clip->writes(), (std::vector<std::string>{"first", "second", "T"}));
}

// What the user copies while a restore waits is theirs: the restore stands aside, and a
// following paste saves the new copy.
TEST(Paste, AUserCopyDuringTheDelayWins) {
    Rig r;
    r.clip->outside_copy("T");
    ASSERT_TRUE(r.ins.set_clipboard_and_paste("U"));
    r.clip->outside_copy("copied meanwhile");
    r.settle();
    EXPECT_EQ(r.clip->text(), "copied meanwhile");

    ASSERT_TRUE(r.ins.set_clipboard_and_paste("V"));
    r.clip->outside_copy("copied again");
    ASSERT_TRUE(r.ins.set_clipboard_and_paste("W"));
    r.settle();
    EXPECT_EQ(r.clip->text(), "copied again");
}

TEST(Paste, APendingRestoreIsDoneWhenTheInserterGoes) {
    auto clip = std::make_shared<FakeClipboard>();
    auto input = std::make_shared<FakeInput>();
    clip->outside_copy("T");
    {
        uia::Inserter ins(clip, input, uia::InsertTiming{1ms, 1ms, 10s});
        ASSERT_TRUE(ins.set_clipboard_and_paste("U"));
    }
    EXPECT_EQ(clip->text(), "T");
}

}  // namespace

// Engine exit: a paste under way on another thread ends its chord first, and nothing is
// pasted or copied after that.
TEST(PasteChord, ClosingWaitsForTheChordUnderWayAndRefusesLaterOnes) {
    auto clip = std::make_shared<FakeClipboard>();
    auto input = std::make_shared<FakeInput>();
    uia::Inserter ins(clip, input, uia::InsertTiming{1ms, 60ms, 80ms});
    std::thread paster([&] { EXPECT_TRUE(ins.set_clipboard_and_paste("note")); });
    while (input->sends().empty()) std::this_thread::sleep_for(1ms);
    ins.close();
    EXPECT_EQ(input->delivered().size(), 4u);  // Control is up again
    paster.join();
    for (auto refused : {ins.set_clipboard_and_paste("more"), ins.send_paste_chord(uia::ChordKey::V)})
        EXPECT_EQ(refused.error().display(), "the engine is stopping");
    EXPECT_EQ(ins.copy_selection().error().display(), "the engine is stopping");
    EXPECT_EQ(input->delivered().size(), 4u);
    EXPECT_EQ(clip->writes(), (std::vector<std::string>{"note"}));
}

// What is pasted after a word at the caret is spaced from it; nothing else changes.
TEST(SpacedForCaret, ASpaceOnlyBetweenAWordAndANewWord) {
    struct Case {
        const char* text;
        std::optional<std::string> before;
        const char* want;
    };
    const Case cases[] = {
        {"Howd planet.", ".", " Howd planet."},        // after the previous dictation's full stop
        {"hello", "d", " hello"},                      // after a word
        {"3 apples", "x", " 3 apples"},                // a digit starts a word too
        {"\u00c9mile", "\u00e9", " \u00c9mile"},       // letters beyond ASCII
        {"hello", " ", "hello"},                       // after a space
        {"hello", "\n", "hello"},                      // at the start of a line
        {"hello", "\u00a0", "hello"},                  // after a no-break space
        {"hello", "", "hello"},                        // at the start of the text
        {"hello", std::nullopt, "hello"},              // nothing known: as it was
        {"![ref 1](a.png)", ".", " ![ref 1](a.png)"},  // a note that opens with an image
        {"![ref 1](a.png)", "\n", "![ref 1](a.png)"},
        {", and more", "d", ", and more"},  // punctuation joins what is there
        {"\u201cquoted\u201d", "d", "\u201cquoted\u201d"},
        {"", "d", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uia::spaced_for_caret(c.text, c.before), c.want) << c.text << " after " << c.before.value_or("?");
}
