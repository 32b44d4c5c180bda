// Overlays on a desktop without a compositor (openbox alone, as many X11 desktops run): over a
// coloured root window no overlay shows black where its page paints nothing, the pick overlay
// shows the screen as it was instead of blacking it out, and a compositor coming and going is
// followed; with one or without, the pages' panels stand whole in their windows.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "zorvik/test_support/slow.h"
// Last: Xlib's macros (Status, None) would break the headers above.
#include "support/own_desktop.h"
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

using namespace zorvik::test_desktop;
using zorvik::test_support::eventually;

namespace {

constexpr unsigned long kBackground = 0x2f7fbf;

// A bright screen behind an overlay: whatever shows dark on it is the overlay's own.
constexpr unsigned long kBright = 0xf4f4f4;

bool is_dark(unsigned long pixel) {
    const unsigned long r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
    return r * 299 + g * 587 + b * 114 < 0x80 * 1000;
}

// A panel or button of an overlay's page, in its window's coordinates.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

bool is_black(unsigned long pixel) {
    return ((pixel >> 16) & 0xff) <= 16 && ((pixel >> 8) & 0xff) <= 16 && (pixel & 0xff) <= 16;
}

// The alpha from which the shell counts a pixel as painted (half): what a dimmed page paints.
constexpr unsigned long kHalf = 0x80;

struct Look {
    int painted = 0;          // pixels the page paints (its window's own alpha, from the least asked)
    int painted_shown = 0;    // of those, shown on the screen (not the background)
    int unpainted = 0;        // pixels the page leaves fully transparent
    int unpainted_black = 0;  // of those, black on the screen
    // The painted pixels' bounds, inclusive.
    int left = -1, top = -1, right = -1, bottom = -1;
    bool read = false;
};

std::string describe(const Look& l) {
    return fmt::format("read={} painted={} shown={} unpainted={} black={} bounds=({},{})-({},{})", l.read, l.painted,
                       l.painted_shown, l.unpainted, l.unpainted_black, l.left, l.top, l.right, l.bottom);
}

// Whether what the page paints stands inside its window less `pad` on each side and fills that
// room's height: the recording pill whole on its stage.
bool fills_stage(const Look& l, int width, int height, int pad) {
    return l.read && l.painted > 0 && l.top == pad && l.bottom == height - 1 - pad && l.left >= pad &&
           l.right <= width - 1 - pad;
}

}  // namespace

class OverlayShape : public OwnDesktop {
protected:
    void paint_root(unsigned long colour = kBackground) {
        const Window root = DefaultRootWindow(d);
        XSetWindowBackground(d, root, colour);
        XClearWindow(d, root);
        XSync(d, False);
    }

