// zorvik-ui: the desktop application. Start-up, the setup step once the loop runs, and exit.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

#include "gtk/webview/bundle.h"
#include "command_table/feature_states.h"
#include "gtk/shell/facilities.h"
#include "gtk/windows/guard.h"
#include "gtk/windows/menubar_window.h"
#include "shell/activation_guard.h"
#include "gtk/windows/overlay.h"
#include "gtk/webview/page_background.h"
#include "gtk/pick/pick_window.h"
#include "gtk/windows/recpill_window.h"
#include "gtk/windows/desktop_reads.h"
#include "gtk/webview/main_thread.h"
#include "gtk/shell/probes.h"
#include "recording/recorder.h"
#include "recording/state.h"
#include "shell/json_text.h"
#include "shell/probe_log.h"
#include "zorvik/common/text.h"
#include "engine_link/core.h"
#include "gtk/shell/single_instance.h"
#include "surface/app_config.h"
#include "surface/surface.h"
#include "gtk/windows/tip_window.h"
#include "gtk/windows/toolbar_window.h"
#include "gtk/windows/tray.h"
#include "gtk/webview/webviews.h"
#include "zorvik/common/paths.h"
#include "zorvik/platform/env.h"
#include "zorvik/platform/std_stream.h"
#include "zorvik/common/thread.h"

namespace zorvik::shell::gtk {
namespace {

struct AppContext {
    std::vector<WindowSpec> windows;
    std::size_t bundle_files = 0;
};

// The declared configuration with the embedded bundle.
AppContext generate_context() {
    AppContext c;
    for (const auto& w : declared_windows()) c.windows.push_back(w);
    c.bundle_files = bundle_files().size();
    return c;
}

// Built on a thread with an 8 MiB stack, waited for; a thread the system refuses is an error.
Result<AppContext> generate_context_on_big_stack() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u << 20);
    AppContext out;
    pthread_t t;
    auto body = +[](void* p) -> void* {
        pthread_setname_np(pthread_self(), "generate context");
        *static_cast<AppContext*>(p) = generate_context();
        return nullptr;
    };
    const int rc = pthread_create(&t, &attr, body, &out);
    pthread_attr_destroy(&attr);
    if (rc != 0) return failf("failed to spawn thread: {}", std::strerror(rc));
    pthread_join(t, nullptr);
    return out;
}

// A tray action whose thread the system refuses is told in the probe log, not fatal.
void spawn_or_log(std::string_view what, std::function<void()> body) {
    if (auto s = spawn_detached(std::move(body)); !s) probe_log(fmt::format("tray {}: {}", what, s.error().message()));
}

struct Running {
    std::shared_ptr<App> app;
    std::shared_ptr<WebShell> shell;
    std::shared_ptr<Surface> surface;
    std::shared_ptr<ScreenRecorder> recorder;
    std::vector<std::string> argv;
    std::shared_ptr<GtkCapture> capture;
    bool quitting = false;
};
Running* running = nullptr;

void quit_app() {
    if (!running || running->quitting) return;
    running->quitting = true;
    gtk_main_quit();
}

// The tray's Settings and the second start: the main window forward, without the guard
// handing the foreground back to where it was.
void show_settings() {
    auto fg = foreground_window();
    probe_log(fmt::format("settings: foreground was 0x{:x} {}", fg.handle, debug_quoted(fg.title)));
    probe_log(fmt::format("hud guard: {} activation(s) of a non-activating window seen, {} foreground restore(s)",
                          guard_activations().load(), guard_restores().load()));
    guard_hold_off(1500);
    auto& shell = *running->shell;
    if (!shell.exists("main")) return;
    (void)shell.show("main");
    (void)shell.unminimise("main");
    (void)shell.focus("main");
}

void on_second_instance(const std::vector<std::string>& argv) {
    std::string list = "[";
    for (std::size_t i = 0; i < argv.size(); ++i) list += (i ? ", " : "") + debug_quoted(argv[i]);
    list += "]";
    probe_log(fmt::format("single-instance: second launch refused, argv={}", list));
    for (const auto& a : argv)
        if (a == "--minimised") return;
    show_settings();
}

Status prepare_overlay(WebShell& shell, const std::string& label) {
    const auto& conf = app_identity().config_name;
    if (!shell.exists(label)) return fail(fmt::format("{} window missing from {}", label, conf));
    auto xid = shell.native_handle(label);
    if (!xid) return fail("no HWND: the window has no X11 window yet");
    // A style that did not stick is told in the probe log; the window still works.
    auto style = make_noactivate_topmost(shell, label);
    auto text = style ? describe_ex_style(*style) : style.error().message();
    if (auto g = install_activation_guard(shell, label); !g) return g;
    probe_log(fmt::format("{}: window 0x{:x} {}", label, *xid, text));
    return {};
}

Status install_hud_listeners(Running& r, const std::string& label) {
    if (!r.shell->exists(label))
        return fail(fmt::format("{} window missing from {}", label, app_identity().config_name));
    if (GtkWindow* w = r.shell->gtk_window(label)) {
        auto* name = new std::string(label);
        g_signal_connect_data(
            w, "map", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                guard_on_window_created(*running->shell, *static_cast<std::string*>(d));
            }),
            name, [](gpointer d, GClosure*) { delete static_cast<std::string*>(d); }, GConnectFlags(0));
    }
    spawn_child_window_guard(r.shell, label);
    return {};
}

