#include "surface/commands.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "dictadd/dictadd.h"
#include "shell/activation_guard.h"
#include "shell/json_text.h"
#include "shell/probe_log.h"
#include "engine_link/core.h"
#include "surface/args.h"
#include "capture/capture_files.h"
#include "pick/state.h"
#include "recording/state.h"
#include "surface/surface.h"
#include "windows/states.h"
#include "zorvik/common/text.h"
#include "zorvik/common/time.h"

namespace zorvik::shell {
namespace {

using P = ParamType;
constexpr Param app{"app", P::App};
constexpr Param core_state{"core", P::State, StateKind::Core};
constexpr Param state(StateKind k) { return Param{"state", P::State, k}; }

constexpr std::array<Param, 0> none{};
constexpr std::array p_app{app};
constexpr std::array p_core{core_state};
constexpr std::array p_core_command{core_state, Param{"payload", P::Json}};
constexpr std::array p_line{Param{"line", P::Text}};
constexpr std::array p_rendered{app, Param{"state", P::Text}};
constexpr std::array p_pane{Param{"pane", P::Text}};
constexpr std::array p_tip{state(StateKind::Tip)};
constexpr std::array p_usage{state(StateKind::Usage)};
constexpr std::array p_notice{state(StateKind::Notice)};
constexpr std::array p_translate{state(StateKind::Translate)};
constexpr std::array p_text{Param{"text", P::Text}};
constexpr std::array p_pick{state(StateKind::Pick)};
constexpr std::array p_shape{app, Param{"shape", P::Text}, Param{"seq", P::U64}, Param{"discs", P::OptU32}};
constexpr std::array p_drag{app, Param{"grabX", P::OptF64}, Param{"grabY", P::OptF64}};
constexpr std::array p_prefs{app, Param{"prefs", P::UiPrefs}};
constexpr std::array p_enabled{Param{"enabled", P::Bool}};
constexpr std::array p_capture_start{app, Param{"quick", P::OptBool}};
constexpr std::array p_app_path{app, Param{"path", P::Text}};
constexpr std::array p_frame_meta{app, state(StateKind::Capture), Param{"switchTo", P::OptU64}};
constexpr std::array p_frame_png{state(StateKind::Capture)};
constexpr std::array p_png{Param{"pngBase64", P::Text}};
constexpr std::array p_save{app, Param{"pngBase64", P::Text}, Param{"sidecarJson", P::OptText}};
constexpr std::array p_region{app, Param{"x", P::F64}, Param{"y", P::F64}, Param{"width", P::F64},
                              Param{"height", P::F64}};

Reply from(const Status& s) { return s ? Reply::null() : Reply::error(s.error().message()); }

template <typename T>
std::shared_ptr<T> state(Surface& s) {
    return s.app().states().get<T>();
}

template <typename Body>
Reply done(Body&& body) {
    body();
    return Reply::null();
}

// ---- the longer bodies ----

Reply show_settings(Surface& s, const Args&) {
    App& a = s.app();
    auto fg = s.facilities().foreground();
    probe_log(
        fmt::format("hud click: settings -> foreground at click time 0x{:X} {}", fg.handle, debug_quoted(fg.title)));
    probe_log(fmt::format("hud guard: {} activation(s) of a non-activating window seen, {} foreground restore(s)",
                          guard_activations().load(), guard_restores().load()));
    // The settings window comes forward by this click; the guard must not hand the foreground back.
    guard_hold_off(1500);
    if (!a.windows().exists("main")) return Reply::error("main window missing");
    if (auto r = a.windows().show("main"); !r) return Reply::error("show failed: " + r.error().message());
    (void)s.facilities().unminimise("main");
    if (auto r = a.windows().focus("main"); !r) return Reply::error("focus failed: " + r.error().message());
    return Reply::null();
}

Reply open_privacy_settings(Surface&, const Args& args) {
    static constexpr std::pair<std::string_view, std::string_view> panes[] = {
        {"microphone", "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"},
        {"screen_recording", "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"},
        {"accessibility", "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"},
    };
    const auto& pane = args.text("pane");
    for (auto [name, address] : panes)
        if (pane == name) {
            probe_log(fmt::format("permissions: opening {}", address));
            return Reply::error("privacy panes are a macOS idea; this desktop needs no grant for either");
        }
    return Reply::error(fmt::format("unknown privacy pane {}", debug_quoted(pane)));
}

// The current record of a popup (`what`: "usage", "notice" or "translation"), or an error when
// there is none.
template <typename State>
Reply current_of(Surface& s, std::string_view poisoned, std::string_view what) {
    std::decay_t<decltype(**state<State>(s)->current.lock())> copy;
    {
        auto l = state<State>(s)->current.lock();
        if (!l) return Reply::error(std::string(poisoned));
        copy = **l;
    }
    return copy ? Reply::json(to_json(*copy)) : Reply::error(fmt::format("no {}", what));
}

Reply dismiss_popup(Surface& s, std::string_view label) {
    shell::dismiss_popup(s.app(), label);
    return Reply::null();
}

Reply pick_current(Surface& s, const Args&) {
    PickSnapshot snap;
    {
        auto l = state<PickState>(s)->value.lock();
        if (!l) return Reply::error("pick state poisoned");
        snap.active = (*l)->active;
        snap.hover = (*l)->hover;
    }
    return Reply::json(to_json(snap));
}

Reply pick_start(Surface& s, const Args&) {
    App& a = s.app();
    SurfaceFacilities& f = s.facilities();
    auto line = [](std::string_view d) { probe_log(fmt::format("pick_start: {}", d)); };
    line("entered");
    Rect screen = f.virtual_screen().value_or(Rect{});
    if (auto r = a.pick().open_pick_overlay(screen); !r) {
        const auto& e = r.error().message();
        line(fmt::format("giving up \u2014 no overlay window: {}", e));
        emit_text(a.pages(), page_event::core_log, fmt::format("pick: {}", e));
        return Reply::error(e);
    }
    line("overlay window ready");
    {
        auto l = state<PickState>(s)->value.lock();
        if (!l) {
            line("giving up \u2014 pick state poisoned");
            emit_text(a.pages(), page_event::core_log, "pick: state poisoned");
            return Reply::error("pick state poisoned");
        }
        (*l)->hover.reset();
        (*l)->active = true;
    }
    if (auto r = send_to_core(a.core(), R"({"type":"free_pick"})"); !r) {
        const auto& e = r.error().message();
        line(fmt::format("giving up \u2014 the core would not take free_pick: {}", e));
        emit_text(a.pages(), page_event::core_log, fmt::format("pick: {}", e));
        if (auto l = state<PickState>(s)->value.lock()) {
            (*l)->hover.reset();
            (*l)->active = false;
        }
        a.pick().end_pick();
        a.pages().emit(page_event::pick_hover, "null");
        hide_window(a.windows(), "pick");
        return Reply::error(e);
    }
    line("free_pick sent to the core \u2014 a refusal now arrives as an `error` event");
    a.pick().show_pick_overlay();
    a.pages().emit(page_event::pick_hover, "null");
    line("overlay shown");
    return Reply::null();
}

Reply menubar_edge(Surface&, const Args&) {
    auto& bar = menubar_state();
    DockSide edge;
    {
        std::lock_guard l(bar.mu);
        edge = bar.layout.side;
    }
    return Reply::json(edge == DockSide::Right ? "\"right\"" : "\"left\"");
}

Reply menubar_shape(Surface& s, const Args& args) {
    const auto& shape = args.text("shape");
    MenubarShape m = MenubarPill{};
    if (shape == "column")
        m = MenubarColumn{static_cast<std::uint32_t>(args.opt_u64("discs").value_or(9))};
    else if (shape == "strip")
        m = MenubarStrip{};
    else if (shape != "pill") {
        probe_log(fmt::format("menubar: {} is not a shape this window has", shape));
        return Reply::null();
    }
    s.facilities().set_menubar_shape(m, args.u64("seq"));
    return Reply::null();
}

Reply set_ui_prefs(Surface& s, const Args& args) {
    auto r = store_ui_prefs(s.paths().ui_prefs, args.prefs("prefs"));
    if (!r) return Reply::error(r.error().message());
    s.facilities().reapply_menubar_position();
    return Reply::json(to_json(*r));
}

Reply record_region(Surface& s, const Args& args) {
    App& a = s.app();
    auto frame = take_selection_frame(a);
    hide_capture_window(a);
    auto rec = state<Recorder>(s);
    if (!frame) {
        emit_text(a.pages(), page_event::core_log,
                  "record: the selection outlived its frozen frame \u2014 nothing was recorded");
        rec->selection_pending.store(false);
        return Reply::null();
    }
    auto region = region_from_selection(args.f64("x"), args.f64("y"), args.f64("width"), args.f64("height"),
                                        frame->image_width, frame->image_height, frame->x, frame->y);
    if (!region) {
        rec->selection_pending.store(false);
        emit_text(a.pages(), page_event::core_log, "record: that selection is too small to record");
        return Reply::null();
    }
    start_recording(s, *region);
    return Reply::null();
}

// open_recording, open_transcript and reveal_recording: a file under the media folders. They
// act on the resolved path, which their failures name.
enum class Open { File, Transcript, Reveal };
template <Open how>
Reply open_recording_path(Surface& s, const Args& args) {
    const auto& path = args.text("path");
    auto real = how == Open::Transcript ? guard_recordings_path(s.paths().data_dir, path)
                                        : guard_media_path(s.paths().data_dir, path);
    if (!real) return Reply::error(real.error());
    if (how == Open::Transcript && !is_transcript(*real))
        return Reply::error(fmt::format("refused: {} is not a transcript", path));
    if (how == Open::Reveal) {
        if (auto r = s.facilities().reveal_path(*real); !r)
            return Reply::error(fmt::format("could not show {}: {}", real->string(), r.error().message()));
        return Reply::null();
    }
    if (auto r = s.facilities().open_path(*real); !r)
        return Reply::error(fmt::format("could not open {}: {}", real->string(), r.error().message()));
    return Reply::null();
}

// The recordings or screenshots folder in the file manager, made first when missing.
template <const char* folder>
Reply open_data_folder(Surface& s, const Args&) {
    auto dir = s.paths().data_dir / folder;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return Reply::error(fmt::format("could not create {}: {}", dir.string(), ec.message()));
    if (auto r = s.facilities().open_path(dir); !r)
        return Reply::error(fmt::format("could not open {}: {}", dir.string(), r.error().message()));
    return Reply::null();
}
constexpr char screenshots[] = "screenshots";
constexpr char recordings[] = "recordings";

constexpr auto Bundle = Callers::BundlePages;
constexpr auto S = Runs::Sync;
constexpr auto A = Runs::Async;
constexpr auto N = ReplyKind::Null;
constexpr auto J = ReplyKind::Json;
constexpr auto B = ReplyKind::Bytes;

// The table. Short bodies sit in their row; longer ones are named above.
constexpr std::array<CommandSpec, 49> table{{
    // engine link
    {"core_ready", p_core, Bundle, S, J, false,
     [](Surface& s, const Args&) {
         auto r = shell::core_ready(s.app().core());
         return r ? Reply::json(json_text(*r)) : Reply::null();
     }},
    {"core_failure", p_core, Bundle, S, J, false,
     [](Surface& s, const Args&) {
         auto r = shell::core_failure(s.app().core());
         return r ? Reply::json(json_quoted(*r)) : Reply::null();
     }},
    {"core_early_errors", p_core, Bundle, S, J, false,
     [](Surface& s, const Args&) { return Reply::json(shell::core_early_errors(s.app().core())); }},
    {"core_command", p_core_command, Bundle, S, N, true,
     [](Surface& s, const Args& args) { return from(shell::core_command(s.app().core(), args.json("payload"))); }},
    // shell windows
    {"hud_report", p_line, Bundle, S, N, false,
     [](Surface&, const Args& args) { return done([&] { probe_log(args.text("line")); }); }},
    {"hud_rendered", p_rendered, Bundle, S, N, false,
     [](Surface& s, const Args& args) {
         return done([&] {
             probe_log(fmt::format("hud rendered: {}", args.text("state")));
             emit_text(s.app().pages(), page_event::hud_rendered, args.text("state"));
         });
     }},
    {"show_settings", p_app, Bundle, S, N, true, show_settings},
    {"open_privacy_settings", p_pane, Bundle, S, N, true, open_privacy_settings},
    // popups, overlays, edge bar, preferences
    {"tip_current", p_tip, Bundle, S, J, true,
     [](Surface& s, const Args&) {
         auto l = state<TipState>(s)->text.lock();
         if (!l) return Reply::error("tip state poisoned");
         return Reply::json(json_quoted(**l));
     }},
    {"usage_current", p_usage, Bundle, S, J, true,
     [](Surface& s, const Args&) { return current_of<UsageState>(s, "usage state poisoned", "usage"); }},
    {"usage_dismiss", p_app, Bundle, S, N, false, [](Surface& s, const Args&) { return dismiss_popup(s, "usage"); }},
    {"notice_current", p_notice, Bundle, S, J, true,
     [](Surface& s, const Args&) {
         std::optional<NoticePayload> shown;
         {
             auto l = state<NoticeState>(s)->book.lock();
             if (!l) return Reply::error("notice state poisoned");
             shown = (*l)->current();
         }
         return shown ? Reply::json(to_json(*shown)) : Reply::error("no notice");
     }},
    {"notice_dismiss", p_app, Bundle, S, N, false, [](Surface& s, const Args&) { return dismiss_popup(s, "notice"); }},
    {"translate_current", p_translate, Bundle, S, J, true,
     [](Surface& s, const Args&) {
         return current_of<TranslateState>(s, "translate state poisoned", "translation");
     }},
    {"translate_copy", p_text, Bundle, S, N, true,
     [](Surface& s, const Args& args) {
         if (auto r = s.facilities().copy_text(args.text("text")); !r)
             return Reply::error("could not copy: " + r.error().message());
         return Reply::null();
     }},
    {"translate_dismiss", p_app, Bundle, S, N, false,
     [](Surface& s, const Args&) { return dismiss_popup(s, "translate"); }},
    {"pick_current", p_pick, Bundle, S, J, true, pick_current},
    {"pick_start", p_app, Bundle, A, N, true, pick_start},
    {"toolbar_dismiss", p_app, Bundle, S, N, false,
     [](Surface& s, const Args&) {
         return done([&] {
             toolbar_generation().fetch_add(1);
             hide_window(s.app().windows(), "toolbar");
         });
     }},
    {"menubar_edge", none, Bundle, S, J, false, menubar_edge},
    {"menubar_shape", p_shape, Bundle, S, N, false, menubar_shape},
    {"recpill_drag", p_drag, Bundle, S, N, true,
     [](Surface& s, const Args& args) {
         if (!s.app().windows().exists("recpill")) return Reply::error("there is no recording bar to move");
         return from(s.app().recording().drag_recpill(args.opt_f64("grabX"), args.opt_f64("grabY")));
     }},
    {"recpill_state", p_app, Bundle, S, J, false,
     [](Surface& s, const Args&) { return Reply::json(to_json(recpill_snapshot(s.app()))); }},
    {"scratchpad_open", p_app, Bundle, A, N, false,
     [](Surface& s, const Args&) { return done([&] { s.facilities().open_scratchpad(); }); }},
    {"scratchpad_close", p_app, Bundle, S, N, false,
     [](Surface& s, const Args&) { return done([&] { hide_window(s.app().windows(), "scratchpad"); }); }},
    {"dictadd_start", p_app, Bundle, A, N, false,
     [](Surface& s, const Args&) { return done([&] { open_dictadd_window(s.app_ptr()); }); }},
    {"dictadd_close", p_app, Bundle, S, N, false,
     [](Surface& s, const Args&) { return done([&] { hide_window(s.app().windows(), "dictadd"); }); }},
    {"get_ui_prefs", none, Bundle, S, J, false,
     [](Surface& s, const Args&) { return Reply::json(to_json(load_ui_prefs(s.paths().ui_prefs))); }},
    {"set_ui_prefs", p_prefs, Bundle, S, J, true, set_ui_prefs},
    {"set_autostart", p_enabled, Bundle, S, J, true,
     [](Surface& s, const Args& args) {
         auto r = apply_autostart(s.paths().autostart, s.facilities().program_path(), args.boolean("enabled"));
         return r ? Reply::json(to_json(*r)) : Reply::error(r.error().message());
     }},
    {"autostart_status", none, Bundle, S, J, false,
     [](Surface& s, const Args&) {
         return Reply::json(to_json(read_autostart_status(s.paths().autostart, s.facilities().program_path())));
     }},
    // screen recording and capture
    {"capture_start", p_capture_start, Bundle, A, N, false,
     [](Surface& s, const Args& args) {
         return done([&] { s.app().capture().start_capture(args.opt_bool("quick").value_or(false)); });
     }},
    {"capture_reopen", p_app_path, Bundle, A, N, true,
     [](Surface& s, const Args& args) { return capture_reopen(s, args.text("path")); }},
    {"capture_frame_meta", p_frame_meta, Bundle, S, J, true,
     [](Surface& s, const Args& args) { return frozen_frame_meta(s, args.opt_u64("switchTo")); }},
    {"capture_frame_png", p_frame_png, Bundle, S, B, true,
     [](Surface& s, const Args&) { return frozen_frame_png(*state<CaptureState>(s)); }},
    {"capture_copy", p_png, Bundle, S, N, true,
     [](Surface& s, const Args& args) { return capture_copy(s.facilities(), args.text("pngBase64")); }},
    {"capture_save", p_save, Bundle, S, J, true,
     [](Surface& s, const Args& args) {
         return capture_save(s, args.text("pngBase64"), args.opt_text("sidecarJson"), utc_file_stamp_now());
     }},
    {"capture_done", p_app, Bundle, S, N, false,
     [](Surface& s, const Args&) { return done([&] { hide_capture_window(s.app()); }); }},
    {"record_toggle", p_app, Bundle, A, N, false,
     [](Surface& s, const Args&) {
         return done([&] {
             probe_log("record toggle: asked by the webview");
             s.app().recording().toggle_recording();
         });
     }},
    {"record_region", p_region, Bundle, A, N, false, record_region},
    {"record_pause", p_app, Bundle, A, N, false,
     [](Surface& s, const Args&) { return done([&] { s.app().recording().pause_recording(); }); }},
    {"record_resume", p_app, Bundle, A, N, false,
     [](Surface& s, const Args&) { return done([&] { s.app().recording().resume_recording(); }); }},
    {"record_select_cancel", p_app, Bundle, S, N, false,
     [](Surface& s, const Args&) {
         return done([&] {
             if (auto rec = state<Recorder>(s)) rec->selection_pending.store(false);
         });
     }},
    {"list_recordings", p_app, Bundle, S, J, true,
     [](Surface& s, const Args&) { return list_recordings(s.paths().data_dir, s.app().recording().live_recording_path()); }},
    {"open_recording", p_app_path, Bundle, S, N, true, open_recording_path<Open::File>},
    {"open_transcript", p_app_path, Bundle, S, N, true, open_recording_path<Open::Transcript>},
    {"reveal_recording", p_app_path, Bundle, S, N, true, open_recording_path<Open::Reveal>},
    {"open_screenshots_dir", p_app, Bundle, S, N, true, open_data_folder<screenshots>},
    {"open_captures_dir", p_app, Bundle, S, N, true, open_data_folder<recordings>},
}};

// A row without a body fails CommandTable.MatchesTheContractListRowForRow. (Not a static_assert:
// with the null-pointer sanitizer a function's address is not a constant GCC may compare.)

}  // namespace

std::span<const CommandSpec> all_commands() { return table; }

const CommandSpec* find_command(std::string_view name) { return find_command_in(table, name); }

const CommandSpec* find_command_in(std::span<const CommandSpec> commands, std::string_view name) {
    for (const auto& c : commands)
        if (c.name == name) return &c;
    return nullptr;
}

std::string_view param_type_name(ParamType t) {
    using enum ParamType;
    switch (t) {
        case App: return "the application";
        case State: return "a managed state";
        case Text:
        case OptText: return "a string";
        case Bool:
        case OptBool: return "a boolean";
        case U64:
        case OptU64: return "an unsigned 64-bit integer";
        case OptU32: return "an unsigned 32-bit integer";
        case F64:
        case OptF64: return "a number";
        case Json: return "any JSON value";
        case UiPrefs: return "the window preferences";
    }
    return "a value";
}

}  // namespace zorvik::shell
