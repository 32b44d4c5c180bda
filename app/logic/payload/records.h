#pragma once
// The records that pass between the shell and its pages: plain values, each with a writer
// (compact JSON, members in fixed order) and, for those read out of engine events, a reader
// from a parsed JSON value. Reader messages are the ones of json_members.h.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorvik/common/json_reader.h"

namespace zorvik::shell {

enum class UsageStatus { Loading, Ready, Failed };

struct UsageMeter {
    std::string label;
    double percent = 0;
    std::optional<std::string> resets_at;
    friend bool operator==(const UsageMeter&, const UsageMeter&) = default;
};

struct UsageCredits {
    double used = 0;
    double limit = 0;
    std::string currency;
    friend bool operator==(const UsageCredits&, const UsageCredits&) = default;
};

struct UsagePayload {
    std::optional<std::string> email;
    UsageStatus status = UsageStatus::Loading;
    std::vector<UsageMeter> meters;
    std::optional<UsageCredits> credits;
    std::optional<std::uint64_t> fetched_at;
    bool stale = false;
    std::optional<std::string> error;
    friend bool operator==(const UsagePayload&, const UsagePayload&) = default;
};

struct NoticePayload {
    std::string title;
    std::string body;
    friend bool operator==(const NoticePayload&, const NoticePayload&) = default;
};

struct Hover {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::string name;
    std::string role;
    friend bool operator==(const Hover&, const Hover&) = default;
};

struct Picked {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::string name;
    std::string role;
    std::string text;
    friend bool operator==(const Picked&, const Picked&) = default;
};

struct PickSnapshot {
    bool active = false;
    std::optional<Hover> hover;
    friend bool operator==(const PickSnapshot&, const PickSnapshot&) = default;
};

struct Translation {
    std::string original;
    std::string text;
    std::string language;
    friend bool operator==(const Translation&, const Translation&) = default;
};

struct FrameWindow {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::string title;
    bool maximized = false;
    friend bool operator==(const FrameWindow&, const FrameWindow&) = default;
};

struct FrameMonitor {
    std::uint64_t index = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool primary = false;
    friend bool operator==(const FrameMonitor&, const FrameMonitor&) = default;
};

struct FrameMeta {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 1;
    std::vector<FrameWindow> windows;
    std::vector<FrameMonitor> monitors;
    std::uint64_t active = 0;
    bool quick = false;
    bool record = false;
    // Compact JSON text of the annotation list; left out of the record when absent.
    std::optional<std::string> annotations_json;
};

struct RecPillSnapshot {
    bool active = false;
    std::uint64_t elapsed_secs = 0;
    bool shy = false;
    bool paused = false;
    friend bool operator==(const RecPillSnapshot&, const RecPillSnapshot&) = default;
};

struct AutostartStatus {
    bool enabled = false;
    std::string registered;
    std::string current;
};

enum class DockSide { Left, Right };

struct MenubarHover {
    bool over = false;
    DockSide side = DockSide::Right;
    std::optional<std::uint64_t> disc;
};

struct MenubarPill {};
struct MenubarColumn {
    std::uint32_t discs = 0;
};
struct MenubarStrip {};
using MenubarShape = std::variant<MenubarPill, MenubarColumn, MenubarStrip>;

// Formats owned elsewhere that the shell reads itself.
struct Notes {
    std::string title;
    std::string summary;
    std::string summary_reason;
    std::uint64_t turns = 0;
};

struct Size {
    double width = 0;
    double height = 0;
};

struct UiPrefs {
    std::string hud_position = "bottom-center";
    std::string menubar_position = "right";
    std::string theme = "dark";
    std::optional<std::string> active_team;
    friend bool operator==(const UiPrefs&, const UiPrefs&) = default;
};

// ---- writers: one compact JSON object each ----
std::string to_json(const UsagePayload& r);
std::string to_json(const UsageMeter& r);
std::string to_json(const UsageCredits& r);
std::string to_json(const NoticePayload& r);
std::string to_json(const Hover& r);
std::string to_json(const PickSnapshot& r);
std::string to_json(const Translation& r);
std::string to_json(const FrameMeta& r);
std::string to_json(const FrameWindow& r);
std::string to_json(const FrameMonitor& r);
std::string to_json(const RecPillSnapshot& r);
std::string to_json(const AutostartStatus& r);
std::string to_json(const MenubarHover& r);
std::string to_json(const UiPrefs& r);
// The files' own forms: an indented object, one member per line, no line break at the end.
// Sizes keep ".0" on whole numbers (520 is written 520.0).
std::string ui_prefs_file_text(const UiPrefs& r);
std::string size_file_text(const Size& r);
std::string_view usage_status_name(UsageStatus s);
std::string_view dock_side_name(DockSide s);
// "pill", "column", "strip".
std::string_view menubar_shape_name(const MenubarShape& s);
// Diagnostic form: "Pill", "Column { discs: 5 }", "Strip".
std::string menubar_shape_debug(const MenubarShape& s);

// ---- readers from a parsed value (engine events; the value is the whole event object) ----
json::ParseResult<UsagePayload> read_usage_payload(const json::Value& v);
json::ParseResult<UsageMeter> read_usage_meter(const json::Value& v);
json::ParseResult<Picked> read_picked(const json::Value& v);
json::ParseResult<Hover> read_hover(const json::Value& v);
json::ParseResult<Translation> read_translation(const json::Value& v);
json::ParseResult<UiPrefs> read_ui_prefs(const json::Value& v);

// ---- readers from a whole JSON text (files); messages end with " at line L column C" ----
json::ParseResult<Notes> read_notes_text(std::string_view text);
json::ParseResult<Size> read_size_text(std::string_view text);
json::ParseResult<UiPrefs> read_ui_prefs_text(std::string_view text);

// An engine error message that names an automatic step ("notes-auto: ", "meeting-auto: ")
// becomes a notice with the rest of the message, trimmed, as its body; any other message, or
// an empty rest, gives nothing.
std::optional<NoticePayload> split_auto_prefix(std::string_view message);

// The reader's message as the router and command errors show it (no category prefix).
std::string reader_message(const json::ParseError& e);
// A parser's error with its place: "expected a value at line 1 column 1".
std::string parse_error_text(const json::ParseError& e);

}  // namespace zorvik::shell