    // The window's own picture (its alpha, from `min_alpha`, says what its page paints) against
    // the screen there.
    Look look(const Win& w, unsigned long min_alpha = 0xff) {
        Look out;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, w.id, &a) || a.depth != 32 || w.w <= 0 || w.h <= 0) return out;
        XImage* own = XGetImage(d, w.id, 0, 0, w.w, w.h, AllPlanes, ZPixmap);
        XImage* screen = XGetImage(d, DefaultRootWindow(d), w.x, w.y, w.w, w.h, AllPlanes, ZPixmap);
        if (own && screen) {
            out.read = true;
            for (int y = 0; y < w.h; ++y)
                for (int x = 0; x < w.w; ++x) {
                    const unsigned long alpha = XGetPixel(own, x, y) >> 24, seen = XGetPixel(screen, x, y) & 0xffffff;
                    if (alpha >= min_alpha) {
                        ++out.painted;
                        if (seen != kBackground) ++out.painted_shown;
                        if (out.left < 0 || x < out.left) out.left = x;
                        if (out.top < 0) out.top = y;
                        out.right = std::max(out.right, x);
                        out.bottom = y;
                    } else if (alpha == 0) {
                        ++out.unpainted;
                        if (is_black(seen)) ++out.unpainted_black;
                    }
                }
        }
        if (own) XDestroyImage(own);
        if (screen) XDestroyImage(screen);
        return out;
    }

    // The first and one past the last column of row `y` that `w`'s page paints fully ({-1, -1}
    // when it paints none there, or the window has no alpha to tell).
    std::pair<int, int> painted_span(const Win& w, int y) {
        std::pair<int, int> out{-1, -1};
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, w.id, &a) || a.depth != 32 || y < 0 || y >= w.h) return out;
        XImage* own = XGetImage(d, w.id, 0, y, w.w, 1, AllPlanes, ZPixmap);
        if (!own) return out;
        for (int x = 0; x < w.w; ++x)
            if (XGetPixel(own, x, 0) >> 24 == 0xff) {
                if (out.first < 0) out.first = x;
                out.second = x + 1;
            }
        XDestroyImage(own);
        return out;
    }

    // Waits until the overlay shows what its page paints and nothing black where it paints
    // nothing; answers the last look.
    Look wait_clean(pid_t pid, const std::string& label, unsigned long min_alpha = 0xff) {
        Look last;
        eventually(
            [&] {
                auto w = find_window(pid, label);
                if (!w || !w->viewable) return false;
                last = look(*w, min_alpha);
                return last.read && last.painted > 0 && last.painted_shown > 0 && last.unpainted_black == 0;
            },
            std::chrono::milliseconds(20s), std::chrono::milliseconds(100));
        return last;
    }

    // What is wrong with the card a popup's page paints over its whole window (empty when nothing
    // is): its border shows on every edge, so nothing of it is cut off, and the corners its rounding
    // leaves show the window's colour (shaded by the card's shadow), neither the border nor dark.
    static std::string card_faults(const Picture& p) {
        if (p.w < 20 || p.h < 20) return "no picture";
        const auto at = [&](int x, int y) {
            const unsigned char* o = &p.rgb[(static_cast<std::size_t>(y) * p.w + x) * 3];
            return static_cast<unsigned long>(o[0]) << 16 | static_cast<unsigned long>(o[1]) << 8 | o[2];
        };
        const unsigned long inside = at(3, p.h / 2), border = at(p.w / 2, 0);
        if (border == inside) return fmt::format("no border at the top: {:06x} throughout", inside);
        std::string out;
        const std::pair<const char*, unsigned long> edges[] = {
            {"left", at(0, p.h / 2)}, {"right", at(p.w - 1, p.h / 2)}, {"bottom", at(p.w / 2, p.h - 1)}};
        for (const auto& [edge, c] : edges)
            if (c != border) out += fmt::format("the {} edge shows {:06x}, the top's border {:06x}; ", edge, c, border);
        for (const unsigned long c : {at(0, 0), at(p.w - 1, 0), at(0, p.h - 1), at(p.w - 1, p.h - 1)})
            if (c == border || is_dark(c)) out += fmt::format("a corner shows {:06x}, the card {:06x}; ", c, inside);
        return out;
    }

    bool shaped(pid_t pid, const std::string& label) {
        auto w = find_window(pid, label);
        if (!w) return false;
        Bool bounding = False, clip = False;
        int bx, by, cx, cy;
        unsigned bw, bh, cw, ch;
        return XShapeQueryExtents(d, w->id, &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy, &cw, &ch) && bounding;
    }

    // The screen as shown: its colour's share, and the pixels at `points`.
    struct Screen {
        double background = 0;
        std::vector<unsigned long> at;
    };
    Screen read_screen(const std::vector<std::pair<int, int>>& points) {
        Screen out;
        XImage* screen = XGetImage(d, DefaultRootWindow(d), 0, 0, kScreenW, kScreenH, AllPlanes, ZPixmap);
        if (!screen) return out;
        long same = 0;
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x) same += (XGetPixel(screen, x, y) & 0xffffff) == kBackground;
        out.background = static_cast<double>(same) / (kScreenW * kScreenH);
        for (auto [x, y] : points) out.at.push_back(XGetPixel(screen, x, y) & 0xffffff);
        XDestroyImage(screen);
        return out;
    }

    // The first row of `w`'s place on the screen that shows anything but the background (its
    // height when none does).
    int shown_top(const Win& w) {
        XImage* screen = XGetImage(d, DefaultRootWindow(d), w.x, w.y, w.w, w.h, AllPlanes, ZPixmap);
        if (!screen) return -1;
        int top = w.h;
        for (int y = 0; y < w.h && top == w.h; ++y)
            for (int x = 0; x < w.w; ++x)
                if ((XGetPixel(screen, x, y) & 0xffffff) != kBackground) {
                    top = y;
                    break;
                }
        XDestroyImage(screen);
        return top;
    }

    // Of the rectangle at `x`,`y` in `w` (`width` by `height`), the pixels the screen shows
    // something other than the background on.
    int shown_in(const Win& w, int x, int y, int width, int height) {
        XImage* screen = XGetImage(d, DefaultRootWindow(d), w.x + x, w.y + y, width, height, AllPlanes, ZPixmap);
        if (!screen) return -1;
        int shown = 0;
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) shown += (XGetPixel(screen, i, j) & 0xffffff) != kBackground;
        XDestroyImage(screen);
        return shown;
    }

    // Of `w`'s place on the screen over the bright background: the pixels outside every box that
    // show dark, the share of the boxes' pixels that show the page (not the background), and the
    // place as it showed (RGB).
    struct Around {
        int dark_outside = -1;
        double inside_shown = 0;
        int w = 0, h = 0;
        std::vector<unsigned char> rgb;
        std::string trace;  // each look's time, dark pixels and share shown
    };
    Around dark_around(const Win& w, const std::vector<Box>& boxes) {
        Around out;
        XImage* screen = XGetImage(d, DefaultRootWindow(d), w.x, w.y, w.w, w.h, AllPlanes, ZPixmap);
        if (!screen) return out;
        out.dark_outside = 0;
        out.w = w.w;
        out.h = w.h;
        long inside = 0, shown = 0;
        for (int y = 0; y < w.h; ++y)
            for (int x = 0; x < w.w; ++x) {
                const unsigned long p = XGetPixel(screen, x, y) & 0xffffff;
                out.rgb.insert(out.rgb.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                               static_cast<unsigned char>(p)});
                if (std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) { return b.holds(x, y); })) {
                    ++inside;
                    shown += p != kBright;
                } else {
                    out.dark_outside += is_dark(p);
                }
            }
        XDestroyImage(screen);
        out.inside_shown = inside ? static_cast<double>(shown) / inside : 0;
        return out;
    }

    // Waits until `label`'s window shows its boxes (as `boxes` answers at each look; `min_shown`
    // of their pixels: a round button leaves its box's corners) and nothing dark beside them;
    // answers the last look, and how long it took (keeping the last look's picture when it never
    // did).
    std::pair<Around, std::chrono::milliseconds> wait_nothing_dark_around(
        pid_t pid, const std::string& label, const std::function<std::vector<Box>()>& boxes, double min_shown,
        const std::string& keep_as) {
        const auto start = std::chrono::steady_clock::now();
        const auto since = [&] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        };
        Around last;
        std::string trace;
        const bool clean = eventually(
            [&] {
                auto w = find_window(pid, label);
                if (!w || !w->viewable) {
                    trace += fmt::format(" {}ms:hidden", since().count());
                    return false;
                }
                last = dark_around(*w, boxes());
                trace += fmt::format(" {}ms:{}/{:.0f}%", since().count(), last.dark_outside, last.inside_shown * 100);
                return last.dark_outside == 0 && last.inside_shown > min_shown;
            },
            std::chrono::milliseconds(10s), std::chrono::milliseconds(50));
        const auto took = since();
        last.trace = std::move(trace);
        if (!clean && last.w > 0) {
            const fs::path file = fs::path(ZORVIK_BINARY_DIR) / "artefacts" / keep_as;
            fs::create_directories(file.parent_path());
            png_image pi{};
            pi.version = PNG_IMAGE_VERSION;
            pi.width = static_cast<png_uint_32>(last.w);
            pi.height = static_cast<png_uint_32>(last.h);
            pi.format = PNG_FORMAT_RGB;
            (void)png_image_write_to_file(&pi, file.c_str(), 0, last.rgb.data(), 0, nullptr);
        }
        return {std::move(last), took};
    }

    // The number after `key` in the last log line holding `needle` (-1 when there is none).
    static int logged_number(const Ui& ui, const std::string& needle, const std::string& key) {
        const std::string log = read_all(ui.log);
        const auto line = log.rfind(needle);
        if (line == std::string::npos) return -1;
        const auto at = log.find(key, line);
        if (at == std::string::npos || at > log.find('\n', line)) return -1;
        return std::atoi(log.c_str() + at + key.size());
    }

    // A stand-in compositor: a window of ours owns the screen's compositing selection, so the
    // shell takes the overlays as blended. The X server still shows their pixels as they are, so
    // what they paint is read from their own pictures.
    Window claim_compositor() {
        const Atom selection = XInternAtom(d, "_NET_WM_CM_S0", False);
        const Window owner = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d, selection, owner, CurrentTime);
        XSync(d, False);
        EXPECT_EQ(XGetSelectionOwner(d, selection), owner);
        return owner;
    }
    void release_compositor(Window owner) {
        XSetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False), None, CurrentTime);
        XDestroyWindow(d, owner);
        XSync(d, False);
    }

    // Of the rectangle at `x`,`y` in `w`'s own picture (`width` by `height`), the pixels its page
    // paints at all (-1 when the window has no alpha to tell).
    int painted_in(const Win& w, int x, int y, int width, int height) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, w.id, &a) || a.depth != 32) return -1;
        XImage* own = XGetImage(d, w.id, x, y, width, height, AllPlanes, ZPixmap);
        if (!own) return -1;
        int painted = 0;
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) painted += XGetPixel(own, i, j) >> 24 != 0;
        XDestroyImage(own);
        return painted;
    }

    // The first row of `w`'s own picture that its page paints at all (its height when none).
    int painted_top(const Win& w) {
        for (int y = 0; y < w.h; ++y)
            if (painted_in(w, 0, y, w.w, 1) > 0) return y;
        return w.h;
    }

    void keep_screen(const std::string& name) {
        (void)grab_png(DefaultRootWindow(d), fs::path(ZORVIK_BINARY_DIR) / "artefacts" / name);
    }

    // The shell with a stand-in engine that plays the lines the test appends to `events`.
    Ui start_following(const fs::path& events, std::map<std::string, std::string> env,
                       const std::string& theme = "dark") {
        std::ofstream(events).close();
        std::ofstream(dir / "script.txt") << "follow " << events.string() << "\n";
        fs::create_directories(dir / "data" / "Zorvik");
        std::ofstream(dir / "data" / "Zorvik" / "ui-prefs.json")
            << R"({"hud_position":"bottom-center","menubar_position":"right","theme":")" << theme << R"("})";
        env["ZORVIK_CORE_EXE"] = ZORVIK_FAKE_CORE;
        env["ZORVIK_FAKE_CORE_SCRIPT"] = (dir / "script.txt").string();
        return start({"--minimised"}, env, real_program);
    }

    // The shell following the lines `send` appends, the left monitor the primary one, the root
    // window painted and the pointer at `x`,`y`.
    Ui start_shell(int x, int y, std::map<std::string, std::string> env = {}) {
        declare_monitors(0);
        paint_root();
        move_pointer(x, y);
        return start_following(dir / "events.jsonl", std::move(env));
    }
    void send(const std::string& line) {
        std::lock_guard l(send_mu);
        std::ofstream(dir / "events.jsonl", std::ios::app) << line << "\n" << std::flush;
    }
    std::mutex send_mu;
    static std::chrono::seconds limit() {
        return std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(90s));
    }
};

