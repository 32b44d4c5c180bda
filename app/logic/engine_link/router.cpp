// The engine event router: one reader thread per engine, the shell's reaction to each event
// kind, and the heads-up display's show and hide policy.
#include "engine_link/router.h"

#include <fmt/format.h>

#include <mutex>
#include <thread>

#include "dictadd/dictadd.h"
#include "payload/records.h"
#include "shell/json_text.h"
#include "engine_link/core.h"
#include "engine_link/line_reader.h"
#include "zorvik/common/text.h"
#include "zorvik/common/thread.h"

#include <span>
#include <vector>

namespace zorvik::shell {

namespace {

using namespace std::chrono_literals;

const std::string* text_member(const json::Value& v, std::string_view key) {
    const json::Value* m = v.find_last(key);
    return m ? m->as_string() : nullptr;
}

bool true_member(const json::Value& v, std::string_view key) {
    const json::Value* m = v.find_last(key);
    const bool* b = m ? m->as_bool() : nullptr;
    return b && *b;
}

void log_line(App& app, const std::string& line) { emit_text(app.pages(), page_event::core_log, line); }

// A timer thread the system will not start is told in the log; the event itself was handled.
void spawn_or_log(App& app, std::string_view what, std::function<void()> body) {
    if (auto s = spawn_detached(std::move(body)); !s) log_line(app, fmt::format("{}: {}", what, s.error().message()));
}

// The display's window with its native handle, when both exist.
bool hud_ready(App& app) { return app.windows().exists("hud") && app.windows().native_handle("hud").has_value(); }

void hide_hud(App& app) { (void)app.windows().hide("hud"); }

bool pointer_in_hud(App& app) {
    auto rect = app.windows().outer_rect("hud");
    auto pointer = app.windows().pointer_position();
    return rect && pointer && rect->contains(*pointer);
}

void apply_pick_hover(std::shared_ptr<App> app, Hover hover, std::uint64_t epoch) {
    std::lock_guard turn(app->engine_link().pick_turn);
    if (app->engine_link().pick_hover_epoch.load() == epoch) app->pick().set_pick_hover(std::move(hover));
}

// The pick's end as the engine reports it: hovers still on their way are dropped.
template <typename End>
void end_pick_turn(App& app, End end) {
    std::lock_guard turn(app.engine_link().pick_turn);
    app.engine_link().pick_hover_epoch.fetch_add(1);
    end();
}

void set_receipt(App& app) {
    if (auto slot = app.engine_link().receipt_at.lock()) **slot = app.clock().now();
}

}  // namespace

void hud_show_later(std::shared_ptr<App> app, std::uint64_t epoch) {
    app->clock().sleep_for(100ms);
    if (app->engine_link().hud_epoch.load() == epoch) app->desktop().place_hud();
}

void hud_hide_later(std::shared_ptr<App> app, std::uint64_t epoch) {
    EngineLink& core = app->engine_link();
    const auto start = app->clock().now();
    app->clock().sleep_for(4s);
    for (;;) {
        if (core.hud_epoch.load() != epoch) return;
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(app->clock().now() - start);
        if (elapsed.count() <= 29 && pointer_in_hud(*app)) {
            app->clock().sleep_for(250ms);
            continue;
        }
        break;
    }
    if (core.hud_epoch.load() == epoch) hide_hud(*app);
}

void on_core_state(const std::shared_ptr<App>& app, std::string_view state) {
    app->desktop().set_tray_state(state);
    if (!app->windows().exists("hud")) return;
    EngineLink& core = app->engine_link();
    const bool busy = state != "idle";
    core.busy.exchange(busy);
    const std::uint64_t epoch = core.hud_epoch.fetch_add(1) + 1;
    if (!app->windows().native_handle("hud")) return;
    if (busy) {
        app->desktop().place_hud();
        return;
    }
    std::optional<Clock::TimePoint> receipt;
    if (auto slot = core.receipt_at.lock()) receipt = std::exchange(**slot, std::nullopt);
    if (receipt && app->clock().now() - *receipt < 1s)
        spawn_or_log(*app, "hud", [app, epoch] { hud_hide_later(app, epoch); });
    else
        hide_hud(*app);
}

namespace {

// The reactions, one row per event kind the shell reacts to; every other kind is only forwarded.
using Reaction = void (*)(const std::shared_ptr<App>& app, const json::Value& event);
struct EventRow {
    std::string_view kind;
    Reaction react;
};

const EventRow reactions[] = {
    {"ready",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) {
         if (auto slot = app->engine_link().ready.lock()) **slot = event;
     }},
    {"state",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) {
         if (const std::string* state = text_member(event, "state")) on_core_state(app, *state);
     }},
    {"discarded",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) {
         const std::string* reason = text_member(event, "reason");
         if (reason && (*reason == "too_short" || *reason == "no_speech" || *reason == "disabled_app"))
             set_receipt(*app);
     }},
    {"insert_blocked",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) { set_receipt(*app); }},
    {"palette",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) {
         if (!hud_ready(*app)) return;
         if (true_member(event, "open")) {
             const std::uint64_t epoch = app->engine_link().hud_epoch.fetch_add(1) + 1;
             spawn_or_log(*app, "hud", [app, epoch] { hud_show_later(app, epoch); });
         } else if (!app->engine_link().busy.load()) {
             app->engine_link().hud_epoch.fetch_add(1);
             hide_hud(*app);
         }
     }},
    {"tip",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) {
         const std::string* message = text_member(event, "message");
         app->desktop().show_tip(message ? *message : std::string());
     }},
    {"free",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) {
         const bool active = true_member(event, "active");
         if (auto slot = app->engine_link().assets_dir.lock()) {
             const std::string* dir = active ? text_member(event, "assets_dir") : nullptr;
             **slot = dir ? std::optional<std::string>(*dir) : std::nullopt;
         }
         if (!active) end_pick_turn(*app, [&] { app->pick().end_pick(); });
     }},
    {"mode",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) {
         if (const std::string* mode = text_member(event, "mode")) {
             if (*mode == "dictionary")
                 open_dictadd_window(app);
             else
                 log_line(*app, fmt::format("{} mode is designed but not built yet — see CAPTURE.md", *mode));
         }
     }},
    {"toolbar",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) {
         if (true_member(event, "open")) {
             app->desktop().open_toolbar_window();
         } else {
             toolbar_generation().fetch_add(1);
             hide_window(app->windows(), "toolbar");
         }
     }},
    {"meeting",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) {
         if (const std::string* phase = text_member(event, "phase")) {
             if (*phase == "stopped")
                 app->desktop().set_meeting_item(false, "Record meeting");
             else
                 app->desktop().set_meeting_item(true, "Stop meeting");
         }
     }},
    {"usage",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) {
         if (auto usage = read_usage_payload(event))
             app->desktop().show_usage(std::move(*usage));
         else
             log_line(*app, fmt::format("usage: unreadable event ({})", reader_message(usage.error())));
     }},
    {"error",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) {
         hold_early_error(app->engine_link(), event);
         if (const std::string* message = text_member(event, "message"))
             if (auto notice = split_auto_prefix(*message)) app->desktop().show_notice(std::move(*notice));
     }},
    {"translation",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) {
         if (auto t = read_translation(event))
             app->desktop().show_translation(std::move(*t));
         else
             log_line(*app, fmt::format("translate: unreadable event ({})", reader_message(t.error())));
     }},
    {"pick_hover",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) {
         auto hover = read_hover(event);
         if (!hover) {
             log_line(*app, fmt::format("pick: unreadable hover ({})", reader_message(hover.error())));
             return;
         }
         const std::uint64_t epoch = app->engine_link().pick_hover_epoch.fetch_add(1) + 1;
         spawn_or_log(*app, "pick", [app, hover = std::move(*hover), epoch] { apply_pick_hover(app, hover, epoch); });
     }},
    {"pick_done",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) {
         if (auto picked = read_picked(event)) {
             end_pick_turn(*app, [&] { app->pick().on_pick_done(std::move(*picked)); });
         } else {
             end_pick_turn(*app, [&] { app->pick().end_pick(); });
             log_line(*app, fmt::format("pick: unreadable result ({})", reader_message(picked.error())));
         }
     }},
    {"pick_cancelled",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) {
         end_pick_turn(*app, [&] { app->pick().end_pick(); });
     }},
    {"exiting",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) {
         if (auto slot = app->engine_link().exiting_at.lock()) **slot = std::chrono::steady_clock::now();
     }},
    {"video_capture", [](const std::shared_ptr<App>& app,
                         [[maybe_unused]] const json::Value& event) { app->recording().toggle_recording(); }},
    {"screen_capture",
     [](const std::shared_ptr<App>& app, [[maybe_unused]] const json::Value& event) {
         app->capture().start_capture(true_member(event, "quick"));
     }},
};

}  // namespace

std::span<const std::string_view> reacted_event_kinds() {
    static const auto kinds = [] {
        std::vector<std::string_view> v;
        for (const auto& r : reactions) v.push_back(r.kind);
        return v;
    }();
    return kinds;
}

void react_to_event(const std::shared_ptr<App>& app, const json::Value& event) {
    if (!event.as_object()) return;
    const std::string* type = text_member(event, "type");
    if (!type) return;
    for (const auto& r : reactions)
        if (r.kind == *type) return r.react(app, event);
}

void route_core_line(const std::shared_ptr<App>& app, std::string_view line) {
    auto value = json::parse(line);
    if (!value) {
        log_line(*app,
                 fmt::format("core: unparseable stdout {} ({})", debug_quoted(line), parse_error_text(value.error())));
        return;
    }
    react_to_event(app, *value);
    app->pages().emit(page_event::core_event, json_text(*value));
}

void core_stdout_reader(std::shared_ptr<App> app, std::unique_ptr<platform::PipeReader> out) {
    LineReader lines(std::move(out));
    for (;;) {
        auto line = lines.next();
        if (!line || !*line) break;
        route_core_line(app, **line);
    }
    lines.close();
    on_core_exit(*app);
}

}  // namespace zorvik::shell
