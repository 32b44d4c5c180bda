#pragma once
// Chord vocabulary: parsing "Ctrl+Win"-style texts, testing them against held keys,
// and the key tables of the palette and the free-mode toolbar.
#include <array>
#include <bitset>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorvik/common/logger.h"

namespace zorvik::hotkey {

// Windows virtual-key codes as the keyboard hook reports them.
namespace vk {
inline constexpr std::uint16_t Tab = 0x09, Enter = 0x0D, Pause = 0x13, CapsLock = 0x14, Esc = 0x1B, Space = 0x20,
                               PageUp = 0x21, PageDown = 0x22, End = 0x23, Home = 0x24, PrintScreen = 0x2C,
                               Insert = 0x2D, LWin = 0x5B, RWin = 0x5C, F1 = 0x70, F24 = 0x87, NumLock = 0x90,
                               ScrollLock = 0x91, LShift = 0xA0, RShift = 0xA1, LCtrl = 0xA2, RCtrl = 0xA3, LAlt = 0xA4,
                               RAlt = 0xA5, Backquote = 0xC0;
}  // namespace vk

bool is_modifier_vk(std::uint16_t code);

enum class PartKind : std::uint16_t {
    Ctrl = 0,
    Alt,
    Shift,
    Win,
    LCtrl,
    RCtrl,
    LAlt,
    RAlt,
    LShift,
    RShift,
    LWin,
    RWin,
    Key
};

struct BindingPart {
    PartKind kind = PartKind::Ctrl;
    std::uint16_t key = 0;  // Key parts only

    bool satisfied_by(std::uint16_t code) const;
    bool uses_win() const { return kind == PartKind::Win || kind == PartKind::LWin || kind == PartKind::RWin; }
    friend bool operator==(const BindingPart& a, const BindingPart& b) {
        return a.kind == b.kind && (a.kind != PartKind::Key || a.key == b.key);
    }
};

struct Binding {
    std::vector<BindingPart> parts;  // in the order of the text, never two equal parts
    std::string display;             // canonical text, e.g. "Ctrl+Win"

    bool uses_win() const;
    friend bool operator==(const Binding&, const Binding&) = default;
};

// Bit n set: virtual key n is held. Codes of 256 and above are never stored.
class PressedSet {
public:
    void insert(std::uint16_t code) {
        if (code < 256) bits_.set(code);
    }
    void erase(std::uint16_t code) {
        if (code < 256) bits_.reset(code);
    }
    bool contains(std::uint16_t code) const { return code < 256 && bits_.test(code); }
    bool empty() const { return bits_.none(); }
    void clear() { bits_.reset(); }
    template <typename F>
    void for_each(F&& f) const {
        for (std::uint16_t c = 0; c < 256; ++c)
            if (bits_.test(c)) f(c);
    }

private:
    std::bitset<256> bits_;
};

enum class ActionKind : std::uint16_t {
    ScreenGrab = 0,
    Note,
    Meeting,
    Video,
    Free,
    Dictionary,
    Translate,
    Usage,
    Selection,
    Element,
    AnnotatedGrab,
    Custom
};

struct ActionId {
    ActionKind kind = ActionKind::ScreenGrab;
    // Custom only: the user button's id. An id, not a place in the list: the list may be
    // rebuilt between the key press and its handling.
    std::string button;
    friend bool operator==(const ActionId&, const ActionId&) = default;
};

// "Selection", or "Custom(deploy)".
std::string action_readable(ActionId id);

struct ActionKey {
    std::uint16_t vk = 0;
    ActionId action;
    friend bool operator==(const ActionKey&, const ActionKey&) = default;
};
using KeyTable = std::vector<ActionKey>;

// The first entry on the key, or nullptr.
const ActionKey* find_action_key(const KeyTable& table, std::uint16_t code);

// A Binding, or the refusal text.
struct ParseResult {
    std::optional<Binding> binding;
    std::string refusal;
};
ParseResult parse_binding(std::string_view text);

// Empty text takes the default silently; a refused text writes one line to `log` and takes the default.
Binding main_binding_or_default(std::string_view text, const Logger& log);
Binding palette_binding_or_default(std::string_view text, const Logger& log);

bool same_parts(const Binding& a, const Binding& b);
bool chord_satisfied(const std::vector<BindingPart>& parts, const PressedSet& pressed);
bool binding_uses_vk(const Binding& b, std::uint16_t code);
KeyTable filter_action_keys(const KeyTable& table, const Binding& b);

// The palette keys: `first` then `second`, unless ZORVIK_ACTION_KEYS turns them off.
KeyTable action_keys_from_env(const KeyTable& first, const KeyTable& second);
KeyTable action_keys_for_setting(const char* env_value, const KeyTable& first, const KeyTable& second);
// The toolbar keys: the five built-in ones, then `extra`.
KeyTable build_action_key_table(const KeyTable& extra);

// The key's name in a captured chord text, or nullopt.
std::optional<std::string> key_display_name(std::uint16_t code);

}  // namespace zorvik::hotkey
