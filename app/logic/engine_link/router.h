#pragma once
// The engine event router: reads the engine's standard output line by line, performs the
// shell's own reaction to each event kind (heads-up display, tray, tip, popups, pick overlay,
// toolbar, capture, recording, quick-add card) and forwards every parsed event to the pages
// as "core://event". When the output ends it runs on_core_exit.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "shell/app.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/platform/process.h"

namespace zorvik::shell {

// The reader thread's body: returns after the output has ended and on_core_exit has run.
void core_stdout_reader(std::shared_ptr<App> app, std::unique_ptr<platform::PipeReader> out);
// One line of the engine's output (without its line end): reaction, then "core://event".
void route_core_line(const std::shared_ptr<App>& app, std::string_view line);
// The event kinds that have a reaction, in table order; each is a kind of the engine's
// contract (contract/events/<kind>.jsonl).
std::span<const std::string_view> reacted_event_kinds();
// The reaction to one parsed event (no forwarding).
void react_to_event(const std::shared_ptr<App>& app, const json::Value& event);
// The heads-up display and tray reaction to an engine "state".
void on_core_state(const std::shared_ptr<App>& app, std::string_view state);
// The delayed hide after a receipt: acts only while hud_epoch still equals `epoch`.
void hud_hide_later(std::shared_ptr<App> app, std::uint64_t epoch);
// The delayed show on an open palette: places the display after 100 ms unless hud_epoch moved.
void hud_show_later(std::shared_ptr<App> app, std::uint64_t epoch);

}  // namespace zorvik::shell