// Each overlay in turn, shown as the engine or its self-test shows it, placed apart from the
// others: the edge bar docked, the heads-up display held, the recording pill, the toolbar and the
// tip by the pointer.
TEST_F(OverlayShape, NoOverlayShowsBlackWherePageIsTransparent) {
    auto ui = start_shell(900, 250, {{"ZORVIK_HUD_HOLD", "1"}, {"ZORVIK_RECPILL_PROBE", "1"}});
    const auto limit = this->limit();

    ASSERT_TRUE(wait_log(ui, "menubar +800ms", limit)) << read_all(ui.log);
    ASSERT_TRUE(wait_log(ui, "hud held: asked the page", limit)) << read_all(ui.log);
    ASSERT_TRUE(wait_log(ui, "recpill probe: hwnd", limit)) << read_all(ui.log);
    for (const char* label : {"menubar", "hud", "recpill"}) {
        SCOPED_TRACE(label);
        const Look l = wait_clean(ui.pid, label);
        EXPECT_TRUE(l.read && l.painted > 0 && l.painted_shown > 0 && l.unpainted_black == 0) << describe(l);
    }
    {
        SCOPED_TRACE("toolbar");
        send(R"({"type":"toolbar","open":true,"actions":[{"id":"ocr","label":"Read Text","key":"R","icon":"scan"}]})");
        const Look l = wait_clean(ui.pid, "toolbar");
        EXPECT_TRUE(l.read && l.painted > 0 && l.painted_shown > 0 && l.unpainted_black == 0) << describe(l);
        send(R"({"type":"toolbar","open":false,"actions":[]})");
        auto gone = wait_window(ui.pid, "toolbar", false, limit);
        EXPECT_TRUE(gone && !gone->viewable);
    }
    {
        SCOPED_TRACE("tip");
        move_pointer(900, 600);
        send(R"({"type":"tip","message":"Transcribing"})");
        const Look l = wait_clean(ui.pid, "tip");
        EXPECT_TRUE(l.read && l.painted > 0 && l.painted_shown > 0 && l.unpainted_black == 0) << describe(l);
    }
    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
}

