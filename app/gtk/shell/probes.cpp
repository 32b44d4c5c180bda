#include "gtk/shell/probes.h"

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "gtk/windows/overlay.h"
#include "gtk/windows/recpill_window.h"
#include "shell/desktop_actions.h"
#include "shell/json_text.h"
#include "shell/probe_log.h"
#include "zorvik/common/text.h"
#include "engine_link/core.h"
#include "shell/activation_guard.h"
#include "windows/states.h"
#include "gtk/windows/desktop_reads.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/env.h"
#include "zorvik/platform/thread_name.h"

namespace zorvik::shell::gtk {

using namespace std::chrono_literals;

bool switch_on(std::string_view name) {
    auto v = platform::env_text(name);
    return v && *v != "0";
}

namespace {

void pause(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

std::string fg_text() {
    auto f = foreground_window();
    return fmt::format("0x{:x} {}", f.handle, debug_quoted(f.title));
}

std::string guard_counts() {
    return fmt::format("hud guard: {} activation(s) of a non-activating window seen, {} foreground restore(s)",
                       guard_activations().load(), guard_restores().load());
}

// Events for the core probe: every value the listeners saw, in order.
class Channel {
public:
    void send(json::Value v) {
        {
            std::lock_guard l(mu_);
            q_.push_back(std::move(v));
        }
        cv_.notify_all();
    }
    // The first value that `match` accepts within `limit`; values before it are dropped.
    template <typename F>
    std::optional<json::Value> wait_for(std::chrono::milliseconds limit, F match) {
        auto until = std::chrono::steady_clock::now() + limit;
        std::unique_lock l(mu_);
        for (;;) {
            while (!q_.empty()) {
                json::Value v = std::move(q_.front());
                q_.pop_front();
                if (match(v)) return v;
            }
            if (cv_.wait_until(l, until) == std::cv_status::timeout && q_.empty()) return std::nullopt;
        }
    }
    void drain() {
        std::lock_guard l(mu_);
        q_.clear();
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<json::Value> q_;
};

bool type_is(const json::Value& v, std::string_view t) {
    auto* x = v.find_last("type");
    return x && x->as_string() && *x->as_string() == t;
}

std::string json_or_null(const json::Value* v) { return v ? json_text(*v) : "null"; }

struct CoreProbe {
    ProbeContext c;
    std::shared_ptr<Channel> ch = std::make_shared<Channel>();
    std::shared_ptr<Guarded<std::optional<std::string>>> rendered =
        std::make_shared<Guarded<std::optional<std::string>>>();
    std::uint32_t failures = 0;

    void report(std::string_view check, bool passed, std::string_view detail) {
        if (!passed) ++failures;
        probe_log(fmt::format("core probe: {} {}{}{}", passed ? "PASS" : "FAIL", check,
                              detail.empty() ? "" : " \u2014 ", detail));
    }
    void send(std::string_view line) { (void)send_to_core(c.app->engine_link(), line); }

    void run() {
        std::optional<std::uint64_t> hud = c.shell->native_handle("hud");
        auto ready = ch->wait_for(30s, [](const json::Value& v) { return type_is(v, "ready"); });
        if (!ready) {
            report("core reached ready", false, "no ready event in 30s");
            probe_log("core probe: aborting \u2014 nothing else can be tested without a core");
            return;
        }
        auto* proto = ready->find_last("protocol");
        report("core reached ready", proto && proto->as_unsigned() && *proto->as_unsigned() == 2,
               fmt::format("protocol {} (UI speaks 2)", json_or_null(proto)));

        auto t0 = std::chrono::steady_clock::now();
        send(R"({"type":"ping"})");
        auto pong = ch->wait_for(30s, [](const json::Value& v) { return type_is(v, "pong"); });
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        report("ping answered", pong.has_value(), fmt::format("{} ms after ready", ms));

        send(R"({"type":"get_config"})");
        auto cfg = ch->wait_for(5s, [](const json::Value& v) { return type_is(v, "config"); });
        if (!cfg)
            report("get_config answered", false, "no config event in 5s");
        else {
            auto* hk = cfg->find_last("hotkey");
            report("get_config answered", hk && hk->as_string() && !hk->as_string()->empty(),
                   fmt::format("hotkey {}, config at {}", json_or_null(hk), json_or_null(cfg->find_last("path"))));
        }

        send(R"({"type":"set_config","cleanup_timeout_ms":5500})");
        auto set = ch->wait_for(10s, [](const json::Value& v) {
            auto* t = v.find_last("cleanup_timeout_ms");
            return type_is(v, "config") && t && t->as_unsigned() && *t->as_unsigned() == 5500;
        });
        if (set)
            report("set_config persisted", true,
                   fmt::format("timeout now {}", json_or_null(set->find_last("cleanup_timeout_ms"))));
        else
            report("set_config persisted", false, "no config event carrying the new timeout within 10s");

        ch->drain();
        send(R"({"type":"get_permissions"})");
        auto perms = ch->wait_for(5s, [](const json::Value& v) { return type_is(v, "permissions"); });
        if (!perms)
            report("a permissions report arrived", false, "no permissions event in 5s");
        else {
            auto one_of = [](const json::Value* v) {
                if (!v || !v->as_string()) return false;
                auto& s = *v->as_string();
                return s == "not_required" || s == "granted" || s == "missing";
            };
            auto* mic = perms->find_last("mic");
            auto* mic_state = mic ? mic->find_last("state") : nullptr;
            bool ok = one_of(perms->find_last("accessibility")) && one_of(perms->find_last("post_events")) &&
                      mic_state && mic_state->as_string();
            report("a permissions report arrived", ok,
                   fmt::format("accessibility {} post-events {} tap {} secure-input {} mic {}",
                               json_or_null(perms->find_last("accessibility")),
                               json_or_null(perms->find_last("post_events")), json_or_null(perms->find_last("tap")),
                               json_or_null(perms->find_last("secure_input")), json_or_null(mic_state)));
        }

        send(R"({"type":"capture_binding","enable":true})");
        pause(300ms);
        send(R"({"type":"capture_binding","enable":false})");
        send(R"({"type":"ping"})");
        auto pong2 = ch->wait_for(5s, [](const json::Value& v) { return type_is(v, "pong"); });
        report("core still responsive after a capture cycle", pong2.has_value(), "");

        auto state_is = [](std::string_view s) {
            return [s](const json::Value& v) {
                auto* st = v.find_last("state");
                return type_is(v, "state") && st && st->as_string() && *st->as_string() == s;
            };
        };
        send(R"({"type":"toggle"})");
        report("toggle started a free session", ch->wait_for(10s, state_is("free")).has_value(), "");
        pause(700ms);
        if (hud) report("HUD shown by state event", window_viewable(*hud), visible_window_rect(*hud));
        {
            std::optional<std::string> text;
            if (auto l = rendered->lock()) text = **l;
            if (!text)
                report("HUD displays the right state", false,
                       "the HUD reported nothing \u2014 check the `hud` capability in capabilities/");
            else
                report("HUD displays the right state", *text == "free", fmt::format("HUD says \"{}\"", *text));
        }
        send(R"({"type":"cancel"})");
        report("cancel returned to idle", ch->wait_for(15s, state_is("idle")).has_value(), "");
        pause(700ms);
        if (hud) report("HUD hidden by state event", !window_viewable(*hud), visible_window_rect(*hud));
        // Pages that loaded after the first answers see one more; settings answers come fast now.
        send(R"({"type":"ping"})");
        probe_log(fmt::format("core probe: {}",
                              failures == 0 ? std::string("all checks passed") : fmt::format("{} FAILED", failures)));
    }
};

std::string text_payload(const std::string& payload) {
    auto v = json::parse(payload);
    if (v && v->as_string()) return *v->as_string();
    return payload;
}

}  // namespace

void spawn_probe(const char* name, std::function<void()> body) { spawn_named(name, std::move(body)); }

void start_core_probe(ProbeContext c) {
    auto probe = std::make_shared<CoreProbe>();
    probe->c = c;
    auto rendered = probe->rendered;
    auto ch = probe->ch;
    c.shell->listen(page_event::hud_rendered, [rendered](const std::string& p) {
        if (auto l = rendered->lock()) **l = text_payload(p);
    });
    c.shell->listen(page_event::core_event, [ch](const std::string& p) {
        if (auto v = json::parse(p)) ch->send(std::move(*v));
    });
    c.shell->listen(page_event::core_log, [ch](const std::string& p) {
        std::string t = text_payload(p);
        probe_log(fmt::format("  core stderr: {}", t));
        json::Value v;
        json::Object o;
        o.push_back({"type", json::Value{std::string("log")}});
        o.push_back({"message", json::Value{t}});
        v.data = std::move(o);
        ch->send(std::move(v));
    });
    spawn_named("core probe", [probe] { probe->run(); });
}

void start_hud_probe(ProbeContext c) {
    spawn_named("hud probe", [c] {
        if (!c.shell->exists("hud")) return probe_log("hud probe: no 'hud' window");
        auto hud = c.shell->native_handle("hud");
        if (!hud) return probe_log("hud probe: no window handle: no HWND: the window has no X11 window");
        for (int n = 8; n >= 1; --n) {
            probe_log(fmt::format("hud probe: showing in {}s", n));
            pause(1s);
        }
        if (auto m = primary_monitor_area())
            probe_log(fmt::format("hud probe: primary monitor ({},{}) {}x{}, work area ({},{}) {}x{}", m->bounds.x,
                                  m->bounds.y, m->bounds.w, m->bounds.h, m->work.x, m->work.y, m->work.w, m->work.h));
        for (int i = 1; i <= 3; ++i) {
            auto before = foreground_window();
            c.app->desktop().place_hud();
            pause(600ms);
            auto after = foreground_window();
            probe_log(fmt::format("  hud window: {}", visible_window_rect(*hud)));
            probe_log(fmt::format("hud probe round {}: {}", i,
                                  before.handle == after.handle ? "PASS - focus unchanged" : "FAIL - focus moved"));
            probe_log(fmt::format("  before: 0x{:x} {}", before.handle, debug_quoted(before.title)));
            probe_log(fmt::format("  after:  0x{:x} {}", after.handle, debug_quoted(after.title)));
            pause(1200ms);
            (void)c.shell->hide("hud");
            pause(100ms);
            probe_log(fmt::format("  after hide: {}", visible_window_rect(*hud)));
            pause(700ms);
        }
        probe_log("hud probe: done. Remaining manual check - click directly ON the HUD while it is");
        probe_log("           visible: that is where the window's own no-focus setting has failed before.");
    });
}

void start_hud_hold(ProbeContext c, std::uint64_t hud) {
    spawn_named("hud hold", [c, hud] {
        pause(1500ms);
        c.app->desktop().place_hud();
        probe_log(fmt::format("hud held: {}", visible_window_rect(hud)));
        pause(1200ms);
        c.app->pages().emit(page_event::hud_hold, "null");
        probe_log("hud held: asked the page to open the mode row");
        for (int i = 0; i < 60; ++i) {
            probe_log(fmt::format("hud held: foreground {} \u2014 {}", fg_text(), guard_counts()));
            pause(500ms);
        }
    });
}

void start_recpill_probe(ProbeContext c, bool shy) {
    spawn_named("recpill probe", [c, shy] {
        pause(2500ms);
        // The pill as a recording of the 200 by 200 square at the origin shows it; shy, as a
        // recording that names no region.
        const std::optional<Rect> region = shy ? std::nullopt : std::optional<Rect>(Rect{0, 0, 200, 200});
        show_recpill(c.app, c.shell, true, region);
        pause(1200ms);
        auto h = c.shell->exists("recpill") ? c.shell->native_handle("recpill") : std::nullopt;
        if (!h) return probe_log("recpill probe: FAIL \u2014 no recording bar to look at");
        const auto first = recpill_snapshot(*c.app);
        probe_log(fmt::format("recpill probe: hwnd 0x{:X} {}", *h, visible_window_rect(*h)));
        pause(2200ms);
        const auto later = recpill_snapshot(*c.app);
        probe_log(fmt::format("recpill probe: shy={} clock {}s then {}s {}", first.shy, first.elapsed_secs,
                              later.elapsed_secs,
                              later.elapsed_secs > first.elapsed_secs ? "PASS - advancing" : "FAIL - standing"));
        // The pill is left shown.
        probe_log("recpill probe: done");
    });
}

void start_toolbar_probe(ProbeContext c) {
    spawn_named("toolbar probe", [c] {
        pause(2500ms);
        // Showings before the page has mounted have nothing drawn to click; on a busy machine the
        // page can take longer than all of them.
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (!probe_logged("toolbar page mounted") && std::chrono::steady_clock::now() < limit) pause(250ms);
        if (!probe_logged("toolbar page mounted")) probe_log("toolbar probe: the page did not mount within 60 s");
        for (int n = 1; n <= 3; ++n) {
            probe_log(fmt::format("toolbar probe: show #{}", n));
            c.app->desktop().open_toolbar_window();
            pause(1600ms);
            if (!c.shell->exists("toolbar"))
                probe_log(fmt::format("toolbar probe: #{} NO WINDOW", n));
            else if (auto h = c.shell->native_handle("toolbar"))
                probe_log(fmt::format("toolbar probe: #{} {}", n, visible_window_rect(*h)));
            toolbar_generation().fetch_add(1);
            hide_window(c.app->windows(), "toolbar");
            pause(700ms);
        }
        probe_log("toolbar probe: done");
    });
}

namespace {

// Runs inside the main window's page. It starts once, when the tabs are drawn and the engine has
// said it is ready (the page no longer says it is starting the core), and reports each step
// through the probe log.
constexpr std::string_view kLibraryScript = R"js((() => {
  if (window.__zorvikLibraryProbe) return;
  const nav = document.querySelector("nav.tabs");
  const started = ![...document.querySelectorAll("main > p.note")].some((p) => p.textContent === "Starting the core…");
  if (!nav || !started) return;
  window.__zorvikLibraryProbe = true;
  let id = 900000000;
  const report = (line) =>
    window.webkit.messageHandlers.zorvik.postMessage({ id: id++, cmd: "hud_report", args: { line: "library probe: " + line } });
  const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
  const until = async (test, ms) => {
    const end = performance.now() + ms;
    while (performance.now() < end) {
      const v = test();
      if (v) return v;
      await frame();
    }
    return null;
  };
  const byText = (sel, text) => [...document.querySelectorAll(sel)].find((e) => e.textContent.trim() === text);
  const type = (input, value) => {
    input.value = value;
    input.dispatchEvent(new Event("input", { bubbles: true }));
  };
  (async () => {
    try {
      // Let the window's own start-up requests be answered first: a user chooses the tab later.
      const settle = performance.now() + 3000;
      while (performance.now() < settle) await frame();
      // When the engine's answer arrives, to tell its part from the page's.
      // (The window may have had the history before the tab was chosen: only later answers count.)
      let tHistory = 0;
      let t0 = Infinity;
      const deliver = window.__zorvik_event;
      window.__zorvik_event = (name, payload) => {
        if (!tHistory && performance.now() >= t0 && name === "core://event" && payload && payload.type === "history")
          tHistory = performance.now();
        return deliver(name, payload);
      };
      t0 = performance.now();
      byText("nav.tabs button", "Library").click();
      if (!(await until(() => document.querySelector(".history-card"), 20000))) return report("FAIL no rows within 20 s");
      await frame();
      const t1 = await frame();
      const rows = document.querySelectorAll(".history-card").length;
      report("first rows painted " + Math.round(t1 - t0) + " ms after the tab was chosen (" + rows + " rows; " + (tHistory ? "the history arrived after " + Math.round(tHistory - t0) + " ms" : "drawn before the tab's own ask was answered") + ")");

      let box = document.querySelector(".history-list");
      while (box && box !== document.body && !(box.scrollHeight > box.clientHeight + 1 && /auto|scroll/.test(getComputedStyle(box).overflowY)))
        box = box.parentElement;
      if (!box || box === document.body) box = document.scrollingElement;
      let worst = 0;
      let prev = await frame();
      for (let i = 0; i < 60; i++) {
        box.scrollTop += 250;
        const t = await frame();
        worst = Math.max(worst, t - prev);
        prev = t;
      }
      report("scrolled to " + Math.round(box.scrollTop) + " px, longest frame " + Math.round(worst) + " ms");

      const search = document.querySelector(".history-search");
      type(search, "needle");
      await frame();
      await frame();
      report('search "needle" narrowed ' + rows + " rows to " + document.querySelectorAll(".history-card").length);
      type(search, "");
      await frame();

      const note = document.querySelector(".history-card[aria-label='Copy this note']");
      if (!note) return report("FAIL no note row");
      note.querySelector(".history-read").click();
      const text = await until(() => !note.querySelector(".history-read") && note.querySelector(".history-text").textContent, 10000);
      if (!text) return report("FAIL the note was not read");
      report("note opened: " + text.length + " characters, ending " + JSON.stringify(text.slice(-12)));

      byText("button.danger", "Clear dictation history").click();
      await frame();
      document.querySelector("button.danger-go").click();
      const outcome = await until(() => document.querySelector(".history-outcome"), 10000);
      report(outcome ? "cleared: " + outcome.textContent : "FAIL no outcome of the clearing");
      report("done");
    } catch (e) {
      report("FAIL " + e);
    }
  })();
})();)js";

}  // namespace

void start_library_probe(ProbeContext c) {
    spawn_named("library probe", [c] {
        probe_log("library probe: waiting for the main window's page and the engine");
        // The script starts itself once the page is ready; until then each run does nothing.
        for (int i = 0; i < 240; ++i) {
            c.shell->run_script("main", std::string(kLibraryScript));
            std::this_thread::sleep_for(500ms);
        }
    });
}

}  // namespace zorvik::shell::gtk
