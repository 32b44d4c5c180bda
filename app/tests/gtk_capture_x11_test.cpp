// zorvik-ui's region capture as a user drives it, on the test display split into two RandR
// monitors: the capture window over the monitor under the pointer, a region dragged with
// xdotool and saved with its sidecar and copied to the clipboard, pixel for pixel what the
// screen showed at the freeze; then a window picked by a click.
#include <algorithm>

#include "support/desktop_fixture.h"
#include "zorvik/common/base64.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/platform/image_file.h"
#include "zorvik/test_support/x11_monitors.h"

using namespace zorvik::test_desktop;
using zorvik::platform::decode_png;
using zorvik::platform::Image;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void run(const std::string& cmd) { EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd; }

std::string command_output(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[65536];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// A rectangle of an RGBA image.
Image crop(const Image& from, int x, int y, int w, int h) {
    Image out{w, h, {}};
    for (int j = 0; j < h; ++j) {
        auto row = from.rgba.begin() + (static_cast<std::ptrdiff_t>(y + j) * from.width + x) * 4;
        out.rgba.insert(out.rgba.end(), row, row + w * 4);
    }
    return out;
}

// The files of a folder with this extension, sorted.
std::vector<fs::path> files_of(const fs::path& dir, const std::string& ext) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ext) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

class CaptureDesktop : public Desktop {
protected:
    // A managed window on the right monitor whose background is a pattern no two pixels of a
    // row share; it repaints itself from the server.
    Window open_pattern(int x, int y, int w, int h) {
        Window root = DefaultRootWindow(d);
        Window win = XCreateSimpleWindow(d, root, x, y, w, h, 0, 0, 0);
        Pixmap pm = XCreatePixmap(d, win, w, h, DefaultDepth(d, DefaultScreen(d)));
        GC gc = XCreateGC(d, pm, 0, nullptr);
        for (int j = 0; j < h; j += 2)
            for (int i = 0; i < w; i += 2) {
                XSetForeground(d, gc, (static_cast<unsigned long>(i % 256) << 16) | ((j % 256) << 8) | ((i + j) % 256));
                XFillRectangle(d, pm, gc, i, j, 2, 2);
            }
        XSetWindowBackgroundPixmap(d, win, pm);
        XStoreName(d, win, "pattern");
        XSizeHints hints{};
        hints.flags = USPosition | PPosition;
        hints.x = x;
        hints.y = y;
        XSetWMNormalHints(d, win, &hints);
        XMapWindow(d, win);
        XFreeGC(d, gc);
        XSync(d, False);
        // Framed and drawn: the window manager has put its frame around it, and the screen there
        // shows the pattern and the same picture over a few looks.
        std::array<long, 4> e{};
        EXPECT_TRUE(zorvik::test_support::eventually([&] { return frame_extents(win, e); }, 10s, 50ms));
        const int px = 10, py = 20;  // a pattern pixel: red px, green py, blue px + py
        std::vector<std::uint8_t> shown;
        EXPECT_TRUE(zorvik::test_support::steady(
            shown,
            [&] {
                int rx = 0, ry = 0;
                Window child = 0;
                XTranslateCoordinates(d, win, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
                return screen(rx - e[0], ry - e[2], w + e[0] + e[1], h + e[2] + e[3]).rgba;
            },
            [&](const std::vector<std::uint8_t>& rgba) {
                const std::size_t at = ((py + e[2]) * (w + e[0] + e[1]) + px + e[0]) * 4;
                return rgba.size() > at + 2 && rgba[at] == px && rgba[at + 1] == py && rgba[at + 2] == px + py;
            },
            10s))
            << "the pattern window was not drawn where it stands";
        return win;
    }

    // The frame the window manager put around `w`: left, right, top, bottom; false before it has.
    bool frame_extents(Window w, std::array<long, 4>& e) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        const bool got = XGetWindowProperty(d, w, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL,
                                            &type, &format, &n, &after, &data) == Success &&
                         data && n == 4;
        if (got)
            for (int i = 0; i < 4; ++i) e[i] = reinterpret_cast<long*>(data)[i];
        if (data) XFree(data);
        return got;
    }

