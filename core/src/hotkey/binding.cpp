#include "hotkey/binding.h"

#include <cstdlib>
#include <fmt/format.h>

#include "zorvik/common/text.h"
#include "zorvik/platform/env.h"

namespace zorvik::hotkey {

namespace {

constexpr const char* kDefaultMain = "Ctrl+Win";
constexpr const char* kDefaultPalette = "Ctrl+Shift";

const char* modifier_name(PartKind k) {
    static constexpr const char* names[] = {"Ctrl", "Alt",  "Shift",  "Win",    "LCtrl", "RCtrl",
                                            "LAlt", "RAlt", "LShift", "RShift", "LWin",  "RWin"};
    return names[static_cast<int>(k)];
}

struct Spelling {
    std::string_view text;
    PartKind kind;
    std::uint16_t key;
};

constexpr Spelling kSpellings[] = {
    {"CTRL", PartKind::Ctrl, 0},
    {"CONTROL", PartKind::Ctrl, 0},
    {"ALT", PartKind::Alt, 0},
    {"OPT", PartKind::Alt, 0},
    {"OPTION", PartKind::Alt, 0},
    {"SHIFT", PartKind::Shift, 0},
    {"WIN", PartKind::Win, 0},
    {"CMD", PartKind::Win, 0},
    {"META", PartKind::Win, 0},
    {"SUPER", PartKind::Win, 0},
    {"COMMAND", PartKind::Win, 0},
    {"LCTRL", PartKind::LCtrl, 0},
    {"CTRLLEFT", PartKind::LCtrl, 0},
    {"RCTRL", PartKind::RCtrl, 0},
    {"CTRLRIGHT", PartKind::RCtrl, 0},
    {"LALT", PartKind::LAlt, 0},
    {"LOPTION", PartKind::LAlt, 0},
    {"RALT", PartKind::RAlt, 0},
    {"ROPTION", PartKind::RAlt, 0},
    {"LSHIFT", PartKind::LShift, 0},
    {"RSHIFT", PartKind::RShift, 0},
    {"LWIN", PartKind::LWin, 0},
    {"LCMD", PartKind::LWin, 0},
    {"LCOMMAND", PartKind::LWin, 0},
    {"RWIN", PartKind::RWin, 0},
    {"RCMD", PartKind::RWin, 0},
    {"RCOMMAND", PartKind::RWin, 0},
    {"TAB", PartKind::Key, vk::Tab},
    {"ENTER", PartKind::Key, vk::Enter},
    {"RETURN", PartKind::Key, vk::Enter},
    {"PAUSE", PartKind::Key, vk::Pause},
    {"CAPSLOCK", PartKind::Key, vk::CapsLock},
    {"CAPS_LOCK", PartKind::Key, vk::CapsLock},
    {"ESC", PartKind::Key, vk::Esc},
    {"ESCAPE", PartKind::Key, vk::Esc},
    {"SPACE", PartKind::Key, vk::Space},
    {"PAGEUP", PartKind::Key, vk::PageUp},
    {"PAGE_UP", PartKind::Key, vk::PageUp},
    {"PAGEDOWN", PartKind::Key, vk::PageDown},
    {"PAGE_DOWN", PartKind::Key, vk::PageDown},
    {"END", PartKind::Key, vk::End},
    {"HOME", PartKind::Key, vk::Home},
    {"PRINTSCREEN", PartKind::Key, vk::PrintScreen},
    {"PRINT_SCREEN", PartKind::Key, vk::PrintScreen},
    {"INSERT", PartKind::Key, vk::Insert},
    {"NUMLOCK", PartKind::Key, vk::NumLock},
    {"NUM_LOCK", PartKind::Key, vk::NumLock},
    {"SCROLLLOCK", PartKind::Key, vk::ScrollLock},
    {"SCROLL_LOCK", PartKind::Key, vk::ScrollLock},
    {"GRAVE", PartKind::Key, vk::Backquote},
    {"BACKQUOTE", PartKind::Key, vk::Backquote},
};

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// "F" and 1..24 with leading zeros allowed; 0 when the piece is not an F key.
int f_key_number(std::string_view up) {
    if (up.size() < 2 || up[0] != 'F') return 0;
    int value = 0;
    for (char c : up.substr(1)) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        if (value > 24) return 0;
    }
    return value;
}

// A lone key that may form a chord by itself.
bool standalone_key(std::uint16_t code) {
    return (code >= vk::F1 && code <= vk::F24) || code == vk::Pause || code == vk::CapsLock || code == vk::PageUp ||
           code == vk::PageDown || code == vk::End || code == vk::Home || code == vk::PrintScreen ||
           code == vk::Insert || code == vk::NumLock || code == vk::ScrollLock;
}

// The built-in defaults, which the tests parse; an empty binding should one ever fail.
Binding must_parse(const char* text) { return parse_binding(text).binding.value_or(Binding{}); }

Binding binding_or_default(std::string_view text, const char* fallback, const char* label, const Logger& log) {
    if (text.empty()) return must_parse(fallback);
    auto r = parse_binding(text);
    if (r.binding) return std::move(*r.binding);
    log(fmt::format("{} {} rejected ({}) — falling back to {}", label, debug_quoted(text), r.refusal, fallback));
    return must_parse(fallback);
}

}  // namespace

