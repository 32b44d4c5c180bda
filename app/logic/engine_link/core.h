#pragma once
// The engine bridge: the functions that start the one zorvik-core child, write to it, stop it
// and report its end. Its state, `EngineLink`, is held by the App (shell/engine_state.h).
//
//     spawn_core(app);                                // finds zorvik-core, starts it with --ipc
//     send_to_core(app->engine_link(), R"({"type":"ping"})");  // one compact JSON object, no line end
//     core_shutdown(app->engine_link());                     // at exit: shutdown line, then kill after ~1 s
//
// Pages get "core://event" (every engine event, by the router), "core://log" (lines for the
// log view) and "core://failed" (the failure text). Late pages ask core_ready / core_failure,
// and the main window core_early_errors for the errors it missed.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "shell/engine_state.h"
#include "zorvik/common/clock.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/common/result.h"
#include "zorvik/platform/process.h"

namespace zorvik::shell {

// Finds and starts the engine (see the README for the search order); an error text on failure.
Status spawn_core(const std::shared_ptr<App>& app);
// Writes one line (a compact JSON object without line end) to the engine.
// Errors: "core is not running", "core stdin lock poisoned", "could not write to core: {}".
Status send_to_core(EngineLink& core, std::string_view line);
// The page command core_command: the payload written as compact JSON through send_to_core.
Status core_command(EngineLink& core, const json::Value& payload);
// Copies for late pages: nothing when empty or when the lock is poisoned.
std::optional<json::Value> core_ready(EngineLink& core);
std::optional<std::string> core_failure(EngineLink& core);
// Keeps an "error" event for the page with the feed while it has not taken them yet.
void hold_early_error(EngineLink& core, const json::Value& event);
// The page command core_early_errors: the errors held so far, oldest first, as a JSON array;
// from then on this run's errors reach the pages only as events. "[]" when the lock is poisoned.
std::string core_early_errors(EngineLink& core);
std::optional<std::string> core_assets_dir(EngineLink& core);
// How long the engine has to stop on its own. A sanitizer build runs it several times slower,
// so it waits longer there; what ships keeps the second.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::chrono::seconds kEngineStopBound{5};
#else
inline constexpr std::chrono::seconds kEngineStopBound{1};
#endif
// After "exiting" the engine waits this long, so its last line is read, then ends by itself.
inline constexpr std::chrono::milliseconds kEngineExitPause{500};
// The orderly stop at exit: {"type":"shutdown"}, standard input closed, the engine's exit awaited
// for up to kEngineStopBound, then it is killed; the probe log says which. An engine that said
// "exiting" is in its last pause and is waited for past the bound: its pause and the bound again
// from when it said so. A second call finds nothing to do.
void core_shutdown(EngineLink& core);
// Run by the standard-output reader after the engine's output has ended.
void on_core_exit(App& app);
// Stores the text as the failure and emits "core://failed" with it.
void report_core_failed(App& app, const std::string& text);
// "core: {}" to core.log and "core://log", then report_core_failed with the bare text.
void report_core_start_error(App& app, const std::string& text);

// Appends "HH:MM:SS.mmm text" to the log at `path`.
void core_log_line(const std::filesystem::path& path, std::string_view text);
// The header that starts each run's log (the file is replaced by this one line).
void write_core_log_header(const std::filesystem::path& path, const std::filesystem::path& exe,
                           const std::filesystem::path& cwd);

// The status text and hint for an engine that stopped ("exit code: 3" / "exit code: 0xc0000135").
std::string exit_status_text(const platform::ExitStatus& status);
std::string exit_hint(const platform::ExitStatus& status);

}  // namespace zorvik::shell