// The pick overlay takes the whole screen and must keep it: it paints the screen as it was under
// its outline, so the screen keeps its colour while the pick runs, the outline shows where the
// last hover put it, and nothing stays where earlier ones were.
TEST_F(OverlayShape, ThePickOverlayShowsTheScreenAsItWas) {
    declare_monitors(1);
    paint_root();
    auto ui = start_pick_dry_run();
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(60s));
    ASSERT_TRUE(wait_log(ui, "pick probe: holding the overlay for 3s", limit)) << read_all(ui.log);
    // The dry run's boxes: 200,200 96x28, then 640,380 320x160, last 40,0 220x24. The last
    // outline's left edge, then the middles of the two before.
    const std::vector<std::pair<int, int>> points{{41, 12}, {248, 214}, {800, 460}};
    const auto accent = [](unsigned long p) { return (p & 0xff) >= 0xe0 && (p >> 16) <= 0x30; };
    Screen seen;
    const bool kept = eventually(
        [&] {
            auto pick = find_window(ui.pid, "pick");
            if (!pick || !pick->viewable) return false;
            seen = read_screen(points);
            // The screen as it stood, kept for a look.
            (void)grab_png(DefaultRootWindow(d),
                           fs::path(ZORVIK_BINARY_DIR) / "artefacts" / "pick-without-compositor.png");
            return seen.background > 0.9 && accent(seen.at[0]) && seen.at[1] == kBackground &&
                   seen.at[2] == kBackground;
        },
        std::chrono::milliseconds(3s), std::chrono::milliseconds(100));
    EXPECT_TRUE(kept) << "under the pick the screen shows its colour on " << seen.background * 100
                      << "% of it; the outline's edge " << std::hex << (seen.at.empty() ? 0 : seen.at[0])
                      << ", where the earlier ones were " << (seen.at.size() < 3 ? 0 : seen.at[1]) << " and "
                      << (seen.at.size() < 3 ? 0 : seen.at[2]) << std::dec << "\n"
                      << read_all(ui.log);
    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
}