    Image screen(int x, int y, int w, int h) {
        XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap);
        Image out{w, h, {}};
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                unsigned long p = XGetPixel(img, i, j);
                out.rgba.insert(out.rgba.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                                 static_cast<std::uint8_t>(p), 255});
            }
        XDestroyImage(img);
        return out;
    }

    // The capture window's picture once it shows the frozen frame: drawn, and done drawing.
    Picture wait_painted(const Ui& ui) {
        auto cap = wait_window(ui.pid, "capture", true);
        if (!cap) {
            ADD_FAILURE() << "no capture window:\n" << read_all(ui.log);
            return {};
        }
        Picture pic = settled_picture(cap->id);
        EXPECT_TRUE(pic.varied()) << "the capture window never settled on a picture:\n" << read_all(ui.log);
        return pic;
    }

    // The capture window's picture once the page has answered the input that followed `before`:
    // changed from it, and done drawing.
    Picture wait_redrawn(const Ui& ui, const Picture& before) {
        auto cap = find_window(ui.pid, "capture");
        Picture pic;
        EXPECT_TRUE(cap && zorvik::test_support::steady(
                               pic, [&] { return picture(cap->id); },
                               [&](const Picture& p) { return p.varied() && !(p == before); }, 20s))
            << "the capture window did not answer the input:\n"
            << read_all(ui.log);
        return pic;
    }

    // Waits for the n-th saved screenshot and its sidecar. The n-th is the one not returned
    // before, whatever its name: a second save within the same second is "<stamp>-1.png", which
    // sorts ahead of the first.
    fs::path wait_saved(std::size_t n) {
        const fs::path shots = dir / "home" / ".zorvik" / "screenshots";
        const auto until = std::chrono::steady_clock::now() + zorvik::test_support::slow(20s);
        while (files_of(shots, ".png").size() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(100ms);
        fs::path fresh;
        for (const fs::path& p : files_of(shots, ".png"))
            if (std::ranges::find(saved_, p) == saved_.end()) fresh = p;
        if (fresh.empty()) return {};
        saved_.push_back(fresh);
        // The sidecar follows the picture: whole once it reads as JSON.
        fs::path side = fresh;
        side.replace_extension("json");
        EXPECT_TRUE(zorvik::test_support::eventually([&] { return zorvik::json::parse(read_all(side)).has_value(); },
                                                     10s, 50ms))
            << "no sidecar " << side;
        return fresh;
    }
    std::vector<fs::path> saved_;
};

TEST_F(CaptureDesktop, ARegionOfTheFrozenScreenIsSavedCopiedAndAWindowIsPickedByAClick) {
    if (std::system("command -v xdotool >/dev/null && command -v xclip >/dev/null") != 0)
        GTEST_SKIP() << "xdotool and xclip are needed";
    zorvik::test_support::SplitMonitors split(d);
    const int W = split.half, H = split.height;
    Window pattern = open_pattern(W + 60, 80, 420, 300);
    int px = 0, py = 0;
    Window child = 0;
    XTranslateCoordinates(d, pattern, DefaultRootWindow(d), 0, 0, &px, &py, &child);
    ASSERT_GE(px, W) << "the pattern window is not on the right monitor";
    run(fmt::format("xdotool mousemove {} {}", W + 20, 20));
    const Image frozen = screen(W, 0, W, H);

    auto ui = start({"--minimised"}, {{"ZORVIK_CAPTURE_PROBE", "2"}}, real_program);
    // The probe reports the window again each time the window manager moves it, so its place
    // on the right monitor is looked for, once per capture.
    const std::string placed =
        fmt::format("capture probe: window exists, visible=true, size={}x{}, position=({},0)", W, H, W);
    ASSERT_TRUE(wait_log(ui, placed, 60s));
    const Picture frozen_shown = wait_painted(ui);

    // Drag a region inside the pattern: the annotate flow opens the editor on it.
    const int x1 = px + 30, y1 = py + 40, x2 = px + 230, y2 = py + 190;
    run(fmt::format("xdotool mousemove {} {} mousedown 1 mousemove {} {} mousemove {} {} mousemove {} {} mouseup 1", x1,
                    y1, x1 + 10, y1 + 10, x2 - 5, y2 - 5, x2, y2));
    (void)wait_redrawn(ui, frozen_shown);
    const Image want = crop(frozen, x1 - W, y1, x2 - x1, y2 - y1);
    if (auto cap = find_window(ui.pid, "capture"))
        grab_png(cap->id, fs::path(ZORVIK_BINARY_DIR) / "artefacts" / "capture-editor-in-shell.png");

    run("xdotool key ctrl+c");
    std::string copied;
    for (int i = 0; i < 50 && copied.empty(); ++i) {
        std::this_thread::sleep_for(200ms);
        copied = command_output("xclip -selection clipboard -t image/png -o 2>/dev/null");
    }
    auto from_clipboard = decode_png(copied);
    ASSERT_TRUE(from_clipboard) << copied.size() << " bytes on the clipboard:\n" << read_all(ui.log);
    EXPECT_EQ(from_clipboard->width, want.width);
    EXPECT_EQ(from_clipboard->height, want.height);
    EXPECT_TRUE(from_clipboard->rgba == want.rgba) << "the copied picture differs from the frozen screen";

    run("xdotool key ctrl+s");
    const fs::path saved = wait_saved(1);
    ASSERT_FALSE(saved.empty()) << "nothing saved:\n" << read_all(ui.log);
    EXPECT_EQ(read_all(saved), copied) << "the saved and the copied picture differ";
    auto png = decode_png(read_all(saved));
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->rgba == want.rgba) << "the saved picture differs from the frozen screen";
    fs::path side = saved;
    side.replace_extension("json");
    auto sidecar = zorvik::json::parse(read_all(side));
    ASSERT_TRUE(sidecar) << read_all(side);
    ASSERT_TRUE(sidecar->as_object());
    std::vector<std::string> keys;
    for (const auto& [k, v] : *sidecar->as_object()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "base", "annotations"}));
    auto base = zorvik::base64_decode(*sidecar->find_last("base")->as_string());
    ASSERT_TRUE(base);
    auto base_png = decode_png(*base);
    ASSERT_TRUE(base_png);
    EXPECT_TRUE(base_png->rgba == want.rgba);

    // The second capture: a click on the pattern window takes its whole frame.
    // The probe's second capture: its place a second time.
    ASSERT_TRUE(zorvik::test_support::eventually([&] { return count_in(ui.log, placed) >= 2; }, 30s, 100ms))
        << read_all(ui.log);
    const Picture second_shown = wait_painted(ui);
    run(fmt::format("xdotool mousemove {} {} click 1", px + 200, py + 150));
    (void)wait_redrawn(ui, second_shown);
    run("xdotool key ctrl+s");
    const fs::path picked = wait_saved(2);
    ASSERT_FALSE(picked.empty()) << read_all(ui.log);
    auto window_png = decode_png(read_all(picked));
    ASSERT_TRUE(window_png);
    // Its frame as the window manager drew it around the pattern, clipped to the monitor.
    std::array<long, 4> e{};
    EXPECT_TRUE(frame_extents(pattern, e));
    const int fx = px - static_cast<int>(e[0]), fy = py - static_cast<int>(e[2]);
    const int fw = 420 + static_cast<int>(e[0] + e[1]), fh = 300 + static_cast<int>(e[2] + e[3]);
    EXPECT_EQ(window_png->width, fw);
    EXPECT_EQ(window_png->height, fh);
    if (window_png->width == fw && window_png->height == fh) {
        EXPECT_TRUE(window_png->rgba == crop(frozen, fx - W, fy, fw, fh).rgba);
    }
    kill(ui.pid, SIGTERM);
    EXPECT_EQ(wait_exit(ui.pid), 0);
}

