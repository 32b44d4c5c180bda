#include "hotkey/palette.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <unordered_set>

#include "config/accessors.h"
#include "hotkey/binding.h"
#include "zorvik/common/text.h"

namespace zorvik::hotkey {
namespace {

constexpr std::array<PaletteMode, 8> kModes = {{
    {"grab", "Screenshot", 0, 'S'},
    {"note", "Hands-free note", 1, 'N'},
    {"meeting", "Meeting", 2, 'M'},
    {"video", "Screen recording", 3, 'V'},
    {"free", "Free mode", 4, 'F'},
    {"dictionary", "Dictionary", 5, 'D'},
    {"translate", "Translate", 6, 'T'},
    {"usage", "Claude usage", 7, 'C'},
}};

constexpr std::string_view kGrabDetail = "Freeze the screen and drag out a region.";
constexpr std::string_view kMeetingDetail = "Start or stop a meeting recording.";
constexpr std::string_view kVideoDetail = "Start or stop a screen recording.";
constexpr std::string_view kDictionaryDetail = "Add a word to your vocabulary.";
constexpr std::string_view kTranslateDetail = "Translate whatever is selected.";
constexpr std::string_view kUsageDetail = "Show the signed-in Claude account's subscription limits.";

constexpr std::array<BuiltinControl, 17> kControls = {{
    {"hud.grab", "hud", "grab", true, "Screenshot", kGrabDetail},
    {"hud.free", "hud", "free", true, "Free mode", "Start a hands-free session from the mode row."},
    {"hud.meeting", "hud", "meeting", true, "Meeting", kMeetingDetail},
    {"hud.video", "hud", "video", true, "Screen recording", kVideoDetail},
    {"hud.dictionary", "hud", "dictionary", true, "Dictionary", kDictionaryDetail},
    {"hud.translate", "hud", "translate", true, "Translate", kTranslateDetail},
    {"hud.usage", "hud", "usage", true, "Claude usage", kUsageDetail},
    {"hud.start", "hud", "", true, "Start free mode", "The star on the status row, beside Settings."},
    {"hud.toolbar", "hud", "", true, "Open the toolbar",
     "Shown during a session: opens the reference toolbar at the cursor."},
    {"bar.dictate", "bar", "", true, "Dictate", "The microphone disc: starts a hands-free session."},
    {"bar.scratchpad", "bar", "", true, "Scratchpad", "Opens the quick-notes panel."},
    {"bar.grab", "bar", "grab", false, "Screenshot", kGrabDetail},
    {"bar.meeting", "bar", "meeting", false, "Meeting", kMeetingDetail},
    {"bar.video", "bar", "video", false, "Screen recording", kVideoDetail},
    {"bar.dictionary", "bar", "dictionary", false, "Dictionary", kDictionaryDetail},
    {"bar.translate", "bar", "translate", false, "Translate", kTranslateDetail},
    {"bar.usage", "bar", "usage", false, "Claude usage", kUsageDetail},
}};

const BuiltinControl* find_control(std::string_view id) {
    for (const auto& c : kControls)
        if (c.id == id) return &c;
    return nullptr;
}

bool contains(const std::vector<std::string>& list, std::string_view s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

std::vector<char> keys_of(const std::optional<std::map<std::string, std::string>>& table) {
    std::vector<char> out;
    for (const auto& m : kModes) {
        char letter = m.default_key;
        if (table)
            if (auto it = table->find(std::string(m.id)); it != table->end())
                if (auto k = parse_button_key(it->second)) letter = *k;
        out.push_back(letter);
    }
    return out;
}

std::optional<std::vector<std::string>> absent_when_empty(std::vector<std::string> v) {
    if (v.empty()) return std::nullopt;
    return v;
}

}  // namespace

std::expected<char, std::string> parse_button_key(std::string_view text) {
    const std::string_view t = trim(text);
    auto fail = [&] { return std::unexpected(fmt::format("{} is not a single letter or digit", debug_quoted(text))); };
    if (t.size() != 1) return fail();
    const char c = t[0];
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    return fail();
}

std::optional<char> builtin_button_default_key(std::uint16_t action) {
    if (action < kModes.size()) return kModes[action].default_key;
    return std::nullopt;
}

std::string utf16_unit_to_string(std::uint16_t unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) return {};
    std::string out;
    append_utf8(out, static_cast<char32_t>(unit));
    return out;
}

std::vector<char> effective_mode_keys(const config::Config& c) { return keys_of(c.mode_keys); }

bool is_control_toggled(const config::Config& c, const BuiltinControl& control) {
    if (control.shown_by_default) return c.hidden_buttons && contains(*c.hidden_buttons, control.id);
    return !(c.shown_buttons && contains(*c.shown_buttons, control.id));
}

std::string cannot_hide_message(std::string_view id) {
    if (id == "hud.settings" || id == "bar.settings")
        return fmt::format("{} cannot be hidden — it is how you get back to these settings", id);
    if (id == "hud.cancel" || id == "bar.cancel" || id == "bar.finish")
        return fmt::format("{} cannot be hidden — it is how a running recording is stopped or thrown away", id);
    return {};
}

std::optional<std::string> palette_button_label_for_key(const config::Config& c, char letter) {
    if (!c.buttons) return std::nullopt;
    for (const config::ButtonEntry& b : *c.buttons) {
        if (!b.where) continue;  // absent means the toolbar alone
        bool on_palette = false;
        for (const auto& w : *b.where) on_palette = on_palette || ascii_lower(trim(w)) == "palette";
        if (!on_palette || !b.key) continue;
        auto k = parse_button_key(*b.key);
        if (!k || *k != letter) continue;
        const std::string_view label = b.label ? trim(*b.label) : std::string_view{};
        return label.empty() ? std::string("?") : std::string(label);
    }
    return std::nullopt;
}

std::vector<std::string> validate_mode_keys(config::Config& c, const std::optional<std::vector<std::string>>& hidden,
                                            const std::optional<std::map<std::string, std::string>>& keys) {
    std::vector<std::string> refusals;
    if (hidden) {
        // Sets beside the lists keep a long list linear.
        std::vector<std::string> wanted;
        std::unordered_set<std::string> wanted_set, hidden_set;
        for (const auto& raw : *hidden) {
            const std::string id(trim(raw));
            if (std::string m = cannot_hide_message(id); !m.empty()) {
                refusals.push_back(std::move(m));
                continue;
            }
            if (id.empty()) continue;
            if (wanted_set.insert(id).second) wanted.push_back(id);
        }
        if (!refusals.empty()) return refusals;
        std::vector<std::string> new_hidden, new_shown;
        // Ids that name no built-in control belong to someone else: keep them.
        if (c.hidden_buttons)
            for (const auto& id : *c.hidden_buttons)
                if (!find_control(id) && hidden_set.insert(id).second) new_hidden.push_back(id);
        for (const auto& id : wanted) {
            const BuiltinControl* ctl = find_control(id);
            if ((ctl == nullptr || ctl->shown_by_default) && hidden_set.insert(id).second) new_hidden.push_back(id);
        }
        if (c.shown_buttons)
            for (const auto& id : *c.shown_buttons)
                if (!find_control(id)) new_shown.push_back(id);
        for (const auto& ctl : kControls)
            if (!ctl.shown_by_default && !wanted_set.contains(std::string(ctl.id))) new_shown.emplace_back(ctl.id);
        c.hidden_buttons = absent_when_empty(std::move(new_hidden));
        c.shown_buttons = absent_when_empty(std::move(new_shown));
    }
    if (!keys) return refusals;

    std::map<std::string, std::string> table;
    for (const auto& [raw_id, text] : *keys) {
        const std::string id(trim(raw_id));
        const PaletteMode* mode = nullptr;
        for (const auto& m : kModes)
            if (m.id == id) mode = &m;
        if (mode == nullptr) {
            std::vector<std::string_view> ids;
            for (const auto& m : kModes) ids.push_back(m.id);
            refusals.push_back(fmt::format("mode {} is not one of {}", id, fmt::join(ids, ", ")));
            continue;
        }
        if (trim(text).empty()) continue;
        auto letter = parse_button_key(text);
        if (!letter) {
            refusals.push_back(fmt::format("mode {}: {}", id, letter.error()));
            continue;
        }
        if (*letter == mode->default_key) continue;
        table[id] = std::string(1, *letter);
    }
    if (!refusals.empty()) return refusals;

    const std::vector<char> letters = keys_of(table);
    std::vector<std::pair<char, std::string_view>> taken;
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        auto it = std::find_if(taken.begin(), taken.end(), [&](const auto& t) { return t.first == letters[i]; });
        if (it != taken.end())
            refusals.push_back(fmt::format("key {} is on both {} and {} — one key, one mode.", letters[i], it->second,
                                           kModes[i].label));
        else
            taken.emplace_back(letters[i], kModes[i].label);
    }
    auto parsed = hotkey::parse_binding(config::effective_hotkey(c));
    const hotkey::Binding chord =
        parsed.binding ? *parsed.binding : hotkey::main_binding_or_default("", quiet_logger());
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        const char letter = letters[i];
        if (hotkey::binding_uses_vk(chord, static_cast<std::uint16_t>(letter)))
            refusals.push_back(fmt::format("key {} is part of the dictation chord {}, so {} would never fire.", letter,
                                           chord.display, kModes[i].label));
        if (auto label = palette_button_label_for_key(c, letter))
            refusals.push_back(
                fmt::format("key {} is already the {} button's key on the mode row, so {} cannot have it too.", letter,
                            *label, kModes[i].label));
    }
    if (!refusals.empty()) return refusals;
    if (table.empty())
        c.mode_keys.reset();
    else
        c.mode_keys = std::move(table);
    return refusals;
}