// With a compositor the pick overlay is left whole and blended, so it paints no picture of the
// screen: its own pixels are the page's, the last outline's edge and the hint painted, and
// nothing where the earlier outlines were.
TEST_F(OverlayShape, WithACompositorThePickOverlayIsItsPageAlone) {
    declare_monitors(1);
    paint_root();
    const Window owner = claim_compositor();
    auto ui = start_pick_dry_run();
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(60s));
    ASSERT_TRUE(wait_log(ui, "pick probe: holding the overlay for 3s", limit)) << read_all(ui.log);
    // The dry run's boxes as in the test above; the hint stands 40 px above the bottom, centred.
    const auto accent = [](unsigned long p) { return (p & 0xff) >= 0xe0 && ((p >> 16) & 0xff) <= 0x30; };
    std::string seen = "never shown";
    const bool alone = eventually(
        [&] {
            auto pick = find_window(ui.pid, "pick");
            if (!pick || !pick->viewable || shaped(ui.pid, "pick")) return false;
            XImage* own = XGetImage(d, pick->id, 0, 0, pick->w, pick->h, AllPlanes, ZPixmap);
            if (!own) return false;
            const unsigned long edge = XGetPixel(own, 41, 12), first = XGetPixel(own, 248, 214),
                                second = XGetPixel(own, 800, 460), hint = XGetPixel(own, pick->w / 2, pick->h - 58);
            XDestroyImage(own);
            seen = fmt::format("edge {:08x}, the earlier outlines {:08x} and {:08x}, the hint {:08x}", edge, first,
                               second, hint);
            return edge >> 24 == 0xff && accent(edge) && first >> 24 == 0 && second >> 24 == 0 && hint >> 24 != 0;
        },
        std::chrono::milliseconds(3s), std::chrono::milliseconds(100));
    EXPECT_TRUE(alone) << seen << "\n" << read_all(ui.log);
    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
    release_compositor(owner);
}

// A compositor owning the screen's selection gets the overlay whole (it blends the page itself);
// once it goes, the overlay is cut to its page again without being shown anew. Either way the
// recording pill, beside a region or shy in a corner, stands whole on its window's stage.
TEST_F(OverlayShape, ACompositorComingAndGoingIsFollowed) {
    declare_monitors(0);
    paint_root();
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(90s));
    // The probe's pill and the stage's padding around it, less in the compact window.
    for (const auto& [probe, pad] : {std::pair<const char*, int>{"1", 14}, {"shy", 4}}) {
        SCOPED_TRACE(probe);
        const Window owner = claim_compositor();
        auto ui = start_following(dir / "events.jsonl", {{"ZORVIK_RECPILL_PROBE", probe}});
        ASSERT_TRUE(wait_log(ui, "recpill probe: done", limit)) << read_all(ui.log);
        auto pill = find_window(ui.pid, "recpill");
        ASSERT_TRUE(pill && pill->viewable);
        EXPECT_FALSE(shaped(ui.pid, "recpill"));
        Look whole;
        EXPECT_TRUE(eventually(
            [&] {
                whole = look(*pill, kHalf);
                return fills_stage(whole, pill->w, pill->h, pad);
            },
            std::chrono::milliseconds(10s), std::chrono::milliseconds(100)))
            << pill->w << "x" << pill->h << ": " << describe(whole);
        release_compositor(owner);
        EXPECT_TRUE(eventually([&] { return shaped(ui.pid, "recpill"); }, std::chrono::milliseconds(10s),
                               std::chrono::milliseconds(100)));
        const Look l = wait_clean(ui.pid, "recpill", kHalf);
        EXPECT_TRUE(l.read && l.painted > 0 && l.painted_shown > 0 && l.unpainted_black == 0 &&
                    fills_stage(l, pill->w, pill->h, pad))
            << pill->w << "x" << pill->h << ": " << describe(l);
        kill(ui.pid, SIGTERM);
        EXPECT_TRUE(wait_exit(ui.pid).has_value());
    }
}

