// The bodies of the named commands.
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <sstream>

#include "shell/probe_log.h"
#include "zorvik/common/text.h"
#include "sidecar/core.h"
#include "surface/capture_files.h"
#include "surface/surface.h"
#include "zorvik/common/clock.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/paths.h"
#include "zorvik/platform/env.h"

namespace zorvik::shell {

namespace {

std::string json_string(std::string_view s) {
    std::string out;
    json_append_string(out, s);
    return out;
}

Reply from(const Status& s) { return s ? Reply::null() : Reply::error(s.error().message()); }

// Milliseconds since a start instant fixed once per process.
std::uint64_t monotonic_ms() {
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

template <typename T>
std::shared_ptr<T> state(App& app) {
    return app.states().get<T>();
}

void dismiss_popup(App& app, std::string_view label) {
    popup_generation(label).fetch_add(1);
    hide_window(app.windows(), label);
    app.pages().emit(fmt::format("{}://payload", label), "null");
}

}  // namespace

std::atomic<std::uint64_t>& guard_activations() {
    static std::atomic<std::uint64_t> v{0};
    return v;
}
std::atomic<std::uint64_t>& guard_restores() {
    static std::atomic<std::uint64_t> v{0};
    return v;
}
std::atomic<std::uint64_t>& guard_pending_restore() {
    static std::atomic<std::uint64_t> v{0};
    return v;
}
std::atomic<std::uint64_t>& guard_holdoff_until() {
    static std::atomic<std::uint64_t> v{0};
    return v;
}

std::atomic<std::uint64_t>& popup_generation(std::string_view label) {
    static std::atomic<std::uint64_t> usage{0}, notice{0}, translate{0};
    if (label == "usage") return usage;
    if (label == "notice") return notice;
    return translate;
}

MenubarDock& menubar_dock() {
    static MenubarDock dock;
    return dock;
}

void register_feature_states(App& app) {
    auto& s = app.states();
    s.manage(std::make_shared<CaptureState>());
    s.manage(std::make_shared<TipState>());
    s.manage(std::make_shared<TranslateState>());
    s.manage(std::make_shared<NoticeState>());
    s.manage(std::make_shared<UsageState>());
    s.manage(std::make_shared<PickState>());
    s.manage(std::make_shared<RecPillState>());
    s.manage(std::make_shared<Recorder>());
}

std::optional<Rect> region_from_selection(double x, double y, double w, double h, std::uint32_t fw, std::uint32_t fh,
                                          std::int32_t ox, std::int32_t oy) {
    const double W = fw, H = fh;
    double left = std::min(std::max(x, 0.0), W);
    double top = std::min(std::max(y, 0.0), H);
    double right = std::min(std::max(x + w, left), W);
    double bottom = std::min(std::max(y + h, top), H);
    // std::round rounds halves away from zero.
    left = std::round(left), top = std::round(top), right = std::round(right), bottom = std::round(bottom);
    auto span = [](double a, double b) -> std::uint32_t {
        double d = b - a;
        return d <= 0 ? 0u : static_cast<std::uint32_t>(d) & ~1u;
    };
    std::uint32_t rw = span(left, right), rh = span(top, bottom);
    if (rw == 0 || rh == 0) return std::nullopt;
    return Rect{static_cast<std::int32_t>(left) + ox, static_cast<std::int32_t>(top) + oy,
                static_cast<std::int32_t>(rw), static_cast<std::int32_t>(rh)};
}

Reply Surface::run_body(const CommandSpec& spec, const Args& args) {
    App& a = *app_;
    SurfaceFacilities& f = *facilities_;
    const std::string_view n = spec.name;

    // ---- engine link ----
    if (n == "core_ready") {
        auto r = shell::core_ready(a.core());
        return r ? Reply::json(json_text(*r)) : Reply::null();
    }
    if (n == "core_failure") {
        auto r = shell::core_failure(a.core());
        return r ? Reply::json(json_string(*r)) : Reply::null();
    }
    if (n == "core_command") return from(shell::core_command(a.core(), args.json("payload")));

    // ---- shell windows ----
    if (n == "hud_report") {
        probe_log(args.text("line"));
        return Reply::null();
    }
    if (n == "hud_rendered") {
        probe_log(fmt::format("hud rendered: {}", args.text("state")));
        emit_text(a.pages(), "hud://rendered", args.text("state"));
        return Reply::null();
    }
    if (n == "show_settings") {
        auto fg = f.foreground();
        probe_log(fmt::format("hud click: settings -> foreground at click time 0x{:X} {}", fg.handle,
                              debug_quoted(fg.title)));
        probe_log(fmt::format("hud guard: {} activation(s) of a non-activating window seen, {} foreground restore(s)",
                              guard_activations().load(), guard_restores().load()));
        guard_pending_restore().exchange(0);
        guard_holdoff_until().exchange(monotonic_ms() + 1500);
        if (!a.windows().exists("main")) return Reply::error("main window missing");
        if (auto s = a.windows().show("main"); !s) return Reply::error("show failed: " + s.error().message());
        (void)f.unminimise("main");
        if (auto s = a.windows().focus("main"); !s) return Reply::error("focus failed: " + s.error().message());
        return Reply::null();
    }
    if (n == "open_privacy_settings") {
        static constexpr std::pair<std::string_view, std::string_view> panes[] = {
            {"microphone", "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"},
            {"screen_recording", "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"},
            {"accessibility", "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"},
        };
        const auto& pane = args.text("pane");
        for (auto [name, address] : panes)
            if (pane == name) {
                probe_log(fmt::format("permissions: opening {}", address));
                return Reply::error("privacy panes are a macOS idea; Windows needs no grant for either");
            }
        return Reply::error(fmt::format("unknown privacy pane {}", debug_quoted(pane)));
    }

    // ---- popups, overlays, edge bar ----
    if (n == "tip_current") {
        auto l = state<TipState>(a)->text.lock();
        if (!l) return Reply::error("tip state poisoned");
        return Reply::json(json_string(**l));
    }
    if (n == "usage_current") {
        std::optional<UsagePayload> copy;
        {
            auto l = state<UsageState>(a)->current.lock();
            if (!l) return Reply::error("usage state poisoned");
            copy = **l;
        }
        return copy ? Reply::json(to_json(*copy)) : Reply::error("no usage");
    }
    if (n == "notice_current") {
        std::optional<NoticePayload> copy;
        {
            auto l = state<NoticeState>(a)->current.lock();
            if (!l) return Reply::error("notice state poisoned");
            copy = **l;
        }
        return copy ? Reply::json(to_json(*copy)) : Reply::error("no notice");
    }
    if (n == "translate_current") {
        std::optional<Translation> copy;
        {
            auto l = state<TranslateState>(a)->current.lock();
            if (!l) return Reply::error("translate state poisoned");
            copy = **l;
        }
        return copy ? Reply::json(to_json(*copy)) : Reply::error("no translation");
    }
    if (n == "usage_dismiss" || n == "notice_dismiss" || n == "translate_dismiss") {
        dismiss_popup(a, n.substr(0, n.find('_')));
        return Reply::null();
    }
    if (n == "translate_copy") {
        if (auto s = f.copy_text(args.text("text")); !s) return Reply::error("could not copy: " + s.error().message());
        return Reply::null();
    }
    if (n == "pick_current") {
        PickSnapshot snap;
        {
            auto l = state<PickState>(a)->value.lock();
            if (!l) return Reply::error("pick state poisoned");
            snap.active = (*l)->active;
            snap.hover = (*l)->hover;
        }
        return Reply::json(to_json(snap));
    }
    if (n == "pick_start") {
        auto line = [](std::string_view d) { probe_log(fmt::format("pick_start: {}", d)); };
        line("entered");
        Rect screen = f.virtual_screen().value_or(Rect{});
        if (auto s = f.open_pick_overlay(screen); !s) {
            const auto& e = s.error().message();
            line(fmt::format("giving up \u2014 no overlay window: {}", e));
            emit_text(a.pages(), "core://log", fmt::format("pick: {}", e));
            return Reply::error(e);
        }
        line("overlay window ready");
        {
            auto l = state<PickState>(a)->value.lock();
            if (!l) {
                line("giving up \u2014 pick state poisoned");
                emit_text(a.pages(), "core://log", "pick: state poisoned");
                return Reply::error("pick state poisoned");
            }
            (*l)->hover.reset();
            (*l)->active = true;
        }
        if (auto s = send_to_core(a.core(), R"({"type":"free_pick"})"); !s) {
            const auto& e = s.error().message();
            line(fmt::format("giving up \u2014 the core would not take free_pick: {}", e));
            emit_text(a.pages(), "core://log", fmt::format("pick: {}", e));
            if (auto l = state<PickState>(a)->value.lock()) {
                (*l)->hover.reset();
                (*l)->active = false;
            }
            a.desktop().end_pick();
            a.pages().emit("pick://hover", "null");
            hide_window(a.windows(), "pick");
            return Reply::error(e);
        }
        line("free_pick sent to the core \u2014 a refusal now arrives as an `error` event");
        f.show_pick_overlay();
        a.pages().emit("pick://hover", "null");
        line("overlay shown");
        return Reply::null();
    }
    if (n == "toolbar_dismiss") {
        toolbar_generation().fetch_add(1);
        hide_window(a.windows(), "toolbar");
        return Reply::null();
    }
    if (n == "menubar_edge") {
        auto& dock = menubar_dock();
        DockSide edge;
        {
            std::lock_guard l(dock.mu);
            edge = dock.edge;
        }
        return Reply::json(edge == DockSide::Right ? "\"right\"" : "\"left\"");
    }
    if (n == "menubar_shape") {
        const auto& shape = args.text("shape");
        MenubarShape s = MenubarPill{};
        if (shape == "column")
            s = MenubarColumn{static_cast<std::uint32_t>(args.opt_u64("discs").value_or(0))};
        else if (shape == "strip")
            s = MenubarStrip{};
        f.set_menubar_shape(s, args.u64("seq"));
        return Reply::null();
    }
    if (n == "recpill_drag") {
        if (!a.windows().exists("recpill")) return Reply::error("there is no recording bar to move");
        return from(f.drag_recpill(args.opt_f64("grabX"), args.opt_f64("grabY")));
    }
    if (n == "recpill_state") {
        RecPillSnapshot snap;
        if (auto st = state<RecPillState>(a))
            if (auto l = st->snapshot.lock()) snap = **l;
        return Reply::json(to_json(snap));
    }
    if (n == "scratchpad_open") {
        f.open_scratchpad();
        return Reply::null();
    }
    if (n == "scratchpad_close") {
        hide_window(a.windows(), "scratchpad");
        return Reply::null();
    }
    if (n == "dictadd_start") {
        f.open_dictadd();
        return Reply::null();
    }
    if (n == "dictadd_close") {
        if (a.windows().exists("dictadd")) (void)a.windows().hide("dictadd");
        return Reply::null();
    }
    if (n == "get_ui_prefs") return Reply::json(to_json(load_ui_prefs(paths_.ui_prefs)));
    if (n == "set_ui_prefs") {
        auto r = store_ui_prefs(paths_.ui_prefs, args.prefs("prefs"));
        if (!r) return Reply::error(r.error().message());
        f.reapply_menubar_position();
        return Reply::json(to_json(*r));
    }
    if (n == "set_autostart") {
        auto r = apply_autostart(paths_.autostart, f.program_path(), args.boolean("enabled"));
        return r ? Reply::json(to_json(*r)) : Reply::error(r.error().message());
    }
    if (n == "autostart_status") return Reply::json(to_json(read_autostart_status(paths_.autostart, f.program_path())));

    // ---- screen recording and capture ----
    if (n == "capture_start") {
        a.desktop().start_capture(args.opt_bool("quick").value_or(false));
        return Reply::null();
    }
    if (n == "capture_reopen") return capture_reopen(*this, args.text("path"));
    if (n == "capture_frame_meta") return frozen_frame_meta(*this, args.opt_u64("switchTo"));
    if (n == "capture_frame_png") return frozen_frame_png(*state<CaptureState>(a));
    if (n == "capture_copy") return capture_copy(f, args.text("pngBase64"));
    if (n == "capture_save") return capture_save(*this, args.text("pngBase64"), args.opt_text("sidecarJson"));
    if (n == "capture_done") {
        hide_capture_window(a);
        return Reply::null();
    }
    if (n == "record_toggle") {
        probe_log("record toggle: asked by the webview");
        a.desktop().toggle_recording();
        return Reply::null();
    }
    if (n == "record_region") {
        auto frame = take_selection_frame(a);
        hide_capture_window(a);
        auto rec = state<Recorder>(a);
        if (!frame) {
            emit_text(a.pages(), "core://log",
                      "record: the selection outlived its frozen frame \u2014 nothing was recorded");
            rec->selection_pending.store(false);
            return Reply::null();
        }
        auto region = region_from_selection(args.f64("x"), args.f64("y"), args.f64("width"), args.f64("height"),
                                            frame->image_width, frame->image_height, frame->x, frame->y);
        if (!region) {
            rec->selection_pending.store(false);
            emit_text(a.pages(), "core://log", "record: that selection is too small to record");
            return Reply::null();
        }
        start_recording(*this, *region);
        return Reply::null();
    }
    if (n == "record_pause") {
        f.pause_recording();
        return Reply::null();
    }
    if (n == "record_resume") {
        f.resume_recording();
        return Reply::null();
    }
    if (n == "record_select_cancel") {
        if (auto rec = state<Recorder>(a)) rec->selection_pending.store(false);
        return Reply::null();
    }
    if (n == "list_recordings") return list_recordings(paths_.data_dir);
    if (n == "open_recording" || n == "open_transcript" || n == "reveal_recording") {
        const auto& path = args.text("path");
        auto real = guard_recordings_path(paths_.data_dir, path);
        if (!real) return Reply::error(real.error());
        if (n == "open_transcript" && !is_transcript(*real))
            return Reply::error(fmt::format("refused: {} is not a transcript", path));
        if (n == "reveal_recording") {
            if (auto s = f.reveal_path(*real); !s)
                return Reply::error(fmt::format("could not show {}: {}", path, s.error().message()));
            return Reply::null();
        }
        if (auto s = f.open_path(*real); !s)
            return Reply::error(fmt::format("could not open {}: {}", path, s.error().message()));
        return Reply::null();
    }
    if (n == "open_screenshots_dir" || n == "open_captures_dir") {
        auto dir = paths_.data_dir / (n == "open_screenshots_dir" ? "screenshots" : "captures");
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return Reply::error(fmt::format("could not create {}: {}", dir.string(), ec.message()));
        return from(f.open_path(dir));
    }
    return Reply::error(fmt::format("command {} has no body", n));
}

}  // namespace zorvik::shell
