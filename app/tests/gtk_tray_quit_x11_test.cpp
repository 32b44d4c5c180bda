// Closing the main window where no panel shows the tray's icon: zorvik-ui on a session bus of
// its own, where this test plays (or does not play) the panel's StatusNotifier watcher and host.
// With no host the close quits as the tray's Quit does; while a host is registered it hides the
// window and the program keeps running.
#include "support/status_notifier_bus.h"

using namespace zorvik::test_desktop;

namespace {

constexpr std::string_view kNoHost = "tray: no StatusNotifier host shows the icon";
constexpr std::string_view kHost = "tray: a StatusNotifier host shows the icon";

class TrayQuit : public StatusNotifierDesktop {
protected:
    Ui start_ui() { return start({}, {{"DBUS_SESSION_BUS_ADDRESS", address_}}, real_program); }

    // Waits for the log line's `n`th appearance while the watcher answers on this thread.
    bool logged(const Ui& ui, std::string_view line, int n = 1) {
        return pump_until([&] { return count_in(ui.log, line) >= n; }, 60s);
    }

    // The close a window manager's title bar sends: the EWMH request, which openbox turns into
    // WM_DELETE_WINDOW for the program.
    void wm_close(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = CurrentTime;
        e.xclient.data.l[1] = 2;  // a pager or the user
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(d);
    }

    static bool alive(pid_t pid) {
        const std::string stat = read_all(fs::path("/proc") / std::to_string(pid) / "stat");
        const auto close = stat.rfind(')');
        return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
    }

    // The main window, shown, once the engine runs; its engine's process id in `engine`.
    std::optional<Win> shown_with_engine(const Ui& ui, pid_t& engine) {
        const auto limit = std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(60s));
        auto main = wait_window(ui.pid, "main", true, limit);
        if (!main || !main->viewable) return std::nullopt;
        std::vector<pid_t> engines;
        if (!zorvik::test_support::eventually([&] { return !(engines = engine_children(ui.pid)).empty(); }, 30s, 100ms))
            return std::nullopt;
        engine = engines.front();
        return main;
    }

    // The main window into `main`, as shown_with_engine finds it, once the shell has found no
    // host for its icon.
    void shown_without_host(const Ui& ui, pid_t& engine, Win& main) {
        auto shown = shown_with_engine(ui, engine);
        ASSERT_TRUE(shown) << read_all(ui.log);
        ASSERT_TRUE(logged(ui, kNoHost)) << read_all(ui.log);
        main = *shown;
    }

    // Closing the main window ends the shell (exit code 0) and the engine, which stopped on its
    // own when told to rather than being killed.
    void expect_close_quits(const Ui& ui, Window main, pid_t engine) {
        wm_close(main);
        EXPECT_TRUE(logged(ui, "main window closed with no tray to hide it in: quitting")) << read_all(ui.log);
        EXPECT_EQ(wait_exit(ui.pid, std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(30s))),
                  0)
            << read_all(ui.log);
        EXPECT_TRUE(zorvik::test_support::eventually([&] { return !alive(engine); }, 10s, 20ms))
            << "the engine outlived the shell";
        EXPECT_NE(read_all(ui.log).find("core: stopped: exited cleanly"), std::string::npos) << read_all(ui.log);
    }

    // Closing the main window where a tray holds the icon hides it and the shell runs on.
    void expect_close_hides(const Ui& ui, Window main) {
        wm_close(main);
        ASSERT_TRUE(logged(ui, "main window closed: hidden in the tray")) << read_all(ui.log);
        const auto limit = std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(30s));
        auto hidden = wait_window(ui.pid, "main", false, limit);
        ASSERT_TRUE(hidden);
        EXPECT_FALSE(hidden->viewable);
        EXPECT_TRUE(alive(ui.pid));
    }
};

}  // namespace

// No watcher at all (a plain window manager), and a watcher no host has registered with (an
// indicator service with no panel showing its icons): the tray cannot be reached.
TEST_F(TrayQuit, WithNoHostClosingTheMainWindowQuitsAsTheTraysQuitDoes) {
    for (bool watcher : {false, true}) {
        SCOPED_TRACE(watcher ? "a watcher without a host" : "no watcher");
        if (watcher) {
            watcher_.host = false;
            serve_watcher();
        }
        auto ui = start_ui();
        pid_t engine = -1;
        Win main;
        ASSERT_NO_FATAL_FAILURE(shown_without_host(ui, engine, main));
        expect_close_quits(ui, main.id, engine);
    }
}

// A host that registers after the start brings the hiding back; one that goes away takes it
// away again.
TEST_F(TrayQuit, AHostThatAppearsLaterMakesTheCloseHideTheWindow) {
    auto ui = start_ui();
    pid_t engine = -1;
    Win main;
    ASSERT_NO_FATAL_FAILURE(shown_without_host(ui, engine, main));

    // The watcher starts without a host (the shell asks it and still finds none), then a panel's
    // host registers, which the watcher announces.
    watcher_.host = false;
    serve_watcher();
    ASSERT_TRUE(pump_until([&] { return watcher_.host_asked > 0; }, 60s)) << read_all(ui.log);
    register_host();
    ASSERT_TRUE(logged(ui, kHost)) << read_all(ui.log);

    ASSERT_NO_FATAL_FAILURE(expect_close_hides(ui, main.id));
    // Still running, and still following the bus: the watcher going away is noticed.
    stop_watcher();
    ASSERT_TRUE(logged(ui, kNoHost, 2)) << read_all(ui.log);
    EXPECT_TRUE(alive(ui.pid));
    EXPECT_TRUE(alive(engine));

    // A second start brings the window back; with no host now, closing it quits.
    auto second = start_ui();
    EXPECT_EQ(wait_exit(second.pid), 0);
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(30s));
    auto again = wait_window(ui.pid, "main", true, limit);
    ASSERT_TRUE(again && again->viewable);
    expect_close_quits(ui, again->id, engine);
}

// With no watcher on the bus the indicator puts a plain icon in a system tray (the XEmbed kind)
// where one runs: there the close hides the window too.
TEST_F(TrayQuit, WithoutAWatcherASystemTrayHoldsTheIconAndTheCloseHides) {
    // What matters of a system tray here: the owner of the screen's tray selection.
    struct SystemTray {
        Display* d;
        Window w;
        ~SystemTray() {
            XDestroyWindow(d, w);
            XSync(d, False);
        }
    } tray{d, XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0)};
    const Atom selection = XInternAtom(d, ("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d))).c_str(), False);
    XSetSelectionOwner(d, selection, tray.w, CurrentTime);
    XSync(d, False);
    ASSERT_EQ(XGetSelectionOwner(d, selection), tray.w);

    auto ui = start_ui();
    pid_t engine = -1;
    Win main;
    ASSERT_NO_FATAL_FAILURE(shown_without_host(ui, engine, main));
    ASSERT_NO_FATAL_FAILURE(expect_close_hides(ui, main.id));
    kill(ui.pid, SIGTERM);
    EXPECT_EQ(wait_exit(ui.pid), 0);
}