// The pointer popups are opaque windows their pages fill with a card, shown whole, with a
// compositor and without one; in the light theme, where a dark corner stands out.
TEST_F(OverlayShape, ThePopupsShowTheirWholeCards) {
    declare_monitors(0);
    paint_root();
    const std::pair<const char*, const char*> popups[] = {
        {"translate", R"({"type":"translation","original":"Guten Morgen","text":"Good morning","language":"English"})"},
        {"notice", R"({"type":"error","message":"notes-auto: the notes model could not be reached"})"},
        {"usage",
         R"({"type":"usage","email":null,"status":"loading","meters":[],"credits":null,"fetched_at":null,"stale":false,"error":null})"},
    };
    for (const bool compositor : {false, true}) {
        SCOPED_TRACE(compositor ? "with a compositor" : "without one");
        const Window owner = compositor ? claim_compositor() : 0;
        move_pointer(100, 100);
        auto ui = start_following(dir / "events.jsonl", {}, "light");
        ASSERT_TRUE(wait_log(ui, "menubar +800ms", limit())) << read_all(ui.log);
        for (const auto& [label, event] : popups) {
            SCOPED_TRACE(label);
            send(event);
            std::string faults = "never shown";
            Picture pic;
            const bool whole = eventually(
                [&] {
                    auto w = find_window(ui.pid, label);
                    if (!w || !w->viewable) return false;
                    pic = picture(w->id);
                    faults = card_faults(pic);
                    return faults.empty();
                },
                std::chrono::milliseconds(limit()), std::chrono::milliseconds(100));
            if (!whole)
                write_png(pic, fs::path(ZORVIK_BINARY_DIR) / "artefacts" /
                                   fmt::format("popup-{}-{}.png", label, compositor ? "composited" : "bare"));
            EXPECT_TRUE(whole) << faults;
        }
        kill(ui.pid, SIGTERM);
        EXPECT_TRUE(wait_exit(ui.pid).has_value());
        if (owner) release_compositor(owner);
    }
}

// The heads-up display opens its mode row above its status row when listening starts and folds it
// again a few seconds later. Whether the row is open, folded within the showing or was open when
// the display last hid, the screen shows nothing above the panel but its shadow's edge: neither
// the row's place nor a first frame of the page's whole window. With a compositor the same holds
// of what the window paints.
TEST_F(OverlayShape, TheHudShowsNothingAboveItsPanel) {
    for (const bool compositor : {false, true}) {
        SCOPED_TRACE(compositor ? "with a compositor" : "without one");
        const Window owner = compositor ? claim_compositor() : 0;
        // How long a trail of the page's earlier frames may stay. With a compositor the window
        // shows a fresh picture of the page within a frame or two; WebKit's own one keeps trails
        // for seconds.
        const std::chrono::milliseconds trails = compositor ? 2s : 10s;
        auto ui = start_shell(900, 250);
        auto send_state = [&](const std::string& state) { send(R"({"type":"state","state":")" + state + "\"}"); };
        const auto limit = this->limit();
        ASSERT_TRUE(wait_log(ui, "hud rendered: idle", limit)) << read_all(ui.log);
        // What the panel paints above its top: its shadow's faint edge.
        constexpr int kShadow = 16;
        struct Step {
            const char* send;   // the state the engine goes to, or none
            const char* modes;  // the row as the page then lays it out
            const char* state;
        };
        const Step steps[] = {
            {"listening", "open", "listening"},
            // Hidden with its row open, then shown while busy: the row stays folded.
            {"idle", nullptr, nullptr},
            {"processing", "shut", "processing"},
            {"listening", "open", "listening"},
            // The row folds by itself within this showing.
            {nullptr, "shut", "listening"},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(
                fmt::format("{} -> {}", step.send ? step.send : "(nothing)", step.modes ? step.modes : "hidden"));
            if (!step.modes) {
                send_state(step.send);
                auto gone = wait_window(ui.pid, "hud", false, limit);
                ASSERT_TRUE(gone && !gone->viewable);
                continue;
            }
            const std::string settled =
                fmt::format("hud geometry (settled, modes={}, state={})", step.modes, step.state);
            const int before = count_in(ui.log, settled);
            if (step.send) send_state(step.send);
            ASSERT_TRUE(eventually([&] { return count_in(ui.log, settled) > before; }, std::chrono::milliseconds(limit),
                                   std::chrono::milliseconds(100)))
                << read_all(ui.log);
            const int panel_top = logged_number(ui, settled, "panelTop=");
            ASSERT_GT(panel_top, kShadow) << read_all(ui.log);
            int top = -1;
            const bool clean = eventually(
                [&] {
                    auto w = find_window(ui.pid, "hud");
                    if (!w || !w->viewable) return false;
                    top = compositor ? painted_top(*w) : shown_top(*w);
                    return top >= panel_top - kShadow && top <= panel_top;
                },
                trails, std::chrono::milliseconds(100));
            if (!clean)
                keep_screen(fmt::format("hud-{}-{}-{}.png", step.state, step.modes,
                                        compositor ? "composited" : "without-compositor"));
            EXPECT_TRUE(clean) << "the panel's top at " << panel_top << ", the display shows from " << top;
        }
        kill(ui.pid, SIGTERM);
        EXPECT_TRUE(wait_exit(ui.pid).has_value());
        if (owner) release_compositor(owner);
    }
}

