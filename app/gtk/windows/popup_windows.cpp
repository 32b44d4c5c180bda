#include "gtk/windows/popup_windows.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "gtk/windows/guard.h"
#include "gtk/windows/overlay.h"
#include "shell/json_text.h"
#include "shell/probe_log.h"
#include "windows/states.h"
#include "surface/surface.h"
#include "windows/popups.h"
#include "gtk/windows/desktop_reads.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/thread_name.h"

namespace zorvik::shell::gtk {

namespace {

using Place = std::function<Rect()>;

PageEvent payload_event(const PopupKind& kind) {
    if (kind.label == kUsagePopup.label) return page_event::usage_payload;
    if (kind.label == kNoticePopup.label) return page_event::notice_payload;
    return page_event::translate_payload;
}

void report(App& app, const std::string& prefix, const std::string& error) {
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), error.c_str());
    emit_text(app.pages(), page_event::core_log, prefix + error);
}

using ShownAt = std::optional<PopupWatch::Clock::time_point>;

void start_watcher(std::shared_ptr<App> app, std::shared_ptr<WebShell> shell, const PopupKind& kind, std::uint64_t g,
                   Rect rect, ShownAt shown_at) {
    auto s = spawn_detached([app, shell, &kind, g, rect, shown_at] {
        platform::set_current_thread_name("popup watcher");
        // A press that ended before the popup appeared does not count.
        (void)escape_held();
        std::uint64_t presses = escape_presses();
        auto& gen = popup_generation(kind.label);
        PopupWatch watch(kind, rect, PopupWatch::Clock::now(), shown_at);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (gen.load() != g) return;
            const std::uint64_t now_presses = escape_presses();
            const bool escape = escape_held() || now_presses != presses;
            presses = now_presses;
            if (!watch.should_dismiss(PopupWatch::Clock::now(), escape, shell->pointer_position())) continue;
            std::uint64_t expected = g;
            if (gen.compare_exchange_strong(expected, g + 1)) dismiss_popup(*app, kind.label);
            return;
        }
    });
    if (!s)
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(kind.label.size()), kind.label.data(),
                     s.error().message().c_str());
}

// The presentation of a popup whose record is already stored: an existing window is placed,
// shown and its page told; a new one is made, styled, placed and shown on the main thread. The
// popup's lifetime counts from shown_at when given, else from now.
std::optional<std::string> present(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell,
                                   const PopupKind& kind, double height, Place place, ShownAt shown_at = {}) {
    const std::uint64_t g = popup_generation(kind.label).fetch_add(1) + 1;
    const std::string label(kind.label);
    if (shell->exists(label)) {
        const Rect rect = place();
        show_noactivate(*shell, label);
        shell->emit(payload_event(kind), "null");
        start_watcher(app, shell, kind, g, rect, shown_at);
        return std::nullopt;
    }
    WindowSpec spec = overlay_spec(label, std::string(kind.title), kind.width, height);
    spec.transparent = false;
    if (auto s = shell->create(spec); !s && !shell->exists(label))
        return "could not create the popup: " + s.error().message();
    auto posted = shell->post_to_main([app, shell, &kind, g, label, place, shown_at] {
        if (!shell->exists(label)) return;
        if (!shell->native_handle(label)) {
            probe_log(fmt::format("{}: no window handle: no HWND: the window has no X11 window yet", label));
        } else {
            if (auto r = make_noactivate_topmost(*shell, label); !r)
                probe_log(fmt::format("{}: non-activation failed: {}", label, r.error().message()));
            if (auto r = install_activation_guard(*shell, label); !r)
                probe_log(fmt::format("{}: clickability failed: {}", label, r.error().message()));
            spawn_child_window_guard(shell, label);
        }
        // Placing asks the main thread for the pointer and monitors: leave it first.
        (void)spawn_detached([app, shell, &kind, g, label, place, shown_at] {
            const Rect rect = place();
            show_noactivate(*shell, label);
            start_watcher(app, shell, kind, g, rect, shown_at);
        });
    });
    if (!posted) return "could not reach the main thread: " + posted.error().message();
    return std::nullopt;
}

template <typename State, typename Record>
bool store(App& app, Record record) {
    auto st = app.states().get<State>();
    if (!st) return false;
    auto l = st->current.lock();
    if (!l) return false;
    **l = std::move(record);
    return true;
}