bool is_modifier_vk(std::uint16_t code) {
    return code == vk::LWin || code == vk::RWin || (code >= vk::LShift && code <= vk::RAlt);
}

bool BindingPart::satisfied_by(std::uint16_t code) const {
    switch (kind) {
        case PartKind::Ctrl: return code == vk::LCtrl || code == vk::RCtrl;
        case PartKind::Alt: return code == vk::LAlt || code == vk::RAlt;
        case PartKind::Shift: return code == vk::LShift || code == vk::RShift;
        case PartKind::Win: return code == vk::LWin || code == vk::RWin;
        case PartKind::LCtrl: return code == vk::LCtrl;
        case PartKind::RCtrl: return code == vk::RCtrl;
        case PartKind::LAlt: return code == vk::LAlt;
        case PartKind::RAlt: return code == vk::RAlt;
        case PartKind::LShift: return code == vk::LShift;
        case PartKind::RShift: return code == vk::RShift;
        case PartKind::LWin: return code == vk::LWin;
        case PartKind::RWin: return code == vk::RWin;
        case PartKind::Key: return code == key;
    }
    return false;
}

bool Binding::uses_win() const {
    for (const auto& p : parts)
        if (p.uses_win()) return true;
    return false;
}

std::string action_readable(ActionId id) {
    static constexpr const char* names[] = {"ScreenGrab", "Note",       "Meeting",       "Video",
                                            "Free",       "Dictionary", "Translate",     "Usage",
                                            "Selection",  "Element",    "AnnotatedGrab", "Custom"};
    const auto k = static_cast<unsigned>(id.kind);
    if (k > 11) return "Unknown";
    if (id.kind == ActionKind::Custom) return fmt::format("Custom({})", id.button);
    return names[k];
}

const ActionKey* find_action_key(const KeyTable& table, std::uint16_t code) {
    for (const auto& e : table)
        if (e.vk == code) return &e;
    return nullptr;
}

ParseResult parse_binding(std::string_view text) {
    Binding b;
    std::size_t pos = 0;
    while (true) {
        const std::size_t plus = text.find('+', pos);
        const std::string_view raw =
            text.substr(pos, plus == std::string_view::npos ? std::string_view::npos : plus - pos);
        const std::string_view piece = trim(raw);
        if (piece.empty()) return {std::nullopt, fmt::format("empty component in binding {}", debug_quoted(text))};

        const std::string up = ascii_upper(piece);
        BindingPart part;
        std::string name;
        bool found = false;
        for (const auto& s : kSpellings) {
            if (s.text == up) {
                part = {s.kind, s.key};
                found = true;
                break;
            }
        }
        if (found) {
            if (part.kind != PartKind::Key) {
                name = modifier_name(part.kind);
            } else {
                name = up.substr(0, 1) + ascii_lower(up.substr(1));
            }
        } else if (const int f = f_key_number(up); f >= 1) {
            part = {PartKind::Key, static_cast<std::uint16_t>(0x6F + f)};
            name = fmt::format("F{}", f);
        } else if (up.size() == 1 && ((up[0] >= '0' && up[0] <= '9') || (up[0] >= 'A' && up[0] <= 'Z'))) {
            part = {PartKind::Key, static_cast<std::uint16_t>(up[0])};
            name = up;
        } else {
            return {std::nullopt,
                    fmt::format("{} is not a recognised key in binding {}", debug_quoted(piece), debug_quoted(text))};
        }

        for (const auto& earlier : b.parts) {
            if (earlier == part)
                return {std::nullopt, fmt::format("{} appears twice in binding {}", name, debug_quoted(text))};
        }
        b.parts.push_back(part);
        if (!b.display.empty()) b.display += '+';
        b.display += name;

        if (plus == std::string_view::npos) break;
        pos = plus + 1;
    }
    if (b.parts.size() == 1 && b.parts[0].kind == PartKind::Key && !standalone_key(b.parts[0].key)) {
        return {std::nullopt,
                fmt::format("{} needs a modifier — a bare character key would fire while typing", debug_quoted(text))};
    }
    return {std::move(b), {}};
}

