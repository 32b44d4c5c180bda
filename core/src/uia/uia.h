#pragma once
// Focus context: what the engine reads about the application the user dictates into, and
// typing text as Unicode key events (the insertion diagnostics' alternative to pasting).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "uia/focus_context.h"
#include "zorvik/common/result.h"
#include "zorvik/platform/focus.h"
#include "zorvik/platform/input.h"

namespace zorvik::uia {

// What `element_at_point` reports about the element under a point.
struct ElementInfo {
    std::string name;                     // trimmed, at most 120 characters plus "…"
    std::string role;                     // control type name, ASCII lower case
    std::string process;                  // only with details
    std::string text;                     // only with details
    std::optional<std::uint64_t> window;  // the top-level window holding the element
    std::int32_t x = 0, y = 0, w = 0, h = 0;
};

using Automation = platform::Focus;

// The reader for this desktop; "failed to create UIAutomation instance" with the reason as
// its cause when there is none. Use it on the thread that made it.
Result<std::unique_ptr<Automation>> uia_instance();

FocusContext focus_context(Automation& uia);
std::optional<std::string> focused_value(Automation& uia);
std::optional<std::string> selection_text_uia(Automation& uia, std::size_t max);
std::optional<ElementInfo> element_at_point(Automation& uia, std::int32_t x, std::int32_t y, bool details,
                                            std::size_t max);

std::string process_image_name(std::uint32_t pid);
// "Edit", "Button", ... for a control type id; "ControlType{id}" for others; "" when unknown.
std::string control_type_name(std::optional<std::int32_t> control_type);
// Trimmed; more than n characters become the first n followed by "…".
std::string clip_chars(std::string_view text, std::size_t n);

// Types `text` as Unicode key events, `units_per_call` UTF-16 units (0 counts as 1) per
// send, pausing `pause_ms` after each.
Status type_text(platform::Input& input, std::string_view text, std::size_t units_per_call, std::uint32_t pause_ms);
Status type_text_default(platform::Input& input, std::string_view text);

}  // namespace zorvik::uia
