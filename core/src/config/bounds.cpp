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

Found entry(const StepEntry& s) {
    return first(text("steps.kind", s.kind), text("steps.language", s.language), text("steps.prompt", s.prompt),
                 text("steps.integration", s.integration), text("steps.command", s.command),
                 texts("steps.args", s.args));
}

Found entry(const ButtonEntry& b) {
    Found f = first(text("buttons.id", b.id), text("buttons.label", b.label), text("buttons.key", b.key),
                    text("buttons.icon", b.icon), texts("buttons.where", b.where), text("buttons.kind", b.kind),
                    text("buttons.integration", b.integration), text("buttons.command", b.command),
                    texts("buttons.args", b.args), text("buttons.stdout", b.stdout_to), text("buttons.input", b.input));
    if (f || !b.steps) return f;
    if (Found n = list_over_bounds("buttons.steps", b.steps->size())) return n;
    for (const StepEntry& s : *b.steps)
        if (Found g = entry(s)) return g;
    return std::nullopt;
}

Found entry(const IntegrationEntry& e) {
    return first(text("integrations.name", e.name), text("integrations.url", e.url),
                 text("integrations.secret", e.secret), text("integrations.auth", e.auth),
                 texts("integrations.events", e.events), text("integrations.trigger", e.trigger));
}

// The bound of each row's type: texts by their bytes, lists by their items and each item.
Found bound(std::string_view key, const std::optional<std::string>& v) { return text(key, v); }
Found bound(std::string_view key, const std::optional<std::vector<std::string>>& v) { return texts(key, v); }
Found bound(std::string_view, const std::optional<std::uint64_t>&) { return std::nullopt; }
Found bound(std::string_view, const std::optional<bool>&) { return std::nullopt; }
template <typename Entry>
Found bound(std::string_view key, const std::optional<std::vector<Entry>>& v) {
    if (!v) return std::nullopt;
    if (Found n = list_over_bounds(key, v->size())) return n;
    for (const Entry& e : *v)
        if (Found g = entry(e)) return g;
    return std::nullopt;
}
Found bound(std::string_view key, const std::optional<std::map<std::string, std::string>>& v) {
    if (!v) return std::nullopt;
    if (Found n = list_over_bounds(key, v->size())) return n;
    for (const auto& [k, x] : *v)
        if (Found g = first(text(key, k), text(key, x))) return g;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> list_over_bounds(std::string_view key, std::size_t items) {
    if (items <= kMaxSettingItems) return std::nullopt;
    return fmt::format("{} holds {} items, over the limit of {}", key, items, kMaxSettingItems);
}

std::optional<std::string> setting_over_bounds(const Config& c) {
    Found f;
#define ZORVIK_SETTING_BOUND(key, ...) \
    if (!f) f = bound(#key, c.key);
    ZORVIK_SETTINGS(ZORVIK_SETTING_BOUND)
#undef ZORVIK_SETTING_BOUND
    return f;
}

}  // namespace zorvik::config
