#include "gtk/shell/facilities.h"
#include "gtk/pick/pick_window.h"
#include "gtk/windows/popup_windows.h"

#include <gtk/gtk.h>

#include <fmt/format.h>

#include <unistd.h>

#include <chrono>
#include <iostream>

#include "capture/capture_files.h"
#include "capture/grab.h"
#include "gtk/webview/main_thread.h"
#include "gtk/windows/menubar_window.h"
#include "gtk/windows/overlay.h"
#include "gtk/windows/scratchpad_window.h"
#include "gtk/windows/tip_window.h"
#include "gtk/windows/toolbar_window.h"
#include "gtk/windows/tray.h"
#include "shell/probe_log.h"
#include "gtk/windows/desktop_reads.h"
#include "zorvik/platform/executable.h"

namespace zorvik::shell::gtk {

SurfaceFacilities::Foreground GtkFacilities::foreground() {
    auto f = foreground_window();
    return {f.handle, f.title};
}

Status GtkFacilities::copy_text(std::string_view text) {
    std::string t(text);
    return run_on_main([t]() -> Status {
        GtkClipboard* c = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        if (!c) return fail("no clipboard");
        gtk_clipboard_set_text(c, t.c_str(), static_cast<gint>(t.size()));
        gtk_clipboard_store(c);
        return {};
    });
}

std::optional<Rect> GtkFacilities::virtual_screen() { return virtual_screen_rect(); }

Result<std::vector<SurfaceFacilities::Monitor>> GtkFacilities::monitors() {
    const auto listed = desktop_monitors();
    if (listed.empty()) return fail("no display");
    std::vector<Monitor> out;
    for (std::size_t i = 0; i < listed.size(); ++i)
        out.push_back(
            Monitor{listed[i].area.bounds, listed[i].area.scale, static_cast<std::uint32_t>(i), listed[i].primary});
    return out;
}

namespace {
Status launch(const std::string& uri) {
    GError* e = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &e)) {
        std::string t = e ? e->message : "no program handles it";
        if (e) g_error_free(e);
        return fail(t);
    }
    return {};
}
std::string file_uri(const std::filesystem::path& p) {
    gchar* u = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    std::string s = u ? u : "";
    g_free(u);
    return s;
}
}  // namespace

Status GtkFacilities::open_path(const std::filesystem::path& path) { return launch(file_uri(path)); }
// No portable "select this file" request: the containing folder is opened.
Status GtkFacilities::reveal_path(const std::filesystem::path& path) { return launch(file_uri(path.parent_path())); }

std::optional<std::filesystem::path> GtkFacilities::program_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return p;
}

// The capture window covers one monitor: frameless, above the others, out of the taskbar.
// Made once, hidden, and reused.
Status GtkCapture::create_capture_window(Rect rect) {
    WindowSpec spec = panel_spec("capture", "Zorvik Capture", rect.w, rect.h);
    if (auto s = shell_->create(spec); !s) return failf("could not create the capture window: {}", s.error().message());
    return {};
}

void GtkCapture::prepare_capture_window() {
    if (shell_->exists("capture")) return;
    if (auto s = create_capture_window(Rect{0, 0, 800, 600}); !s)
        emit_text(*shell_, page_event::core_log,
                  fmt::format("capture: could not prepare the overlay: {}", s.error().message()));
}

Status GtkCapture::present_capture_window(Rect rect, bool) {
    if (!shell_->exists("capture"))
        if (auto s = create_capture_window(rect); !s) return s;
    std::string label = "capture";
    (void)shell_->move_to(label, Point{rect.x, rect.y});
    // Sized before it is shown, so the frozen frame appears at its full size at once.
    run_on_main([shell = shell_, rect] {
        if (GtkWindow* w = shell->gtk_window("capture")) {
            int s = gtk_widget_get_scale_factor(GTK_WIDGET(w));
            gtk_window_resize(w, rect.w / s, rect.h / s);
        }
    });
    (void)shell_->show(label);
    (void)shell_->focus(label);
    return {};
}

