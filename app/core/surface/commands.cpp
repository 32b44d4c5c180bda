#include "surface/commands.h"

#include <array>

namespace zorvik::shell {
namespace {

using enum ParamType;
constexpr Param app{"app", App};
constexpr Param core_state{"core", State, StateKind::Core};
constexpr Param state(StateKind k) { return Param{"state", State, k}; }

constexpr std::array<Param, 0> none{};
constexpr std::array p_app{app};
constexpr std::array p_core{core_state};
constexpr std::array p_core_command{core_state, Param{"payload", Json}};
constexpr std::array p_line{Param{"line", Text}};
constexpr std::array p_rendered{app, Param{"state", Text}};
constexpr std::array p_pane{Param{"pane", Text}};
constexpr std::array p_tip{state(StateKind::Tip)};
constexpr std::array p_usage{state(StateKind::Usage)};
constexpr std::array p_notice{state(StateKind::Notice)};
constexpr std::array p_translate{state(StateKind::Translate)};
constexpr std::array p_text{Param{"text", Text}};
constexpr std::array p_pick{state(StateKind::Pick)};
constexpr std::array p_shape{app, Param{"shape", Text}, Param{"seq", U64}, Param{"discs", OptU32}};
constexpr std::array p_drag{app, Param{"grabX", OptF64}, Param{"grabY", OptF64}};
constexpr std::array p_prefs{app, Param{"prefs", UiPrefs}};
constexpr std::array p_enabled{Param{"enabled", Bool}};
constexpr std::array p_capture_start{app, Param{"quick", OptBool}};
constexpr std::array p_app_path{app, Param{"path", Text}};
constexpr std::array p_frame_meta{app, state(StateKind::Capture), Param{"switchTo", OptU64}};
constexpr std::array p_frame_png{state(StateKind::Capture)};
constexpr std::array p_png{Param{"pngBase64", Text}};
constexpr std::array p_save{app, Param{"pngBase64", Text}, Param{"sidecarJson", OptText}};
constexpr std::array p_region{app, Param{"x", F64}, Param{"y", F64}, Param{"width", F64}, Param{"height", F64}};

constexpr auto S = Runs::Sync;
constexpr auto A = Runs::Async;
constexpr auto N = ReplyKind::Null;
constexpr auto J = ReplyKind::Json;
constexpr auto B = ReplyKind::Bytes;

const std::array<CommandSpec, 48> table{{
    // engine link
    {"core_ready", p_core, S, J, false},
    {"core_failure", p_core, S, J, false},
    {"core_command", p_core_command, S, N, true},
    // shell windows
    {"hud_report", p_line, S, N, false},
    {"hud_rendered", p_rendered, S, N, false},
    {"show_settings", p_app, S, N, true},
    {"open_privacy_settings", p_pane, S, N, true},
    // popups, overlays, edge bar, preferences
    {"tip_current", p_tip, S, J, true},
    {"usage_current", p_usage, S, J, true},
    {"usage_dismiss", p_app, S, N, false},
    {"notice_current", p_notice, S, J, true},
    {"notice_dismiss", p_app, S, N, false},
    {"translate_current", p_translate, S, J, true},
    {"translate_copy", p_text, S, N, true},
    {"translate_dismiss", p_app, S, N, false},
    {"pick_current", p_pick, S, J, true},
    {"pick_start", p_app, A, N, true},
    {"toolbar_dismiss", p_app, S, N, false},
    {"menubar_edge", none, S, J, false},
    {"menubar_shape", p_shape, S, N, false},
    {"recpill_drag", p_drag, S, N, true},
    {"recpill_state", p_app, S, J, false},
    {"scratchpad_open", p_app, A, N, false},
    {"scratchpad_close", p_app, S, N, false},
    {"dictadd_start", p_app, A, N, false},
    {"dictadd_close", p_app, S, N, false},
    {"get_ui_prefs", none, S, J, false},
    {"set_ui_prefs", p_prefs, S, J, true},
    {"set_autostart", p_enabled, S, J, true},
    {"autostart_status", none, S, J, false},
    // screen recording and capture
    {"capture_start", p_capture_start, A, N, false},
    {"capture_reopen", p_app_path, A, N, true},
    {"capture_frame_meta", p_frame_meta, S, J, true},
    {"capture_frame_png", p_frame_png, S, B, true},
    {"capture_copy", p_png, S, N, true},
    {"capture_save", p_save, S, J, true},
    {"capture_done", p_app, S, N, false},
    {"record_toggle", p_app, A, N, false},
    {"record_region", p_region, A, N, false},
    {"record_pause", p_app, A, N, false},
    {"record_resume", p_app, A, N, false},
    {"record_select_cancel", p_app, S, N, false},
    {"list_recordings", p_app, S, J, true},
    {"open_recording", p_app_path, S, N, true},
    {"open_transcript", p_app_path, S, N, true},
    {"reveal_recording", p_app_path, S, N, true},
    {"open_screenshots_dir", p_app, S, N, true},
    {"open_captures_dir", p_app, S, N, true},
}};

}  // namespace

std::span<const CommandSpec> all_commands() { return table; }

const CommandSpec* find_command(std::string_view name) {
    // No command name is shorter than 10, longer than 21 or exactly 19 bytes.
    if (name.size() < 10 || name.size() > 21 || name.size() == 19) return nullptr;
    for (const auto& c : table)
        if (c.name.size() == name.size() && c.name == name) return &c;
    return nullptr;
}

std::string_view param_type_name(ParamType t) {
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