std::vector<events::ControlView> control_views(const config::Config& c) {
    std::vector<events::ControlView> out;
    for (const auto& ctl : kControls)
        out.push_back(events::ControlView{std::string(ctl.id), std::string(ctl.label), std::string(ctl.surface),
                                          std::string(ctl.mode), std::string(ctl.detail), is_control_toggled(c, ctl)});
    return out;
}

std::vector<events::ModeKeyView> mode_key_views(const config::Config& c) {
    const std::vector<char> letters = effective_mode_keys(c);
    std::vector<events::ModeKeyView> out;
    for (std::size_t i = 0; i < kModes.size(); ++i)
        out.push_back(events::ModeKeyView{std::string(kModes[i].id), std::string(kModes[i].label),
                                          std::string(1, letters[i]), std::string(1, kModes[i].default_key)});
    return out;
}

std::vector<std::pair<char, std::uint16_t>> mode_key_actions(const config::Config& c) {
    const std::vector<char> letters = effective_mode_keys(c);
    std::vector<std::pair<char, std::uint16_t>> out;
    for (std::size_t i = 0; i < kModes.size(); ++i) out.emplace_back(letters[i], kModes[i].action);
    return out;
}

std::vector<std::pair<char, std::string>> mode_key_labels(const config::Config& c) {
    const std::vector<char> letters = effective_mode_keys(c);
    std::vector<std::pair<char, std::string>> out;
    for (std::size_t i = 0; i < kModes.size(); ++i) out.emplace_back(letters[i], std::string(kModes[i].label));
    return out;
}

}  // namespace zorvik::hotkey
