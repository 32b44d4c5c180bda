#pragma once
// The main loop's settings, binding and device commands, the config view, and the rebuild
// of what is made from the settings (buttons, key tables, integrations).
#include <array>
#include <optional>
#include <string>

#include "engine/command_registry.h"
#include "engine/engine_state.h"

namespace zorvik::engine {

// Reads the settings into the state; a file that could not be used is kept aside under a
// second name and the front end gets an `error` saying where.
void load_settings(EngineState& st);

void handle_set_config(EngineState& st, const cmd::SetConfig& c);
void handle_reload_config(EngineState& st);
void handle_set_binding(EngineState& st, const cmd::SetBinding& c);
void handle_capture_binding(EngineState& st, const cmd::CaptureBinding& c);
void emit_devices(EngineState& st);
void emit_permissions(EngineState& st);

// The `config` event, rebuilt from the live state every time.
events::Config config_view(const EngineState& st);
void emit_config(const EngineState& st);

inline constexpr std::array kSettingsCommands{
    row<cmd::GetConfig, emit_config>(),
    row<handle_set_config>(),
    row<cmd::ReloadConfig, handle_reload_config>(),
    row<handle_set_binding>(),
    row<handle_capture_binding>(),
    row<cmd::GetDevices, emit_devices>(),
    row<cmd::GetPermissions, emit_permissions>(),
};

// "rules + escalation via …" or "rules only (…)".
std::string cleanup_description(const std::optional<cleanup::CleanupClient>& client);

// Builds the button registry, reporting each refused button and the accepted ids.
void build_buttons(EngineState& st);
// The same, then hands the running listener its new key tables.
void rebuild_buttons(EngineState& st);
// The palette and toolbar key tables of the current settings and registry.
std::pair<hotkey::KeyTable, hotkey::KeyTable> listener_key_tables(const EngineState& st);

}  // namespace zorvik::engine
