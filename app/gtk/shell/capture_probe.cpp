// The capture self-test: captures started as the screenshot chord starts them, the capture
// window's state after each, and in "bench" mode the time from the start to the frozen frame
// painted by the page.
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "gtk/shell/probes.h"
#include "shell/probe_log.h"
#include "capture/capture_files.h"
#include "zorvik/platform/env.h"

namespace zorvik::shell::gtk {

using namespace std::chrono_literals;

namespace {

// Runs in the capture page: after each "capture://frame", reports the wall-clock time at which a
// new frozen frame has been painted (its canvas in place, two frames later).
constexpr std::string_view kPaintedScript = R"js((() => {
  if (window.__zorvikCaptureProbe || !window.__zorvik_event) return;
  window.__zorvikCaptureProbe = true;
  let id = 800000000;
  const report = (line) =>
    window.webkit.messageHandlers.zorvik.postMessage({ id: id++, cmd: "hud_report", args: { line: "capture probe: " + line } });
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const deliver = window.__zorvik_event;
  window.__zorvik_event = (name, payload) => {
    const r = deliver(name, payload);
    if (name !== "capture://frame") return r;
    const before = document.querySelector("canvas.cap-fill");
    (async () => {
      const end = performance.now() + 5000;
      while (performance.now() < end) {
        const c = document.querySelector("canvas.cap-fill");
        if (c && c !== before) {
          await frame();
          await frame();
          return report("painted " + Date.now());
        }
        await frame();
      }
      report("FAIL no frame painted within 5 s");
    })();
    return r;
  };
  report("page ready");
})();)js";

std::int64_t epoch_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool wait_visible(WebShell& shell, bool want, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (shell.exists("capture") && shell.visible("capture") == want) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::string window_line(WebShell& shell) {
    const auto size = shell.inner_size("capture");
    const auto rect = shell.outer_rect("capture");
    return fmt::format("capture probe: window exists, visible={}, size={}, position={}", shell.visible("capture"),
                       size ? fmt::format("{}x{}", size->first, size->second) : "<unknown>",
                       rect ? fmt::format("({},{})", rect->x, rect->y) : "<unknown>");
}

void report_window(WebShell& shell) {
    if (!shell.exists("capture"))
        return probe_log("capture probe: FAIL \u2014 no capture window (see stderr for the reason)");
    // The window manager places and sizes it a moment after it is mapped, later on a busy
    // machine: report it once it holds still, and again whenever it moves while shown.
    std::string line = window_line(shell);
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(100ms);
        std::string now = window_line(shell);
        const bool same = now == line;
        line = std::move(now);
        if (same) break;
    }
    probe_log(line);
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until && shell.exists("capture") && shell.visible("capture")) {
        std::this_thread::sleep_for(100ms);
        if (std::string now = window_line(shell); now != line && now.find("visible=true") != std::string::npos) {
            line = std::move(now);
            probe_log(line);
        }
    }
}

void bench(ProbeContext c) {
    for (int i = 0; i < 40 && !c.shell->exists("capture"); ++i) std::this_thread::sleep_for(250ms);
    // The page must have loaded before the script can hook its events.
    std::this_thread::sleep_for(2s);
    c.shell->run_script("capture", std::string(kPaintedScript));
    std::this_thread::sleep_for(500ms);
    const int runs = 12;
    for (int n = 1; n <= runs; ++n) {
        probe_log(fmt::format("capture probe: chord {}", epoch_ms()));
        c.app->capture().start_capture(false);
        probe_log(fmt::format("capture probe: shown {}", epoch_ms()));
        std::this_thread::sleep_for(1500ms);
        hide_capture_window(*c.app);
        std::this_thread::sleep_for(700ms);
    }
    probe_log("capture probe: bench done");
}

}  // namespace

void start_capture_probe(ProbeContext c) {
    const std::string mode = platform::env_text("ZORVIK_CAPTURE_PROBE").value_or("1");
    spawn_probe("capture probe", [c, mode] {
        std::this_thread::sleep_for(1500ms);
        if (mode == "bench") return bench(c);
        const int runs = std::max(1, std::atoi(mode.c_str()));
        for (int n = 1; n <= runs; ++n) {
            // The next capture once the user has finished with this one.
            if (n > 1 && !wait_visible(*c.shell, false, 180s))
                return probe_log("capture probe: FAIL \u2014 never closed");
            c.app->capture().start_capture(false);
            wait_visible(*c.shell, true, 5s);
            report_window(*c.shell);
        }
    });
}

}  // namespace zorvik::shell::gtk
