#include "config/buttons.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>

#include "config/config.h"
#include "zorvik/common/text.h"

namespace zorvik::config {
namespace {

using Refusal = std::unexpected<std::string>;

constexpr std::string_view kStepKinds = "ocr, translate, summarize, prompt, webhook, command";
constexpr std::uint64_t kDefaultTimeoutMs = 30000;

// The letters of the toolbar's own actions; only these can collide with a button's key.
constexpr std::array<std::pair<char, std::string_view>, 4> kToolbarKeys = {{
    {'T', "Selection"},
    {'E', "Element"},
    {'S', "ScreenGrab"},
    {'A', "AnnotatedGrab"},
}};

bool blank(const std::optional<std::string>& v) { return !v || is_blank(*v); }
std::string normalised(std::string_view s) { return ascii_lower(trim(s)); }

std::optional<StepKind> step_kind(std::string_view k) {
    if (k == "ocr") return StepKind::Ocr;
    if (k == "translate") return StepKind::Translate;
    if (k == "summarize") return StepKind::Summarize;
    if (k == "prompt") return StepKind::Prompt;
    if (k == "webhook") return StepKind::Webhook;
    if (k == "command") return StepKind::Command;
    return std::nullopt;
}

bool names_integration(std::span<const std::string> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::expected<OutputRoute, std::string> route_of(const ButtonEntry& b) {
    if (!b.stdout_to) return OutputRoute::Insert;
    if (auto r = parse_stdout_route(*b.stdout_to)) return *r;
    return Refusal(
        fmt::format("stdout {} is not one of insert, clipboard, notify, ignore", debug_quoted(*b.stdout_to)));
}

std::expected<std::vector<Step>, std::string> check_steps(const ButtonEntry& b,
                                                          std::span<const std::string> integration_names) {
    if (!b.steps || b.steps->empty()) return Refusal("kind is chain but has no steps");
    std::vector<Step> out;
    std::size_t n = 0;
    for (const StepEntry& s : *b.steps) {
        ++n;
        if (!s.kind) return Refusal(fmt::format("step {} has no kind — one of {}", n, kStepKinds));
        const std::string k = normalised(*s.kind);
        const auto kind = step_kind(k);
        if (!kind) return Refusal(fmt::format("step {}: kind {} is not one of {}", n, debug_quoted(k), kStepKinds));
        Step step;
        step.kind = *kind;
        switch (*kind) {
            case StepKind::Ocr:
                if (n > 1)
                    return Refusal(
                        fmt::format("step {} is ocr, which reads an image and so can only be the first step", n));
                break;
            case StepKind::Translate:
                if (!blank(s.language)) step.language = std::string(trim(*s.language));
                break;
            case StepKind::Summarize: break;
            case StepKind::Prompt:
                if (blank(s.prompt)) return Refusal(fmt::format("step {} is a prompt with no prompt text", n));
                step.text = std::string(trim(*s.prompt));
                break;
            case StepKind::Webhook:
                if (blank(s.integration))
                    return Refusal(fmt::format("step {} is a webhook but names no integration", n));
                step.text = std::string(trim(*s.integration));
                if (!names_integration(integration_names, step.text))
                    return Refusal(
                        fmt::format("step {} names integration {}, which does not exist (or was itself refused)", n,
                                    debug_quoted(step.text)));
                break;
            case StepKind::Command:
                if (blank(s.command)) return Refusal(fmt::format("step {} is a command but has no command", n));
                step.command = std::string(trim(*s.command));
                step.args = s.args.value_or(std::vector<std::string>{});
                step.timeout_ms = s.timeout_ms.value_or(kDefaultTimeoutMs);
                break;
        }
        out.push_back(std::move(step));
    }
    return out;
}

std::expected<InputSource, std::string> chain_input(const ButtonEntry& b, StepKind first) {
    const bool ocr_first = first == StepKind::Ocr;
    if (blank(b.input)) return ocr_first ? InputSource::Image : InputSource::Selection;
    const std::string word = normalised(*b.input);
    const auto input = parse_input_source(word);
    if (!input) return Refusal(fmt::format("input {} is not one of selection, clipboard, image", debug_quoted(word)));
    if (ocr_first && *input != InputSource::Image)
        return Refusal(fmt::format("input {} cannot feed an ocr first step — it reads an image (input = \"image\")",
                                   debug_quoted(word)));
    if (!ocr_first && *input == InputSource::Image)
        return Refusal(
            fmt::format("input \"image\" needs an ocr first step to read it — step 1 is {}", step_kind_name(first)));
    return *input;
}

}  // namespace

std::string_view step_kind_name(StepKind k) {
    switch (k) {
        case StepKind::Ocr: return "ocr";
        case StepKind::Translate: return "translate";
        case StepKind::Summarize: return "summarize";
        case StepKind::Prompt: return "prompt";
        case StepKind::Webhook: return "webhook";
        case StepKind::Command: return "command";
    }
    return "command";
}

std::optional<OutputRoute> parse_stdout_route(std::string_view text) {
    const std::string w = normalised(text);
    if (w == "insert") return OutputRoute::Insert;
    if (w == "clipboard") return OutputRoute::Clipboard;
    if (w == "notify") return OutputRoute::Notify;
    if (w == "ignore") return OutputRoute::Ignore;
    return std::nullopt;
}

std::optional<InputSource> parse_input_source(std::string_view text) {
    const std::string w = normalised(text);
    if (w == "selection") return InputSource::Selection;
    if (w == "clipboard") return InputSource::Clipboard;
    if (w == "image") return InputSource::Image;
    return std::nullopt;
}

std::string button_display_id(const ButtonEntry& b, std::size_t position) {
    if (blank(b.id)) return fmt::format("#{}", position);
    return std::string(trim(*b.id));
}

std::expected<Action, std::string> validate_button(const ButtonEntry& b, std::span<const std::string> accepted_ids,
                                                   std::span<const KeyPair> accepted_keys,
                                                   std::span<const std::string> integration_names,
                                                   std::span<const ModeKey> mode_keys) {
    Action a;
    if (blank(b.id)) return Refusal("has no id — every [[buttons]] entry needs one");
    a.id = std::string(trim(*b.id));
    if (std::find(accepted_ids.begin(), accepted_ids.end(), a.id) != accepted_ids.end())
        return Refusal("duplicates an earlier button's id");
    a.label = blank(b.label) ? a.id : std::string(trim(*b.label));
    a.icon = b.icon.value_or("");

    if (!b.where) {
        a.on_toolbar = true;
    } else {
        if (b.where->empty()) return Refusal("has an empty `where` list — it would appear nowhere");
        for (const auto& raw : *b.where) {
            const std::string place = normalised(raw);
            if (place == "toolbar")
                a.on_toolbar = true;
            else if (place == "palette")
                a.on_palette = true;
            else if (place == "history")
                a.on_history = true;
            else
                return Refusal(fmt::format("place {} is not one of toolbar, palette, history", debug_quoted(place)));
        }
    }

    if (!blank(b.key)) {
        const std::string_view k = trim(*b.key);
        const char c = k.size() == 1 ? k[0] : '\0';
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!ok) return Refusal(fmt::format("key {} is not a single letter or digit", debug_quoted(k)));
        const char letter = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        a.key = std::string(1, letter);
        a.key_char = static_cast<char16_t>(letter);
        const std::string shown = debug_quoted(a.key);
        if (a.on_palette)
            for (const auto& [mode_letter, label] : mode_keys)
                if (mode_letter == letter)
                    return Refusal(fmt::format("key {} collides with the {} mode key on the palette", shown, label));
        if (a.on_toolbar)
            for (const auto& [tool_letter, name] : kToolbarKeys)
                if (tool_letter == letter)
                    return Refusal(fmt::format("key {} collides with the built-in {} key on the toolbar", shown, name));
        for (const auto& [other, id] : accepted_keys)
            if (other == *a.key_char)
                return Refusal(fmt::format("key {} collides with button {}", shown, debug_quoted(id)));
    }

