#include "config/bounds.h"

#include <fmt/format.h>

#include <string_view>
#include <vector>

namespace zorvik::config {
namespace {

using Found = std::optional<std::string>;

Found text(std::string_view key, const std::optional<std::string>& v) {
    if (!v || v->size() <= kMaxSettingTextBytes) return std::nullopt;
    return fmt::format("{} is {} bytes, over the limit of {}", key, v->size(), kMaxSettingTextBytes);
}

Found texts(std::string_view key, const std::optional<std::vector<std::string>>& v) {
    if (!v) return std::nullopt;
    if (Found f = list_over_bounds(key, v->size())) return f;
    for (const std::string& s : *v)
        if (Found f = text(key, s)) return f;
    return std::nullopt;
}

template <typename... F>
Found first(F&&... found) {
    Found out;
    ((out = out ? out : std::forward<F>(found)), ...);
    return out;
}

Found step(const StepEntry& s) {
    return first(text("steps.kind", s.kind), text("steps.language", s.language), text("steps.prompt", s.prompt),
                 text("steps.integration", s.integration), text("steps.command", s.command),
                 texts("steps.args", s.args));
}

Found button(const ButtonEntry& b) {
    Found f = first(text("buttons.id", b.id), text("buttons.label", b.label), text("buttons.key", b.key),
                    text("buttons.icon", b.icon), texts("buttons.where", b.where), text("buttons.kind", b.kind),
                    text("buttons.integration", b.integration), text("buttons.command", b.command),
                    texts("buttons.args", b.args), text("buttons.stdout", b.stdout_to), text("buttons.input", b.input));
    if (f || !b.steps) return f;
    if (Found n = list_over_bounds("buttons.steps", b.steps->size())) return n;
    for (const StepEntry& s : *b.steps)
        if (Found g = step(s)) return g;
    return std::nullopt;
}

Found integration(const IntegrationEntry& e) {
    return first(text("integrations.name", e.name), text("integrations.url", e.url),
                 text("integrations.secret", e.secret), text("integrations.auth", e.auth),
                 texts("integrations.events", e.events), text("integrations.trigger", e.trigger));
}

}  // namespace

std::optional<std::string> list_over_bounds(std::string_view key, std::size_t items) {
    if (items <= kMaxSettingItems) return std::nullopt;
    return fmt::format("{} holds {} items, over the limit of {}", key, items, kMaxSettingItems);
}

std::optional<std::string> setting_over_bounds(const Config& c) {
    Found f = first(text("hotkey", c.hotkey), text("palette_hotkey", c.palette_hotkey), text("model", c.model),
                    text("vad_model", c.vad_model), text("dictionary", c.dictionary),
                    text("cleanup_endpoint", c.cleanup_endpoint), text("local_model_url", c.local_model_url),
                    text("local_model_name", c.local_model_name), text("cleanup_token", c.cleanup_token),
                    text("account_email", c.account_email), text("cleanup_escalation", c.cleanup_escalation),
                    text("input_device", c.input_device), text("translate_language", c.translate_language),
                    texts("disabled_apps", c.disabled_apps), texts("hidden_buttons", c.hidden_buttons),
                    texts("shown_buttons", c.shown_buttons));
    if (f) return f;
    if (c.integrations) {
        if (Found n = list_over_bounds("integrations", c.integrations->size())) return n;
        for (const IntegrationEntry& e : *c.integrations)
            if (Found g = integration(e)) return g;
    }
    if (c.buttons) {
        if (Found n = list_over_bounds("buttons", c.buttons->size())) return n;
        for (const ButtonEntry& b : *c.buttons)
            if (Found g = button(b)) return g;
    }
    if (c.mode_keys) {
        if (Found n = list_over_bounds("mode_keys", c.mode_keys->size())) return n;
        for (const auto& [k, v] : *c.mode_keys)
            if (Found g = first(text("mode_keys", k), text("mode_keys", v))) return g;
    }
    return std::nullopt;
}

}  // namespace zorvik::config