Rect place_at_pointer(WebShell& shell, const std::string& label, double w, double h) {
    const Point p = pointer_or_origin(shell);
    auto m = monitor_at(p);
    if (!m) {
        (void)shell.move_to(label, p);
        return Rect{p.x, p.y, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    }
    const Rect r = pointer_popup_rect(p, *m, w, h);
    place_overlay(shell, label, r);
    return r;
}

}  // namespace

void show_translation_popup(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell, Translation t) {
    const std::string prefix = "translate: ";
    if (!store<TranslateState>(*app, std::move(t))) {
        dismiss_popup(*app, kTranslatePopup.label);
        return report(*app, prefix, "translate state poisoned");
    }
    if (auto e = present(app, shell, kTranslatePopup, kTranslateHeight, [shell] {
            return place_at_pointer(*shell, "translate", kTranslatePopup.width, kTranslateHeight);
        }))
        report(*app, prefix, *e);
}

void show_usage_popup(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell,
                      const std::filesystem::path& ui_prefs, UsagePayload payload) {
    const std::string prefix = "usage: ";
    const double h = usage_popup_height(payload);
    if (!store<UsageState>(*app, std::move(payload))) {
        dismiss_popup(*app, kUsagePopup.label);
        return report(*app, prefix, "usage state poisoned");
    }
    auto place = [shell, ui_prefs, h] {
        const auto prefs = load_ui_prefs(ui_prefs);
        std::optional<Rect> hud;
        if (prefs.hud_position != "hidden" && shell->exists("hud")) hud = shell->outer_rect("hud");
        if (!hud) return place_at_pointer(*shell, "usage", kUsagePopup.width, h);
        const Point anchor{hud->x + hud->w / 2, hud->y};
        auto m = monitor_at(anchor);
        if (!m) {
            (void)shell->move_to("usage", anchor);
            return Rect{anchor.x, anchor.y, 300, static_cast<std::int32_t>(h)};
        }
        const Rect r = usage_display_rect(*hud, prefs.hud_position, *m, h);
        place_overlay(*shell, "usage", r);
        return r;
    };
    if (auto e = present(app, shell, kUsagePopup, h, place)) report(*app, prefix, *e);
}

void show_notice_popup(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell, NoticePayload n) {
    const std::string prefix = "notice: ";
    auto st = app->states().get<NoticeState>();
    if (!st) return report(*app, prefix, "notice state poisoned");
    {
        auto l = st->book.lock();
        if (!l) return report(*app, prefix, "notice state poisoned");
        // A repeat of what is on screen, or a title that left it lately: nothing at all.
        if ((*l)->suppressed(n, NoticeBook::Clock::now())) return;
    }
    std::optional<NoticeBook::Begun> begun;
    {
        auto l = st->book.lock();
        if (!l) {
            dismiss_popup(*app, kNoticePopup.label);
            return report(*app, prefix, "notice state poisoned");
        }
        begun = (*l)->begin(n, NoticeBook::Clock::now());
    }
    // Dismissed in between, so now quiet.
    if (!begun) return dismiss_popup(*app, kNoticePopup.label);
    // A popup that is up stays where it opened; a new one goes to the corner of the pointer's
    // monitor.
    auto place = [shell, st, at = begun->rect]() -> Rect {
        if (at) return *at;
        const Point p = pointer_or_origin(*shell);
        auto m = monitor_at(p);
        Rect r{p.x, p.y, static_cast<std::int32_t>(kNoticePopup.width), static_cast<std::int32_t>(kNoticeHeight)};
        if (m) {
            r = notice_rect(*m);
            place_overlay(*shell, "notice", r);
        } else {
            (void)shell->move_to("notice", p);
        }
        if (auto l = st->book.lock()) (*l)->remember_rect(r);
        return r;
    };
    if (auto e = present(app, shell, kNoticePopup, kNoticeHeight, place, begun->shown_at)) report(*app, prefix, *e);
}

void place_dictadd(WebShell& shell, Point pointer) {
    if (!shell.exists("dictadd")) return;
    auto m = monitor_at(pointer);
    if (!m) {
        (void)shell.move_to("dictadd", pointer);
        return;
    }
    place_overlay(shell, "dictadd", pointer_popup_rect(pointer, *m, 320, 104));
}

}  // namespace zorvik::shell::gtk