// The edge bar docked as a pill: its page paints the pill alone, 7 wide at the window's outer
// edge, and the screen shows nothing else of its window (not the theme's colour its page first
// painted the whole window in); with a compositor, its window paints nothing else.
TEST_F(OverlayShape, TheEdgeBarShowsItsPillAlone) {
    for (const bool compositor : {false, true}) {
        SCOPED_TRACE(compositor ? "with a compositor" : "without one");
        const Window owner = compositor ? claim_compositor() : 0;
        auto ui = start_shell(900, 250);
        const auto limit = this->limit();
        ASSERT_TRUE(wait_log(ui, "menubar +800ms (Pill)", limit)) << read_all(ui.log);
        const auto in = [&](const Win& w, int x, int y, int width, int height) {
            return compositor ? painted_in(w, x, y, width, height) : shown_in(w, x, y, width, height);
        };
        int beside = -1, pill = -1;
        const bool clean = eventually(
            [&] {
                auto w = find_window(ui.pid, "menubar");
                if (!w || !w->viewable || w->w < 12) return false;
                beside = in(*w, 0, 0, w->w - 7, w->h);
                pill = in(*w, w->w - 6, w->h / 2 - 10, 5, 20);
                return beside == 0 && pill == 100;
            },
            std::chrono::milliseconds(10s), std::chrono::milliseconds(100));
        if (!clean) keep_screen(compositor ? "edge-bar-composited.png" : "edge-bar-without-compositor.png");
        EXPECT_TRUE(clean) << "beside the pill " << beside << "/0, the pill " << pill << "/100";
        kill(ui.pid, SIGTERM);
        EXPECT_TRUE(wait_exit(ui.pid).has_value());
        if (owner) release_compositor(owner);
    }
}

// The toolbar fans its buttons out from its centre: once they stand, nothing shows on the way
// they came, and the same holds when it is shown again.
TEST_F(OverlayShape, TheToolbarShowsNothingWhereItsButtonsPassed) {
    auto ui = start_shell(900, 400);
    const auto limit = this->limit();
    ASSERT_TRUE(wait_log(ui, "menubar +800ms", limit)) << read_all(ui.log);
    const std::string open =
        R"({"type":"toolbar","open":true,"actions":[{"id":"ocr","label":"Read Text","key":"R","icon":"scan"}]})";
    // The page's fan: its centre (the close button, 26 across) at 170,144 and the one action
    // (58 across) straight above it at 170,52; between them its way out.
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        send(open);
        int centre = -1, action = -1, between = -1;
        const bool clean = eventually(
            [&] {
                auto w = find_window(ui.pid, "toolbar");
                if (!w || !w->viewable) {
                    // Gone by itself (it expires when the machine is slow): shown again.
                    if (w) send(open);
                    return false;
                }
                centre = shown_in(*w, 165, 139, 10, 10);
                action = shown_in(*w, 160, 42, 20, 20);
                between = shown_in(*w, 160, 100, 20, 20);
                return centre == 100 && action == 400 && between == 0;
            },
            std::chrono::milliseconds(10s), std::chrono::milliseconds(100));
        if (!clean) keep_screen(fmt::format("toolbar-{}-without-compositor.png", showing));
        EXPECT_TRUE(clean) << "shown: centre " << centre << "/100, action " << action << "/400, between " << between
                           << "/0";
        send(R"({"type":"toolbar","open":false,"actions":[]})");
        auto gone = wait_window(ui.pid, "toolbar", false, limit);
        EXPECT_TRUE(gone && !gone->viewable);
    }
    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
}