Binding main_binding_or_default(std::string_view text, const Logger& log) {
    return binding_or_default(text, kDefaultMain, "hotkey", log);
}

Binding palette_binding_or_default(std::string_view text, const Logger& log) {
    return binding_or_default(text, kDefaultPalette, "palette hotkey", log);
}

bool same_parts(const Binding& a, const Binding& b) {
    if (a.parts.size() != b.parts.size()) return false;
    for (const auto& p : a.parts) {
        bool found = false;
        for (const auto& q : b.parts) found = found || p == q;
        if (!found) return false;
    }
    return true;
}

bool chord_satisfied(const std::vector<BindingPart>& parts, const PressedSet& pressed) {
    for (const auto& p : parts) {
        bool held = false;
        if (p.kind == PartKind::Key) {
            held = pressed.contains(p.key);
        } else {
            for (std::uint16_t m :
                 {vk::LWin, vk::RWin, vk::LShift, vk::RShift, vk::LCtrl, vk::RCtrl, vk::LAlt, vk::RAlt})
                held = held || (pressed.contains(m) && p.satisfied_by(m));
        }
        if (!held) return false;
    }
    for (std::uint16_t m : {vk::LWin, vk::RWin, vk::LShift, vk::RShift, vk::LCtrl, vk::RCtrl, vk::LAlt, vk::RAlt}) {
        if (!pressed.contains(m)) continue;
        bool named = false;
        for (const auto& p : parts) named = named || p.satisfied_by(m);
        if (!named) return false;
    }
    return true;
}

bool binding_uses_vk(const Binding& b, std::uint16_t code) {
    for (const auto& p : b.parts)
        if (p.satisfied_by(code)) return true;
    return false;
}

KeyTable filter_action_keys(const KeyTable& table, const Binding& b) {
    KeyTable out;
    for (const auto& e : table)
        if (!binding_uses_vk(b, e.vk)) out.push_back(e);
    return out;
}

KeyTable action_keys_for_setting(const char* env_value, const KeyTable& first, const KeyTable& second) {
    if (env_value) {
        const std::string_view v(env_value);
        if (v == "0" || (is_valid_utf8(v) && ascii_lower(v) == "off")) return {};
    }
    KeyTable out = first;
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

KeyTable action_keys_from_env(const KeyTable& first, const KeyTable& second) {
    const std::optional<std::string> v = platform::env_raw("ZORVIK_ACTION_KEYS");
    return action_keys_for_setting(v ? v->c_str() : nullptr, first, second);
}

KeyTable build_action_key_table(const KeyTable& extra) {
    KeyTable out = {
        {0x54, {ActionKind::Selection}},
        {0x45, {ActionKind::Element}},
        {0x53, {ActionKind::ScreenGrab}},
        {0x41, {ActionKind::AnnotatedGrab}},
        {vk::PrintScreen, {ActionKind::ScreenGrab}},
    };
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

std::optional<std::string> key_display_name(std::uint16_t code) {
    switch (code) {
        case vk::Tab: return "Tab";
        case vk::Enter: return "Enter";
        case vk::Pause: return "Pause";
        case vk::CapsLock: return "CapsLock";
        case vk::Esc: return "Esc";
        case vk::Space: return "Space";
        case vk::PageUp: return "PageUp";
        case vk::PageDown: return "PageDown";
        case vk::End: return "End";
        case vk::Home: return "Home";
        case vk::PrintScreen: return "PrintScreen";
        case vk::Insert: return "Insert";
        case vk::NumLock: return "NumLock";
        case vk::ScrollLock: return "ScrollLock";
        case vk::Backquote: return "Backquote";
        default: break;
    }
    if ((code >= 0x30 && code <= 0x39) || (code >= 0x41 && code <= 0x5A))
        return std::string(1, static_cast<char>(code));
    if (code >= vk::F1 && code <= vk::F24) return fmt::format("F{}", code - 0x6F);
    return std::nullopt;
}

}  // namespace zorvik::hotkey