TrayActions tray_actions(Running& r) {
    TrayActions a;
    a.show_settings = [] { show_settings(); };
    a.show_tab = [app = r.app](std::string_view tab) { (void)emit_text(app->pages(), page_event::show_tab, tab); };
    a.send_to_core = [app = r.app](std::string_view line) { (void)send_to_core(app->engine_link(), line); };
    a.start_capture = [] { spawn_or_log("capture", [] { running->app->capture().start_capture(false); }); };
    add_recorder_actions(a, r.surface, r.recorder);
    a.quit = [] { quit_app(); };
    a.spawn = [](std::function<void()> body) { return spawn_detached(std::move(body)).has_value(); };
    return a;
}

Status setup_app(Running& r) {
    auto& shell = *r.shell;
    if (auto s = prepare_overlay(shell, "hud"); !s) return s;
    if (auto s = prepare_overlay(shell, "menubar"); !s) return s;
    // The hidden windows of the tip, pill, toolbar and capture modules: their first showing only
    // shows them, with their pages loaded.
    prepare_tip_window(r.shell);
    prepare_recpill_window(r.shell);
    if (auto s = create_toolbar_window(r.shell); !s)
        probe_log(fmt::format("toolbar prepare FAILED: {}", s.error().message()));
    r.capture->prepare_capture_window();
    (void)escape_presses();  // the popups' Escape listener is in place before any popup shows
    // Parked by the primary monitor's full size (its origin not added), until place_hud moves it.
    if (auto m = primary_monitor_area())
        (void)shell.move_to("hud", hud_start_position(m->bounds.w, m->bounds.h, m->scale));
    for (const char* label : {"hud", "menubar"})
        if (auto s = install_hud_listeners(r, label); !s) return s;
    spawn_menubar_placement(r.shell, r.surface->paths().ui_prefs);
    auto hud = shell.native_handle("hud");
    if (!hud) return fail("no HWND: the heads-up display has no X11 window");
    ProbeContext pc{r.app, r.shell};
    if (switch_on("ZORVIK_TOOLBAR_PROBE")) start_toolbar_probe(pc);
    if (switch_on("ZORVIK_HUD_HOLD"))
        start_hud_hold(pc, *hud);
    else if (switch_on("ZORVIK_HUD_PROBE"))
        start_hud_probe(pc);
    for (const auto& a : r.argv)
        if (a == "--minimised") {
            if (shell.exists("main")) (void)shell.hide("main");
            break;
        }
    apply_first_run_autostart(r.surface->paths(), r.surface->facilities().program_path());
    if (auto t = build_tray(*r.app, tray_actions(r)); !t) probe_log(fmt::format("tray: {}", t.error().message()));
    if (auto c = spawn_core(r.app); !c) {
        probe_log(fmt::format("core: {}", c.error().message()));
        report_core_start_error(*r.app, c.error().message());
    }
    if (switch_on("ZORVIK_CORE_PROBE")) start_core_probe(pc);
    if (switch_on("ZORVIK_CAPTURE_PROBE")) start_capture_probe(pc);
    if (switch_on("ZORVIK_LIBRARY_PROBE")) start_library_probe(pc);
    if (auto v = platform::env_raw("ZORVIK_RECPILL_PROBE"); v && *v != "0" && switch_on("ZORVIK_RECPILL_PROBE"))
        start_recpill_probe(pc, *v == "shy");
    return {};
}

}  // namespace