// Over a bright screen, nothing dark shows beside the heads-up display's panel: not its soft
// shadow (see-through black, which the server would show black), and not the mode row's slice
// above the panel once the row has folded. Each wait's length is kept as the test's property.
TEST_F(OverlayShape, NothingDarkShowsBesideTheHudsPanel) {
    declare_monitors(0);
    paint_root(kBright);
    move_pointer(900, 250);
    auto ui = start_following(dir / "events.jsonl", {});
    const auto limit = this->limit();
    ASSERT_TRUE(wait_log(ui, "hud rendered: idle", limit)) << read_all(ui.log);
    // The microphone's level as a voice moves it, so the meter keeps the page painting.
    std::jthread voice([this](std::stop_token stop) {
        for (int n = 0; !stop.stop_requested(); ++n) {
            send(fmt::format(R"({{"type":"level","level":{}}})", (n % 10) / 10.0));
            std::this_thread::sleep_for(60ms);
        }
    });
    // Opened with its mode row as listening starts, then folded by itself within the showing.
    for (const char* modes : {"open", "shut"}) {
        SCOPED_TRACE(modes);
        const std::string settled = fmt::format("hud geometry (settled, modes={}, state=listening)", modes);
        const int before = count_in(ui.log, settled);
        if (std::string(modes) == "open") send(R"({"type":"state","state":"listening"})");
        ASSERT_TRUE(eventually([&] { return count_in(ui.log, settled) > before; }, std::chrono::milliseconds(limit),
                               std::chrono::milliseconds(50)))
            << read_all(ui.log);
        // The page's line gives the panel's top and bottom; its sides are where the page paints the
        // panel's middle row.
        const int top = logged_number(ui, settled, "panelTop="), bottom = logged_number(ui, settled, "panelBottom=");
        ASSERT_TRUE(top > 0 && bottom > top) << read_all(ui.log);
        const auto hud = find_window(ui.pid, "hud");
        ASSERT_TRUE(hud.has_value());
        const auto [left, right] = painted_span(*hud, (top + bottom) / 2);
        ASSERT_TRUE(left > 0 && right > left) << "painted from " << left << " to " << right;
        const auto [seen, took] = wait_nothing_dark_around(
            ui.pid, "hud",
            [&] {
                return std::vector<Box>{{left, top, right - left, bottom - top}};
            },
            0.9, fmt::format("hud-{}-on-bright.png", modes));
        RecordProperty(fmt::format("hud_{}_clean_ms", modes), static_cast<int>(took.count()));
        EXPECT_TRUE(seen.dark_outside == 0 && seen.inside_shown > 0.9)
            << "dark beside the panel: " << seen.dark_outside << " pixels; the panel shown on "
            << seen.inside_shown * 100 << "% of it; looks (dark pixels/share shown):" << seen.trace;
    }
    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
}

// Over a bright screen, nothing dark shows beside the toolbar's buttons once they stand: not their
// shadows, nor the way they fanned out along, at each showing.
TEST_F(OverlayShape, NothingDarkShowsBesideTheToolbarsButtons) {
    declare_monitors(0);
    paint_root(kBright);
    move_pointer(900, 400);
    auto ui = start_following(dir / "events.jsonl", {});
    ASSERT_TRUE(wait_log(ui, "menubar +800ms", limit())) << read_all(ui.log);
    const std::string open =
        R"({"type":"toolbar","open":true,"actions":[{"id":"ocr","label":"Read Text","key":"R","icon":"scan"}]})";
    // The buttons where the page last said they stand, each with the ring it shows under the
    // pointer (2 wide, 1 off).
    const auto buttons = [&] {
        std::vector<Box> out;
        const std::string log = read_all(ui.log);
        const auto at = log.rfind("toolbar fan: ");
        if (at == std::string::npos) return out;
        std::istringstream line(log.substr(at + 13, log.find('\n', at) - at - 13));
        Box b;
        char comma, times, semicolon;
        while (line >> b.x >> comma >> b.y >> b.w >> times >> b.h) {
            out.push_back(Box{b.x - 3, b.y - 3, b.w + 6, b.h + 6});
            line >> semicolon;
        }
        return out;
    };
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        const int fanned = count_in(ui.log, "toolbar fan: ");
        send(open);
        ASSERT_TRUE(eventually([&] { return count_in(ui.log, "toolbar fan: ") > fanned; },
                               std::chrono::milliseconds(limit()), std::chrono::milliseconds(50)))
            << read_all(ui.log);
        const auto [seen, took] =
            wait_nothing_dark_around(ui.pid, "toolbar", buttons, 0.5, fmt::format("toolbar-{}-on-bright.png", showing));
        RecordProperty(fmt::format("toolbar_{}_clean_ms", showing), static_cast<int>(took.count()));
        EXPECT_TRUE(seen.dark_outside == 0 && seen.inside_shown > 0.5)
            << "dark beside the buttons: " << seen.dark_outside << " pixels; the buttons shown on "
            << seen.inside_shown * 100 << "% of their boxes; looks (dark pixels/share shown):" << seen.trace;
        send(R"({"type":"toolbar","open":false,"actions":[]})");
        auto gone = wait_window(ui.pid, "toolbar", false, limit());
        EXPECT_TRUE(gone && !gone->viewable);
    }
    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
}
