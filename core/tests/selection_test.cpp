// Reading the user's selection: through the focus reader when it can, else by a copy
// through the clipboard that puts the user's clipboard back on every path.
#include "uia/selection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fake_clipboard.h"
#include "fake_focus.h"
#include "fake_input.h"

using namespace zorvik;
using platform::KeyEvent;
using platform::fake::FakeClipboard;
using platform::fake::FakeFocus;
using platform::fake::FakeInput;
using namespace std::chrono_literals;

namespace {

constexpr uia::InsertTiming kQuick{1ms, 1ms, 80ms, 5ms};

struct Rig {
    std::shared_ptr<FakeClipboard> clip = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeInput> input = std::make_shared<FakeInput>();
    uia::Inserter ins{clip, input, kQuick};
    std::vector<std::string> logged;
    Logger log = [this](std::string_view l) { logged.emplace_back(l); };

    // What the focused program does when the C of the copy chord goes down.
    void on_copy(std::function<void()> f) {
        input->on_key = [f = std::move(f)](const KeyEvent& e) {
            if (e.code == 0x43 && !e.up) f();
        };
    }
    std::string read(FakeFocus* focus = nullptr, std::size_t max = 6001) {
        return uia::selection_text(focus, &ins, max, log);
    }
};

}  // namespace

TEST(Selection, FocusReaderAnswersWithoutTouchingTheClipboard) {
    Rig r;
    r.clip->outside_copy("user text");
    FakeFocus focus;
    focus.ranges = std::vector<std::string>{"first", "", "second"};
    EXPECT_EQ(r.read(&focus, 6001), "first\nsecond");
    EXPECT_EQ(focus.last_max_len, 6001u);
    EXPECT_TRUE(r.input->sends().empty());
    EXPECT_TRUE(r.clip->writes().empty());
}

TEST(Selection, CopyPutsTheUsersClipboardBackOnEveryPath) {
    struct Case {
        std::string name;
        std::function<void(Rig&)> setup;
        std::string want;
        std::vector<std::string> logged;
    } cases[] = {
        {"copied", [](Rig& r) { r.on_copy([&r] { r.clip->outside_copy("  picked\n"); }); }, "  picked\n", {}},
        {"nothing selected", [](Rig&) {}, "", {}},
        {"only white space", [](Rig& r) { r.on_copy([&r] { r.clip->outside_copy(" \n\t"); }); }, "", {}},
        {"read timed out",
         [](Rig& r) {
             r.on_copy([&r] {
                 r.clip->outside_copy("picked");
                 r.clip->fail_reads = true;
             });
         },
         "",
         {}},
        {"chord refused",
         [](Rig& r) {
             r.input->refuse_from = 1;
             r.input->refuse_only = true;
             r.on_copy([&r] { r.clip->outside_copy("never"); });
         },
         "",
         {"selection: clipboard fallback failed (Ctrl chord failed: input refused)"}},
        {"chord refused after the copy",
         [](Rig& r) {
             r.input->refuse_from = 2;
             r.input->refuse_only = true;
             r.on_copy([&r] { r.clip->outside_copy("half"); });
         },
         "",
         {"selection: clipboard fallback failed (Ctrl chord failed: input refused)"}},
    };
    // What the user had: plain text, an image with a file list and a text, an image alone.
    platform::ClipboardSnapshot rich{{{"UTF8_STRING", "UTF8_STRING", 8, "user text"},
                                      {"image/png", "image/png", 8, std::string("\x89PNG\0data", 9)},
                                      {"text/uri-list", "text/uri-list", 8, "file:///tmp/a.png\r\n"}},
                                     false};
    const platform::ClipboardSnapshot image{{rich.formats[1]}, false};
    for (const auto& before : {platform::text_snapshot("user text"), rich, image})
        for (auto& c : cases) {
            SCOPED_TRACE(c.name + " over " + before.formats.front().name + " and " +
                         std::to_string(before.formats.size() - 1) + " more");
            Rig r;
            r.clip->outside_copy(before);
            c.setup(r);
            FakeFocus nothing_selected;
            EXPECT_EQ(r.read(&nothing_selected), c.want);
            r.clip->fail_reads = false;
            EXPECT_EQ(r.clip->content(), before);
            EXPECT_EQ(r.logged, c.logged);
            EXPECT_FALSE(r.ins.restore_pending());
            // No key left down for the user's next press.
            const auto keys = r.input->delivered();
            int down = 0;
            for (const auto& k : keys) down += k.up ? -1 : 1;
            EXPECT_EQ(down, 0);
        }
}

TEST(Selection, AnEmptyClipboardIsLeftEmpty) {
    Rig r;
    EXPECT_EQ(r.read(), "");
    EXPECT_TRUE(r.clip->writes().empty());

    // A copy fills it; the copied text is taken off again, as there was nothing to put back.
    r.on_copy([&r] { r.clip->outside_copy("picked"); });
    EXPECT_EQ(r.read(), "picked");
    EXPECT_EQ(r.clip->text(), "");
}

TEST(Selection, CopyRightAfterAPasteKeepsTheUsersTextNotThePasted) {
    Rig r;
    r.clip->outside_copy("user text");
    ASSERT_TRUE(r.ins.set_clipboard_and_paste("dictated"));
    ASSERT_TRUE(r.ins.restore_pending());
    r.on_copy([&r] { r.clip->outside_copy("picked"); });
    EXPECT_EQ(r.read(), "picked");
    EXPECT_EQ(r.clip->text(), "user text");
    std::this_thread::sleep_for(kQuick.restore_after + 100ms);  // no late restore either
    EXPECT_EQ(r.clip->text(), "user text");
}

TEST(Selection, WithoutFocusReaderOrClipboardNothingIsRead) {
    std::vector<std::string> logged;
    EXPECT_EQ(uia::selection_text(nullptr, nullptr, 200, [&](std::string_view l) { logged.emplace_back(l); }), "");
    EXPECT_TRUE(logged.empty());
}
