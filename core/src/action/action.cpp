#include "action/action.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace zorvik::action {

namespace {

std::string command_line(const std::string& command, const std::vector<std::string>& args) {
    std::string out = command;
    for (const auto& a : args) out.append(" ").append(a);
    return out;
}

}  // namespace

IntegrationEvent action_payload(const Action& a, std::string app, std::string selection, std::string created_at) {
    std::string stamp = created_at;
    std::ranges::replace(stamp, ':', '-');
    if (stamp.ends_with('Z')) stamp.pop_back();
    IntegrationEvent e;
    e.event = "action";
    e.id = fmt::format("{}-{}", a.id, stamp);
    e.created_at = std::move(created_at);
    e.duration_ms = 0;
    e.app = std::move(app);
    e.title = a.label;
    e.text = selection;
    e.markdown = std::move(selection);
    return e;
}

std::string describe_action_commands(const Action& a) {
    if (a.kind == ButtonKind::Command) return command_line(a.command, a.args);
    std::vector<std::string> lines;
    if (a.kind == ButtonKind::Chain)
        for (const Step& s : a.steps)
            if (s.kind == StepKind::Command) lines.push_back(command_line(s.command, s.args));
    return fmt::format("{}", fmt::join(lines, " ; then "));
}

bool runs_commands(const Action& a) {
    if (a.kind == ButtonKind::Command) return true;
    if (a.kind != ButtonKind::Chain) return false;
    return std::ranges::any_of(a.steps, [](const Step& s) { return s.kind == StepKind::Command; });
}

std::vector<events::ToolbarAction> toolbar_entries(const std::vector<Action>& registry) {
    std::vector<events::ToolbarAction> out = {
        {"selection", "Text", "T", ""},  {"grab", "Grab", "S", ""},    {"annotate", "Annotate", "A", ""},
        {"element", "Element", "E", ""}, {"finish", "Finish", "", ""},
    };
    for (const Action& a : registry)
        if (a.on_toolbar) out.push_back({a.id, a.label, a.key, a.icon});
    return out;
}

std::pair<hotkey::KeyTable, hotkey::KeyTable> action_key_tables(const std::vector<Action>& registry) {
    hotkey::KeyTable palette, toolbar;
    for (const Action& a : registry) {
        if (!a.key_char) continue;
        const hotkey::ActionKey key{static_cast<std::uint16_t>(*a.key_char), {hotkey::ActionKind::Custom, a.id}};
        if (a.on_palette) palette.push_back(key);
        if (a.on_toolbar) toolbar.push_back(key);
    }
    return {std::move(palette), std::move(toolbar)};
}

}  // namespace zorvik::action