    if (!b.kind) return Refusal("has no kind — webhook, command or chain");
    const std::string kind = normalised(*b.kind);
    if (kind == "webhook") {
        a.kind = ButtonKind::Webhook;
        if (blank(b.integration)) return Refusal("kind is webhook but names no integration");
        a.integration = std::string(trim(*b.integration));
        if (!names_integration(integration_names, a.integration))
            return Refusal(fmt::format("names integration {}, which does not exist (or was itself refused)",
                                       debug_quoted(a.integration)));
    } else if (kind == "command") {
        a.kind = ButtonKind::Command;
        if (blank(b.command)) return Refusal("kind is command but has no command");
        a.command = std::string(trim(*b.command));
        a.args = b.args.value_or(std::vector<std::string>{});
        a.timeout_ms = b.timeout_ms.value_or(kDefaultTimeoutMs);
        a.wait = b.wait.value_or(true);
        auto route = route_of(b);
        if (!route) return Refusal(std::move(route.error()));
        a.stdout_route = *route;
        if (!a.wait && a.stdout_route != OutputRoute::Ignore)
            return Refusal("wait = false cannot route stdout — set stdout = \"ignore\", or wait");
    } else if (kind == "chain") {
        a.kind = ButtonKind::Chain;
        auto steps = check_steps(b, integration_names);
        if (!steps) return Refusal(std::move(steps.error()));
        a.steps = std::move(*steps);
        auto input = chain_input(b, a.steps.front().kind);
        if (!input) return Refusal(std::move(input.error()));
        a.input = *input;
        auto route = route_of(b);
        if (!route) return Refusal(std::move(route.error()));
        a.stdout_route = *route;
    } else {
        return Refusal(fmt::format("kind {} is not one of webhook, command, chain", debug_quoted(kind)));
    }
    a.approved = b.approved.value_or(false);
    return a;
}

std::vector<KeyPair> collect_button_keys(std::span<const Action> accepted) {
    std::vector<KeyPair> out;
    for (const Action& a : accepted)
        if (a.key_char) out.emplace_back(*a.key_char, a.id);
    return out;
}

namespace {

// Checks each button against those accepted before it; `each` sees every outcome.
template <typename F>
void check_in_order(const std::vector<ButtonEntry>& buttons, std::span<const std::string> integration_names,
                    std::span<const ModeKey> mode_keys, F&& each) {
    std::vector<Action> accepted;
    std::vector<std::string> ids;
    std::size_t position = 0;
    for (const ButtonEntry& b : buttons) {
        ++position;
        const std::vector<KeyPair> keys = collect_button_keys(accepted);
        auto checked = validate_button(b, ids, keys, integration_names, mode_keys);
        each(b, position, checked);
        if (checked) {
            ids.push_back(checked->id);
            accepted.push_back(std::move(*checked));
        }
    }
}

}  // namespace

ActionList build_action_list(const std::vector<ButtonEntry>& buttons, std::span<const std::string> integration_names,
                             std::span<const ModeKey> mode_keys) {
    ActionList out;
    check_in_order(
        buttons, integration_names, mode_keys,
        [&](const ButtonEntry& b, std::size_t position, const std::expected<Action, std::string>& r) {
            if (r)
                out.actions.push_back(*r);
            else
                out.problems.push_back(fmt::format("button {}: {}", button_display_id(b, position), r.error()));
        });
    return out;
}

events::StepView step_spec_from_entry(const StepEntry& s) {
    return events::StepView{s.kind.value_or(""),
                            s.language.value_or(""),
                            s.prompt.value_or(""),
                            s.integration.value_or(""),
                            s.command.value_or(""),
                            s.args.value_or(std::vector<std::string>{}),
                            s.timeout_ms.value_or(kDefaultTimeoutMs)};
}

std::vector<events::ButtonView> build_button_statuses(const std::vector<ButtonEntry>& buttons,
                                                      std::span<const std::string> integration_names,
                                                      std::span<const ModeKey> mode_keys) {
    std::vector<events::ButtonView> out;
    check_in_order(buttons, integration_names, mode_keys,
                   [&](const ButtonEntry& b, std::size_t position, const std::expected<Action, std::string>& r) {
                       events::ButtonView v;
                       v.id = button_display_id(b, position);
                       v.label = b.label.value_or("");
                       v.key = b.key.value_or("");
                       v.icon = b.icon.value_or("");
                       v.where = b.where.value_or(std::vector<std::string>{"toolbar"});
                       v.kind = b.kind.value_or("");
                       v.integration = b.integration.value_or("");
                       v.command = b.command.value_or("");
                       v.args = b.args.value_or(std::vector<std::string>{});
                       v.wait = b.wait.value_or(true);
                       v.stdout_mode = b.stdout_to.value_or("insert");
                       v.timeout_ms = b.timeout_ms.value_or(kDefaultTimeoutMs);
                       v.approved = b.approved.value_or(false);
                       v.problem = r ? std::string() : r.error();
                       v.input = b.input.value_or("");
                       if (b.steps)
                           for (const auto& s : *b.steps) v.steps.push_back(step_spec_from_entry(s));
                       out.push_back(std::move(v));
                   });
    return out;
}

ButtonEntry* find_button_entry(Config& c, std::string_view id) {
    if (!c.buttons) return nullptr;
    for (ButtonEntry& b : *c.buttons)
        if (b.id && trim(*b.id) == trim(id)) return &b;
    return nullptr;
}

bool withdraw_changed_approvals(Config& fresh, const Config& before) {
    if (!fresh.buttons) return false;
    std::map<std::string, ButtonCommands> approved_before;
    if (before.buttons)
        for (const ButtonEntry& b : *before.buttons)
            if (b.approved.value_or(false))
                approved_before.emplace(std::string(trim(b.id.value_or(""))), button_commands(b));
    bool withdrawn = false;
    for (ButtonEntry& b : *fresh.buttons) {
        if (!b.approved.value_or(false)) continue;
        const auto it = approved_before.find(std::string(trim(b.id.value_or(""))));
        if (it != approved_before.end() && it->second == button_commands(b)) continue;
        b.approved = false;
        withdrawn = true;
    }
    return withdrawn;
}

ButtonCommands button_commands(const ButtonEntry& b) {
    // The kind is read as the checks read it, so "Command" and " command " count too.
    auto is_command = [](const std::optional<std::string>& kind) { return kind && normalised(*kind) == "command"; };
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    if (is_command(b.kind))
        out.emplace_back(std::string(trim(b.command.value_or(""))), b.args.value_or(std::vector<std::string>{}));
    if (b.steps)
        for (const auto& s : *b.steps)
            if (is_command(s.kind))
                out.emplace_back(std::string(trim(s.command.value_or(""))),
                                 s.args.value_or(std::vector<std::string>{}));
    return out;
}

StepEntry step_entry_from_spec(const cmd::StepSpec& s) {
    auto text = [](const std::string& v) -> std::optional<std::string> {
        if (trim(v).empty()) return std::nullopt;
        return v;
    };
    StepEntry e;
    e.kind = text(s.kind);
    e.language = text(s.language);
    e.prompt = text(s.prompt);
    e.integration = text(s.integration);
    e.command = text(s.command);
    if (!s.args.empty()) e.args = s.args;
    if (s.timeout_ms != 0 && s.timeout_ms != kDefaultTimeoutMs) e.timeout_ms = s.timeout_ms;
    return e;
}

std::vector<ButtonEntry> button_entries_from_edits(const std::vector<cmd::ButtonEdit>& edits,
                                                   const std::vector<ButtonEntry>& saved) {
    std::vector<ButtonEntry> out;
    for (const cmd::ButtonEdit& edit : edits) {
        ButtonEntry e;
        e.id = edit.id;
        e.label = edit.label;
        e.key = edit.key;
        e.icon = edit.icon;
        e.where = edit.where;
        e.kind = edit.kind;
        e.integration = edit.integration;
        e.command = edit.command;
        e.args = edit.args;
        e.wait = edit.wait;
        e.stdout_to = edit.stdout_;
        e.timeout_ms = edit.timeout_ms;
        e.input = edit.input;
        if (edit.steps) {
            e.steps.emplace();
            for (const auto& s : *edit.steps) e.steps->push_back(step_entry_from_spec(s));
        }
        // Blank ids match blank ids only.
        const std::string_view id = trim(edit.id);
        for (const ButtonEntry& s : saved) {
            if (trim(s.id.value_or("")) != id) continue;
            if (button_commands(s) == button_commands(e)) e.approved = s.approved;
            break;
        }
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace zorvik::config
