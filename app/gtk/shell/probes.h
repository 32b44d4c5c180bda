#pragma once
// The built-in self-tests, each switched on by an environment variable and run once on a
// thread of its own; they write what they see through the probe log.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "gtk/webview/webviews.h"

namespace zorvik::shell::gtk {

struct ProbeContext {
    std::shared_ptr<App> app;
    std::shared_ptr<WebShell> shell;
};

// On when the variable exists, is valid UTF-8 and is not exactly "0" (empty counts as on).
bool switch_on(std::string_view name);
// Runs a self-test's body on a named thread of its own.
void spawn_probe(const char* name, std::function<void()> body);

void start_toolbar_probe(ProbeContext c);
void start_hud_hold(ProbeContext c, std::uint64_t hud_xid);
void start_hud_probe(ProbeContext c);
void start_core_probe(ProbeContext c);
// ZORVIK_CAPTURE_PROBE=<n>: n captures in turn, each once the previous window is hidden,
// reporting the capture window's state; "bench": timed captures from the start to the frozen
// frame painted in the page.
void start_capture_probe(ProbeContext c);
void start_recpill_probe(ProbeContext c, bool shy);
// Opens the main window's Library tab as a user would and reports how long the first rows took
// to paint, a scroll, a search, a note read whole and a clearing of the history.
void start_library_probe(ProbeContext c);

}  // namespace zorvik::shell::gtk
