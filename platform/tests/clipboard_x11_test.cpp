// The X11 clipboard against other real programs on the test display: xclip, and the GTK test
// window offering several forms at once.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "zorvik/test_support/slow.h"
#include "zorvik/test_support/test_window.h"
#include "zorvik/platform/clipboard.h"
#include "zorvik/test_support/env.h"

using namespace zorvik;
using zorvik::test_support::run_output;

namespace {

class ClipboardX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
        if (std::system("command -v xclip >/dev/null") != 0) GTEST_SKIP() << "xclip is not installed";
        auto c = platform::open_clipboard();
        ASSERT_TRUE(c) << c.error().display();
        clip = *c;
    }
    // xclip stays behind as the owner until someone else takes the clipboard.
    static void outside_copy(const std::string& text, const std::string& type = "UTF8_STRING") {
        const std::string file = ::testing::TempDir() + "zorvik-clip-in";
        std::ofstream(file, std::ios::binary) << text;
        ASSERT_EQ(std::system(("xclip -selection clipboard -t " + type + " -i " + file + " >/dev/null 2>&1").c_str()),
                  0);
        // xclip takes the clipboard from a child of its own, after it has returned.
        ASSERT_TRUE(zorvik::test_support::eventually(
            [&] { return run_output("timeout 5 xclip -selection clipboard -t " + type + " -o 2>/dev/null") == text; },
            std::chrono::seconds(5), std::chrono::milliseconds(20)));
    }
    static std::optional<std::string> outside_paste() {
        return run_output("timeout 5 xclip -selection clipboard -o 2>/dev/null");
    }

    std::shared_ptr<platform::Clipboard> clip;
};

TEST_F(ClipboardX11, ReadsAnotherProgramsTextAndServesItsOwn) {
    outside_copy("earlier text — with ünïcode");
    auto got = clip->get_text();
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(*got, std::optional<std::string>("earlier text — with ünïcode"));

    auto mark = clip->set_text("inserted ✓\nsecond line");
    ASSERT_TRUE(mark) << mark.error().display();
    EXPECT_TRUE(clip->holds(*mark));
    EXPECT_EQ(outside_paste(), std::optional<std::string>("inserted ✓\nsecond line"));
    EXPECT_EQ(*clip->get_text(), std::optional<std::string>("inserted ✓\nsecond line"));

    // The user copies something else: the mark no longer holds.
    outside_copy("user copied later");
    EXPECT_FALSE(clip->holds(*mark));
    EXPECT_EQ(*clip->get_text(), std::optional<std::string>("user copied later"));
}

TEST_F(ClipboardX11, ALaterWriteEndsAnEarlierMark) {
    auto first = clip->set_text("one");
    auto second = clip->set_text("two");
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(clip->holds(*first));
    EXPECT_TRUE(clip->holds(*second));
    EXPECT_EQ(outside_paste(), std::optional<std::string>("two"));
}

