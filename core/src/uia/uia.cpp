#include "uia/uia.h"

#include <array>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "zorvik/common/text.h"

namespace zorvik::uia {
namespace {

bool has_non_space(std::string_view s) { return !trim(s).empty(); }

// Control type names by id, the names dictation context and pick mode report.
constexpr std::array<std::pair<std::int32_t, std::string_view>, 18> kControlTypes{{
    {50000, "Button"},
    {50002, "CheckBox"},
    {50003, "ComboBox"},
    {50004, "Edit"},
    {50005, "Hyperlink"},
    {50007, "ListItem"},
    {50008, "List"},
    {50011, "MenuItem"},
    {50013, "RadioButton"},
    {50020, "Text"},
    {50021, "ToolBar"},
    {50025, "Custom"},
    {50026, "Group"},
    {50029, "DataItem"},
    {50030, "Document"},
    {50032, "Window"},
    {50033, "Pane"},
    {50036, "Table"},
}};

}  // namespace

Result<std::unique_ptr<Automation>> uia_instance() {
    auto f = platform::open_focus();
    if (!f) return std::unexpected(Error("failed to create UIAutomation instance", f.error()));
    return std::move(*f);
}

std::string clip_chars(std::string_view text, std::size_t n) {
    const std::string_view t = trim(text);
    if (char_count(t) > n) return take_chars(t, n) + "\u2026";
    return std::string(t);
}

std::string control_type_name(std::optional<std::int32_t> control_type) {
    if (!control_type) return {};
    for (const auto& [id, name] : kControlTypes)
        if (id == *control_type) return std::string(name);
    return fmt::format("ControlType{}", *control_type);
}

std::string process_image_name(std::uint32_t pid) { return platform::process_image_name(pid); }

FocusContext focus_context(Automation& uia) {
    FocusContext ctx;
    const auto fg = uia.foreground_window();
    if (fg && !fg->title.empty()) ctx.window_title = clip_chars(fg->title, 120);
    if (const auto el = uia.focused_element()) {
        ctx.role = control_type_name(el->control_type);
        if (el->name) ctx.name = clip_chars(*el->name, 60);
        if (el->pid) ctx.process = process_image_name(*el->pid);
        if (!el->secret) ctx.before_caret = el->before_caret;
    }
    // The focused element's process when it can be named, else the foreground window's.
    if (fg && ctx.process.empty() && fg->pid != 0) ctx.process = process_image_name(fg->pid);
    return ctx;
}

std::optional<std::string> focused_value(Automation& uia) { return uia.focused_value(); }

std::optional<std::string> selection_text_uia(Automation& uia, std::size_t max) {
    const auto ranges = uia.selection(std::min<std::size_t>(max, 2147483647));
    if (!ranges) return std::nullopt;
    std::string joined;
    bool first = true;
    for (const auto& r : *ranges) {
        if (r.empty()) continue;
        if (!first) joined += '\n';
        joined += r;
        first = false;
    }
    if (!has_non_space(joined)) return std::nullopt;
    return joined;
}

std::optional<ElementInfo> element_at_point(Automation& uia, std::int32_t x, std::int32_t y, bool details,
                                            std::size_t max) {
    const std::size_t capped = std::min<std::size_t>(max, 2147483647);
    const auto el = uia.element_at(x, y, details ? capped : 0);
    if (!el) return std::nullopt;
    ElementInfo info;
    info.w = el->right - el->left;
    info.h = el->bottom - el->top;
    if (info.w <= 0 || info.h <= 0) return std::nullopt;
    info.x = el->left;
    info.y = el->top;
    if (el->name) info.name = clip_chars(*el->name, 120);
    info.role = ascii_lower(control_type_name(el->control_type));
    info.window = el->root_window;
    if (details) {
        if (el->pid) info.process = process_image_name(*el->pid);
        std::string text;
        if (el->document_text && has_non_space(*el->document_text))
            text = take_chars(*el->document_text, capped);
        else if (el->value && has_non_space(*el->value))
            text = take_chars(*el->value, capped);
        else
            text = info.name;
        info.text = std::string(trim(text));
    }
    return info;
}

Status type_text(platform::Input& input, std::string_view text, std::size_t units_per_call, std::uint32_t pause_ms) {
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_scalar(text, i);
        if (c >= 0x10000) {
            units.push_back(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(c));
        }
    }
    const std::size_t per = units_per_call == 0 ? 1 : units_per_call;
    std::vector<platform::KeyEvent> batch;
    for (std::size_t at = 0; at < units.size(); at += per) {
        batch.clear();
        for (std::size_t k = at; k < std::min(units.size(), at + per); ++k) {
            batch.push_back({platform::KeyEvent::Kind::Unicode, units[k], false});
            batch.push_back({platform::KeyEvent::Kind::Unicode, units[k], true});
        }
        const auto sent = input.send(batch);
        if (sent.delivered < batch.size())
            return failf("SendInput delivered {} of {} events \u2014 input may be blocked by an elevated window",
                         sent.delivered, batch.size());
        if (pause_ms != 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
    return {};
}

Status type_text_default(platform::Input& input, std::string_view text) { return type_text(input, text, 8, 2); }

}  // namespace zorvik::uia
