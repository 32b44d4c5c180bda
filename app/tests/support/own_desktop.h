#pragma once
// The desktop fixture on an X server of the test's own (Xvfb with openbox): two RandR monitors
// side by side, the active window, a warped pointer.
#include "desktop_fixture.h"
// After the fixture (and gtest): Xlib's macros.
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

namespace zorvik::test_desktop {

constexpr int kScreenW = 1280, kScreenH = 800;

// A private X server with its own window manager, so that monitors and focus belong to this
// test alone.
class OwnDesktop : public Desktop {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/openbox")) GTEST_SKIP() << "no Xvfb or openbox";
        int n = 150 + getpid() % 700;
        while (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) ++n;
        display_ = ":" + std::to_string(n);
        xvfb_ = spawn({"/usr/bin/Xvfb", display_, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i)
            std::this_thread::sleep_for(100ms);
        setenv("DISPLAY", display_.c_str(), 1);
        Desktop::SetUp();
        if (!d) return;
        wm_ = spawn({"/usr/bin/openbox"});
        // openbox has taken the screen once it names itself on the root window.
        for (int i = 0; i < 100 && !wm_running(); ++i) std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(wm_running());
    }
    void TearDown() override {
        Desktop::TearDown();
        for (pid_t p : {wm_, xvfb_})
            if (p > 0) {
                kill(p, SIGTERM);
                waitpid(p, nullptr, 0);
            }
    }

    static pid_t spawn(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        return pid;
    }

    bool wm_running() {
        return d && XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True) != None &&
               wm_name(DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", "WINDOW").has_value();
    }

    // Two monitors side by side; `primary` (0 or 1) is the primary one. Xvfb has one output
    // and a monitor may hold it alone: the primary one takes it, the other is declared without
    // one (GTK does not list such a monitor; the shell reads the RandR list itself).
    void declare_monitors(int primary) {
        const MonitorBox left{0, 0, kScreenW / 2, kScreenH}, right{kScreenW / 2, 0, kScreenW / 2, kScreenH};
        declare_layout(primary == 0 ? std::vector<MonitorBox>{left, right} : std::vector<MonitorBox>{right, left});
    }

    struct MonitorBox {
        int x = 0, y = 0, w = 0, h = 0;
    };
    // Monitors in this order: the first is the primary one and holds Xvfb's output, the others
    // are declared without one. They may reach past the screen.
    void declare_layout(const std::vector<MonitorBox>& monitors) {
        Window root = DefaultRootWindow(d);
        int n = 0;
        if (XRRMonitorInfo* old = XRRGetMonitors(d, root, False, &n)) {
            for (int i = 0; i < n; ++i) XRRDeleteMonitor(d, root, old[i].name);
            XRRFreeMonitors(old);
        }
        XRRScreenResources* res = XRRGetScreenResources(d, root);
        ASSERT_TRUE(res && res->noutput > 0);
        RROutput output = res->outputs[0];
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            XRRMonitorInfo m{};
            m.name = XInternAtom(d, ("MONITOR" + std::to_string(i)).c_str(), False);
            m.primary = i == 0;
            m.x = monitors[i].x;
            m.y = monitors[i].y;
            m.width = monitors[i].w;
            m.height = monitors[i].h;
            m.mwidth = 300;
            m.mheight = 400;
            m.noutput = i == 0 ? 1 : 0;
            m.outputs = i == 0 ? &output : nullptr;
            XRRSetMonitor(d, root, &m);
        }
        XRRFreeScreenResources(res);
        XSync(d, False);
        int count = 0;
        if (XRRMonitorInfo* now = XRRGetMonitors(d, root, False, &count)) XRRFreeMonitors(now);
        ASSERT_EQ(count, static_cast<int>(monitors.size()));
    }

    Window active_window() {
        Atom prop = XInternAtom(d, "_NET_ACTIVE_WINDOW", False), actual;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        Window w = 0;
        if (XGetWindowProperty(d, DefaultRootWindow(d), prop, 0, 1, False, XA_WINDOW, &actual, &format, &n, &after,
                               &data) == Success &&
            data && n == 1)
            w = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        if (data) XFree(data);
        return w;
    }

    // The active window once one is (0 when none becomes active in time).
    Window wait_active_window() {
        Window w = 0;
        for (int i = 0; i < 100 && (w = active_window()) == 0; ++i) std::this_thread::sleep_for(100ms);
        return w;
    }

    // Whether a click at (x, y) on the screen lands inside the window's shape: without a
    // compositor an overlay takes clicks only where its page is drawn.
    bool shape_holds(const Win& w, int x, int y) {
        int n = 0, order = 0;
        XRectangle* rects = XShapeGetRectangles(d, w.id, ShapeBounding, &n, &order);
        bool in = false;
        for (int i = 0; i < n && !in; ++i)
            in = x >= w.x + rects[i].x && x < w.x + rects[i].x + rects[i].width && y >= w.y + rects[i].y &&
                 y < w.y + rects[i].y + rects[i].height;
        if (rects) XFree(rects);
        return in;
    }

    void move_pointer(int x, int y) {
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
        XSync(d, False);
    }

    // Whether the server has the pointer at (x, y), as another client asking now would find it.
    bool pointer_at(int x, int y) {
        return test_support::eventually(
            [&] {
                Window root, child;
                int rx = -1, ry = -1, wx, wy;
                unsigned mask;
                XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
                return rx == x && ry == y;
            },
            5s, 20ms);
    }

    // The shell with a stand-in engine that hangs, running the pick overlay's dry run and
    // holding the overlay up for 3 s.
    Ui start_pick_dry_run() {
        std::ofstream(dir / "script.txt") << "hang\n";
        return start({"--minimised"},
                     {{"ZORVIK_CORE_EXE", ZORVIK_FAKE_CORE},
                      {"ZORVIK_FAKE_CORE_SCRIPT", (dir / "script.txt").string()},
                      {"ZORVIK_PICK_PROBE", "dry"},
                      {"ZORVIK_PICK_HOLD", "+3"}},
                     real_program);
    }

    std::string display_;
    pid_t xvfb_ = -1, wm_ = -1;
};

}  // namespace zorvik::test_desktop