int run(int argc, char** argv) {
    platform::ignore_broken_pipe();
    std::vector<std::string> args(argv, argv + argc);
    std::string cwd;
    if (char* c = getcwd(nullptr, 0)) {
        cwd = c;
        free(c);
    }
    // The page process without the script engine's compilers: the pages are panels and lists
    // that its interpreter runs fast enough (the library's 5,000 rows and the capture window
    // measured alike), and the compilers cost it some 30 MB. Set before the first view starts
    // the process, which inherits it; a user's own wins.
    g_setenv("JSC_useJIT", "false", FALSE);
    // The shell draws nothing with GL, and GTK's probe for it would load the GL driver into the
    // shell for good (with a software driver, its compiler: some 50 MB resident). GTK reads the
    // switch once, here; it is not left for the programs the shell opens files with. A user's
    // own wins.
    platform::with_env_default("GDK_GL", "disable", [&] { gtk_init(&argc, &argv); });
    mark_main_thread();

    if (hand_over_or_listen(args, cwd, [](std::vector<std::string> a, std::string) {
            post_main([a = std::move(a)] {
                if (running) on_second_instance(a);
            });
        }))
        return 0;

    // Taken before an update can replace the file: a restart runs whatever is at this path then.
    std::error_code self_ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", self_ec);
    auto shell = std::make_shared<WebShell>();
    shell->set_home(platform::profile_dir());
    auto paths = default_surface_paths();
    for (const auto& why : prepare_private_folders(paths, probe_log_dir())) probe_log(why);
    shell->set_page_background(page_background_rgb(load_ui_prefs(paths.ui_prefs).theme, desktop_prefers_dark()));
    if (!self_ec) {
        const auto& id = app_identity();
        shell->updater = std::make_shared<update::Updater>(
            update::update_settings(id.update_endpoint, id.update_public_key, id.version, self.parent_path(),
                                    self.filename().string(), paths.ui_prefs.parent_path()));
    }
    AppServices services;
    services.pages = shell;
    services.windows = shell;
    auto desktop = std::make_shared<GtkDesktop>(shell, paths.ui_prefs);
    services.desktop = desktop;
    auto screens = platform::system_screen_grab();
    auto capture = std::make_shared<GtkCapture>(shell, screens);
    services.capture = capture;
    auto pick = std::make_shared<GtkPick>(shell, screens);
    services.pick = pick;
    auto facilities = std::make_shared<GtkFacilities>(shell);
    RecorderSetup rec;
    rec.data_dir = paths.data_dir;
    rec.display = platform::env_text("DISPLAY").value_or(":0");
    rec.screen_under_cursor = [facilities, shell]() -> std::expected<Rect, std::string> {
        auto mons = facilities->monitors();
        if (!mons) return std::unexpected(fmt::format("no screen under the cursor: {}", mons.error().message()));
        std::vector<Rect> rects;
        for (const auto& m : *mons) rects.push_back(m.rect);
        return screen_under_pointer(rects, shell->pointer_position());
    };
    // The pill follows the recorder; the application is made after the recorder.
    auto pill_app = std::make_shared<std::weak_ptr<App>>();
    rec.on_status = [pill_app, shell](RecorderStatus status, std::optional<Rect> region,
                                      std::optional<RecordingTimes> times) {
        if (auto a = pill_app->lock()) follow_recorder_status(a, shell, status, region, times);
    };
    rec.drag_pill = [pill_app, shell](std::optional<double> grab_x, std::optional<double> grab_y) -> Status {
        auto a = pill_app->lock();
        if (!a) return fail("there is no recording bar to move");
        return drag_recpill(a, shell, grab_x, grab_y);
    };
    auto recorder = std::make_shared<ScreenRecorder>(std::move(rec));
    services.recording = recorder;
    auto app = App::create(std::move(services));
    desktop->attach(app);
    capture->attach(app);
    pick->attach(app);
    *pill_app = app;
    register_feature_states(*app);
    facilities->attach(app, paths.ui_prefs);
    recorder->attach(app);
    auto surface = std::make_shared<Surface>(app, facilities, paths);
    shell->set_call_handler([surface](Call c) { return surface->invoke(std::move(c)); });

    Running r{app, shell, surface, recorder, args, capture};
    running = &r;
    shell->quit = [] { quit_app(); };
    // While the desktop shows the tray's icon the main window's close hides it there; without
    // one (no panel host, as under a plain window manager) it ends the application as the
    // tray's Quit does, which would otherwise be left running out of reach.
    shell->set_on_close([](const std::string& label) {
        if (label != "main") return false;
        if (running && tray_icon_shown(*running->app)) {
            probe_log("main window closed: hidden in the tray");
            (void)running->shell->hide("main");
        } else {
            probe_log("main window closed with no tray to hide it in: quitting");
            quit_app();
        }
        return true;
    });
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        g_unix_signal_add(
            sig,
            +[](gpointer) -> gboolean {
                quit_app();
                return G_SOURCE_CONTINUE;
            },
            nullptr);

    auto ctx = generate_context_on_big_stack();
    if (!ctx) {
        std::cerr << "error while building the application: " << ctx.error().message() << "\n";
        return 1;
    }
    for (const auto& w : ctx->windows)
        if (auto s = shell->create(w); !s) {
            std::cerr << "error while building the application: " << s.error().message() << "\n";
            return 1;
        }

    int code = 0;
    g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer p) -> gboolean {
            int* code = static_cast<int*>(p);
            if (auto s = setup_app(*running); !s) {
                std::cerr << "Failed to setup app: " << s.error().message() << "\n";
                *code = 1;
                quit_app();
            }
            return G_SOURCE_REMOVE;
        },
        &code, nullptr);

    gtk_main();

    // A recording running at exit is finished into its file before the engine goes.
    recorder->stop_on_exit();
    core_shutdown(app->engine_link());
    bool restart = shell->restart_requested.load();
    running = nullptr;
    if (restart && code == 0) {
        if (!self_ec) {
            ::unlink(instance_socket_path().c_str());
            std::vector<char*> av;
            for (auto& a : args) av.push_back(a.data());
            av.push_back(nullptr);
            execv(self.c_str(), av.data());
            probe_log(fmt::format("restart: could not start {}: {}", self.string(), std::strerror(errno)));
        }
    }
    ::unlink(instance_socket_path().c_str());
    // Webviews and their helper processes are left to the process's end.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace zorvik::shell::gtk

int main(int argc, char** argv) { return zorvik::shell::gtk::run(argc, argv); }