// Each capture hides the main window for the grab and shows it again: it comes back where the
// user left it, not where the window manager would place a new window.
TEST_F(CaptureDesktop, TheMainWindowStaysWhereItWasAcrossCaptures) {
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is needed";
    const fs::path events = dir / "events.jsonl";
    std::ofstream(events).close();
    std::ofstream(dir / "script.txt") << "follow " << events.string() << "\n";
    auto ui =
        start({}, {{"ZORVIK_CORE_EXE", ZORVIK_FAKE_CORE}, {"ZORVIK_FAKE_CORE_SCRIPT", (dir / "script.txt").string()}},
              real_program);
    auto main = wait_window(ui.pid, "main", true);
    ASSERT_TRUE(main && main->viewable) << read_all(ui.log);
    // Its place once the window manager has done with it: the same over half a second of looks.
    const auto settled_place = [&]() -> std::optional<std::pair<int, int>> {
        std::optional<std::pair<int, int>> last;
        int same = 0;
        zorvik::test_support::eventually(
            [&] {
                auto w = find_window(ui.pid, "main");
                std::optional<std::pair<int, int>> now;
                if (w && w->viewable) now = std::pair{w->x, w->y};
                same = now && now == last ? same + 1 : 0;
                last = now;
                return same >= 5;
            },
            std::chrono::milliseconds(zorvik::test_support::slow(20s)), 100ms);
        return same >= 5 ? last : std::nullopt;
    };
    // Where the user put it, away from where a new window goes and whole on the screen (a window
    // partly off it may be pulled back in when it shows).
    run(fmt::format("xdotool windowmove --sync {} 37 29", main->id));
    const auto before = settled_place();
    ASSERT_TRUE(before) << "the main window does not keep still";
    XSelectInput(d, main->id, StructureNotifyMask);
    XSync(d, False);
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        std::ofstream(events, std::ios::app) << R"({"type":"screen_capture","quick":false})"
                                             << "\n"
                                             << std::flush;
        auto cap = wait_window(ui.pid, "capture", true);
        ASSERT_TRUE(cap && cap->viewable) << read_all(ui.log);
        const auto after = settled_place();
        XEvent e;
        bool hidden = false;
        while (XCheckTypedWindowEvent(d, main->id, UnmapNotify, &e)) hidden = true;
        EXPECT_TRUE(hidden) << "the main window was not hidden for the grab";
        ASSERT_TRUE(after) << "the main window does not keep still";
        EXPECT_EQ(*after, *before) << "the main window moved from " << before->first << "," << before->second << " to "
                                   << after->first << "," << after->second;
        // The capture ended as the user ends it.
        run(fmt::format("xdotool windowactivate --sync {} key Escape", cap->id));
        EXPECT_TRUE(wait_window(ui.pid, "capture", false));
    }
    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
}

}  // namespace