// Placed on the primary monitor's work area by the preferences, then shown without taking the
// focus; shown by the time it returns. "hidden" never shows it.
void GtkDesktop::place_hud() {
    const auto prefs = load_ui_prefs(prefs_);
    if (prefs.hud_position == "hidden") return;
    auto m = primary_monitor_area();
    auto rect = shell_->outer_rect("hud");
    if (m && rect)
        if (auto at = hud_place(prefs.hud_position, m->work, rect->w, rect->h)) (void)shell_->move_to("hud", *at);
    run_on_main([this] {
        if (GtkWindow* w = shell_->gtk_window("hud")) {
            g_object_set_data(G_OBJECT(w), "zorvik-shown", GINT_TO_POINTER(1));
            gtk_widget_show(GTK_WIDGET(w));
            gdk_display_flush(gdk_display_get_default());
        }
    });
}

void GtkDesktop::show_usage(UsagePayload payload) {
    if (auto app = app_.lock()) show_usage_popup(app, shell_, prefs_, std::move(payload));
}

void GtkDesktop::show_notice(NoticePayload notice) {
    if (auto app = app_.lock()) show_notice_popup(app, shell_, std::move(notice));
}

void GtkDesktop::show_translation(Translation translation) {
    if (auto app = app_.lock()) show_translation_popup(app, shell_, std::move(translation));
}

void GtkDesktop::place_dictadd_window(Point pointer) { place_dictadd(*shell_, pointer); }

void GtkDesktop::set_tray_state(std::string_view state) {
    if (auto app = app_.lock())
        if (auto t = tray_of(*app)) t->set_state(state);
}

bool GtkDesktop::set_meeting_item(bool active, std::string_view) {
    auto app = app_.lock();
    auto t = app ? tray_of(*app) : nullptr;
    if (!t) return false;
    t->set_meeting(active);
    return true;
}

void GtkDesktop::show_tip(std::string message) {
    if (auto app = app_.lock()) gtk::show_tip(app, shell_, std::move(message));
}

void GtkDesktop::open_toolbar_window() {
    if (auto app = app_.lock()) gtk::open_toolbar_window(app, shell_);
}

void GtkFacilities::set_menubar_shape(const MenubarShape& shape, std::uint64_t seq) {
    resize_menubar(*shell_, shape, seq);
}

void GtkFacilities::reapply_menubar_position() { apply_menubar_position(*shell_, ui_prefs_); }

void GtkFacilities::open_scratchpad() {
    if (auto app = app_.lock()) gtk::open_scratchpad(app, shell_, ui_prefs_);
}

void GtkCapture::start_capture(bool quick) {
    auto app = app_.lock();
    if (!app) return;
    // Out of the picture before the grab, back whatever the grab gave.
    const bool hid_main = shell_->exists("main") && shell_->visible("main");
    if (hid_main) {
        (void)shell_->hide("main");
        app->clock().sleep_for(std::chrono::milliseconds(150));
    }
    auto g = grab_screens(*grab_, shell_->pointer_position(), static_cast<std::uint32_t>(getpid()));
    if (hid_main) (void)shell_->show("main");
    if (!g) return report_capture_failure(*app, g.error());
    store_and_present(app, std::move(*g), quick);
}

Status GtkCapture::close_capture() {
    auto app = app_.lock();
    if (!app) return std::unexpected(Error("the capture window is not attached to the application"));
    hide_capture_window(*app);
    return {};
}

std::expected<Regrabbed, std::string> GtkCapture::regrab_screen(std::uint32_t id) {
    return grab_one_screen(*grab_, id);
}

// The image is offered as "image/png", served by the clipboard's owner thread until another
// program takes the clipboard.
Status GtkFacilities::copy_png(std::string_view png) {
    std::lock_guard l(clipboard_mu_);
    if (!clipboard_) {
        auto c = platform::open_clipboard();
        if (!c) return std::unexpected(c.error());
        clipboard_ = *c;
    }
    platform::ClipboardSnapshot snap;
    snap.formats.push_back(platform::ClipboardFormat{"image/png", "image/png", 8, std::string(png)});
    if (auto r = clipboard_->restore(snap); !r) return std::unexpected(r.error());
    return {};
}

}  // namespace zorvik::shell::gtk