TEST_F(ClipboardX11, AnImageIsNoText) {
    outside_copy(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
    auto got = clip->get_text();
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_FALSE(got->has_value());
}

TEST_F(ClipboardX11, LargeTextsTravelBothWays) {
    // Large enough that xclip hands it over in increments.
    std::string big;
    for (int i = 0; big.size() < 1'500'000; ++i) big += "line " + std::to_string(i) + " ✓\n";
    outside_copy(big);
    auto got = clip->get_text();
    ASSERT_TRUE(got) << got.error().display();
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ(got->value().size(), big.size());
    EXPECT_TRUE(**got == big);

    ASSERT_TRUE(clip->set_text(big));
    auto back = outside_paste();
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == big);
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string noise(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(gen());
    return out;
}

// The GTK test window owns the clipboard with the given forms, each from a file.
struct FormOwner {
    test_support::TestWindow win{"Clipboard owner"};
    std::string dir = ::testing::TempDir() + "zorvik-forms-" + std::to_string(getpid());

    bool copy(const std::vector<std::pair<std::string, std::string>>& forms) {
        if (!win.wait_ready()) return false;
        std::filesystem::create_directories(dir);
        std::string line = "copy";
        int i = 0;
        for (const auto& [name, bytes] : forms) {
            const std::string path = dir + "/form" + std::to_string(i++);
            std::ofstream(path, std::ios::binary) << bytes;
            line += " " + name + "=" + path;
        }
        if (!win.send(line)) return false;
        const auto deadline = std::chrono::steady_clock::now() + test_support::slow(std::chrono::seconds(60));
        while (std::chrono::steady_clock::now() < deadline)
            if (win.next_line(std::chrono::milliseconds(500)) == "copied") return true;
        return false;
    }
    ~FormOwner() { std::filesystem::remove_all(dir); }
};

// What a third program reads for `form`, byte for byte.
std::optional<std::string> read_form(const std::string& form) {
    return run_output("timeout 10 xclip -selection clipboard -t '" + form + "' -o 2>/dev/null");
}

// An image, a file list, text and a form large enough to travel in pieces both ways: read
// from the GTK window, the clipboard taken by someone else, put back, and read by xclip.
TEST_F(ClipboardX11, KeepsEveryFormOfAnotherProgramsClipboardAndServesItBack) {
    const std::string png = file_bytes(std::string(ZORVIK_SOURCE_DIR) + "/fuzz/seeds/png_fuzz/rgba_2x2.png");
    ASSERT_FALSE(png.empty());
    const std::vector<std::pair<std::string, std::string>> forms{
        {"image/png", png},
        {"text/uri-list", "file:///home/user/report.pdf\r\nfile:///home/user/photo%20one.jpg\r\n"},
        {"UTF8_STRING", "report.pdf — photo one.jpg"},
        {"application/x-zorvik-large", noise(3'000'000, 7)},
    };
    FormOwner owner;
    ASSERT_TRUE(owner.copy(forms));

    auto snap = clip->snapshot();
    ASSERT_TRUE(snap) << snap.error().display();
    ASSERT_TRUE(snap->has_value());
    EXPECT_FALSE((*snap)->too_large);
    std::vector<std::string> names;
    for (const auto& f : (*snap)->formats) names.push_back(f.name);
    // Text first; the owner's queries (TARGETS, TIMESTAMP, MULTIPLE, SAVE_TARGETS) are not content.
    EXPECT_EQ(names,
              (std::vector<std::string>{"UTF8_STRING", "image/png", "text/uri-list", "application/x-zorvik-large"}));
    for (const auto& [name, bytes] : forms) {
        SCOPED_TRACE(name);
        const auto* f = (*snap)->find(name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->unit, 8);
        EXPECT_TRUE(f->bytes == bytes) << f->bytes.size() << " bytes instead of " << bytes.size();
    }

    outside_copy("someone else's text");
    auto mark = clip->restore(**snap);
    ASSERT_TRUE(mark) << mark.error().display();
    EXPECT_TRUE(clip->holds(*mark));
    for (const auto& [name, bytes] : forms) {
        SCOPED_TRACE(name);
        const auto got = read_form(name);
        ASSERT_TRUE(got);
        EXPECT_TRUE(*got == bytes) << got->size() << " bytes instead of " << bytes.size();
    }
    const auto offered = run_output("timeout 5 xclip -selection clipboard -t TARGETS -o");
    ASSERT_TRUE(offered);
    for (const auto& [name, bytes] : forms) EXPECT_NE(offered->find(name + "\n"), std::string::npos) << *offered;
    // Our own reads of what we serve: the text, the image, and a snapshot of the same.
    EXPECT_EQ(*clip->get_text(), std::optional<std::string>("report.pdf — photo one.jpg"));
    auto image = clip->get_image();
    ASSERT_TRUE(image && image->has_value()) << (image ? "no image" : image.error().display());
    EXPECT_EQ((*image)->width, 2);
    EXPECT_EQ((*clip->snapshot())->formats, (*snap)->formats);
}

// The size bound counts every form kept, text included: a whole of exactly the bound is kept;
// one byte more keeps the text alone. (A small bound: the rule does not need 64 MiB moved, and
// the large form still travels in pieces, announced with its size.)
TEST_F(ClipboardX11, AClipboardTooLargeToKeepGivesItsTextOnly) {
    constexpr std::size_t limit = std::size_t{1} << 20;
    const std::string caption = "the caption";
    const struct {
        std::size_t large;
        bool too_large;
    } cases[] = {{limit - caption.size(), false}, {limit - caption.size() + 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.large);
        auto small = platform::open_clipboard(limit);
        ASSERT_TRUE(small) << small.error().display();
        const std::string large(c.large, 'x');
        FormOwner owner;
        ASSERT_TRUE(owner.copy({{"UTF8_STRING", caption}, {"application/x-zorvik-large", large}}));
        auto snap = (*small)->snapshot();
        ASSERT_TRUE(snap) << snap.error().display();
        ASSERT_TRUE(snap->has_value());
        EXPECT_EQ((*snap)->too_large, c.too_large);
        if (c.too_large) {
            EXPECT_EQ((*snap)->formats, platform::text_snapshot(caption).formats);
        } else {
            ASSERT_EQ((*snap)->formats.size(), 2u);
            EXPECT_EQ((*snap)->formats[1].bytes, large);
        }
    }
}

// An owner that stops answering costs one read timeout, not a hang.
TEST_F(ClipboardX11, AnOwnerThatDoesNotAnswerEndsTheSnapshotInTime) {
    FormOwner owner;
    ASSERT_TRUE(owner.copy({{"image/png", "not really a png"}}));
    ASSERT_EQ(kill(owner.win.pid(), SIGSTOP), 0);
    const auto start = std::chrono::steady_clock::now();
    auto snap = clip->snapshot();
    const auto took = std::chrono::steady_clock::now() - start;
    kill(owner.win.pid(), SIGCONT);
    ASSERT_FALSE(snap);
    EXPECT_EQ(snap.error().display(), "the clipboard's owner did not answer in time");
    EXPECT_LT(took, std::chrono::seconds(2));
}

TEST_F(ClipboardX11, AnEmptyClipboardHasNoSnapshot) {
    // Whoever owns it goes away: a window of our own owns it and is destroyed.
    {
        auto other = platform::open_clipboard();
        ASSERT_TRUE(other);
        ASSERT_TRUE((*other)->set_text("short-lived"));
    }
    auto snap = clip->snapshot();
    ASSERT_TRUE(snap) << snap.error().display();
    EXPECT_FALSE(snap->has_value());
}

TEST(ClipboardNoDisplay, ReportsUnavailable) {
    auto c = [] {
        const zorvik::test_support::EnvGuard no_display("DISPLAY", std::nullopt);
        return platform::open_clipboard();
    }();
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().display(), "the clipboard is not available — no X display (DISPLAY is unset)");
}

}  // namespace
