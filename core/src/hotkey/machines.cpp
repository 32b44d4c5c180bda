#include "hotkey/machines.h"

namespace zorvik::hotkey {

namespace {

// now - earlier, saturating at 0.
Millis since(Millis now, Millis earlier) { return now > earlier ? now - earlier : 0; }

bool binding_has_key(const Binding& b, std::uint16_t code) {
    for (const auto& p : b.parts)
        if (p.kind == PartKind::Key && p.key == code) return true;
    return false;
}

}  // namespace

const char* debug_word(const HotkeyEvent& e) {
    struct V {
        const char* operator()(const HotkeyEvent::Engage&) const { return " ENGAGE"; }
        const char* operator()(const HotkeyEvent::Release&) const { return " RELEASE"; }
        const char* operator()(const HotkeyEvent::HandsFree&) const { return " HANDS-FREE"; }
        const char* operator()(const HotkeyEvent::Action&) const { return " ACTION"; }
        const char* operator()(const HotkeyEvent::Toolbar& t) const {
            return t.open ? " TOOLBAR-OPEN" : " TOOLBAR-CLOSE";
        }
        const char* operator()(const HotkeyEvent::Palette&) const { return " PALETTE"; }
        const char* operator()(const HotkeyEvent::Captured&) const { return ""; }
    };
    return std::visit(V{}, e.value);
}

DictationMachine::DictationMachine(Binding b, const KeyTable& palette_keys, const KeyTable& toolbar)
    : binding(std::move(b)),
      action_keys(filter_action_keys(palette_keys, binding)),
      toolbar_keys(filter_action_keys(toolbar, binding)) {}

DictationMachine DictationMachine::rebuilt(Binding b, const KeyTable& palette_keys, const KeyTable& toolbar) const {
    DictationMachine m(std::move(b), palette_keys, toolbar);
    m.session = session;
    return m;
}

void DictationMachine::swap_key_tables(const KeyTable& palette_keys, const KeyTable& toolbar) {
    action_keys = filter_action_keys(palette_keys, binding);
    toolbar_keys = filter_action_keys(toolbar, binding);
}

void DictationMachine::set_session(bool on) {
    session = on;
    if (!on) toolbar_armed = false;
}

void DictationMachine::arm_toolbar(Millis now) {
    if (!session) return;
    toolbar_armed = true;
    toolbar_deadline = now + kToolbarWindowMs;
}

DictationStep dictation_step(DictationMachine& m, std::uint16_t code, bool down, Millis now) {
    using E = HotkeyEvent;
    const bool held_before = m.chord_held;
    if (down) {
        if (!m.pressed.contains(code) && find_action_key(m.action_keys, code)) m.recent_action_key = {{code, now}};
        m.pressed.insert(code);
    } else {
        m.pressed.erase(code);
    }
    m.chord_held = chord_satisfied(m.binding.parts, m.pressed);

    if (m.swallowed.contains(code)) {
        if (!down) m.swallowed.erase(code);
        return {std::nullopt, KeyVerdict::Suppress, false};
    }

    if (m.session && down) {
        if (m.toolbar_armed && now <= m.toolbar_deadline) {
            if (code == vk::Esc) {
                m.toolbar_armed = false;
                m.swallowed.insert(code);
                return {E{E::Toolbar{false}}, KeyVerdict::Suppress, false};
            }
            if (const ActionKey* entry = find_action_key(m.toolbar_keys, code)) {
                m.toolbar_armed = false;
                m.swallowed.insert(code);
                return {E{E::Action{entry->action}}, KeyVerdict::Suppress, false};
            }
        } else if (code == vk::PrintScreen && !binding_has_key(m.binding, vk::PrintScreen)) {
            m.swallowed.insert(vk::PrintScreen);
            return {E{E::Action{{ActionKind::ScreenGrab}}}, KeyVerdict::Suppress, false};
        }
    }

    if (!held_before && m.chord_held) {
        std::optional<HotkeyEvent> event;
        const ActionKey* held_action = nullptr;
        if (m.recent_action_key && m.pressed.contains(m.recent_action_key->first) &&
            since(now, m.recent_action_key->second) <= kActionWindowMs)
            held_action = find_action_key(m.action_keys, m.recent_action_key->first);
        if (held_action) {
            event = E{E::Action{held_action->action}};
            m.swallow_release = true;
            m.action_used = true;
            m.last_was_tap = false;
        } else if (m.last_was_tap && since(now, m.last_release) <= kDoubleTapMs) {
            event = E{E::HandsFree{}};
            m.swallow_release = true;
            m.action_used = false;
            m.last_was_tap = false;
            m.toolbar_armed = false;
        } else {
            if (!m.session) event = E{E::Engage{}};
            m.swallow_release = false;
            m.action_used = false;
        }
        m.engaged_at = now;
        const bool neutralize = m.binding.uses_win() && (m.pressed.contains(vk::LWin) || m.pressed.contains(vk::RWin));
        return {std::move(event), KeyVerdict::Pass, neutralize};
    }

    if (held_before && !m.chord_held) {
        if (m.swallow_release) {
            m.swallow_release = false;
            m.last_was_tap = false;
            m.action_used = false;
            return {};
        }
        std::optional<HotkeyEvent> event;
        if (!m.session) event = E{E::Release{}};
        if (m.action_used) {
            m.last_was_tap = false;
            m.action_used = false;
            return {std::move(event), KeyVerdict::Pass, false};
        }
        m.last_was_tap = since(now, m.engaged_at) <= kTapMs;
        m.last_release = now;
        m.action_used = false;
        if (m.last_was_tap && m.session) {
            m.toolbar_armed = true;
            m.toolbar_deadline = now + kToolbarWindowMs;
            return {E{E::Toolbar{true}}, KeyVerdict::Pass, false};
        }
        return {std::move(event), KeyVerdict::Pass, false};
    }

    if (held_before && m.chord_held && down) {
        const ActionKey* entry = find_action_key(m.action_keys, code);
        if (!entry) return {};
        if (!m.action_used && since(now, m.engaged_at) <= kActionWindowMs) {
            m.action_used = true;
            m.swallowed.insert(code);
            return {E{E::Action{entry->action}}, KeyVerdict::Suppress, false};
        }
        if (m.binding.uses_win()) {
            m.swallowed.insert(code);
            return {std::nullopt, KeyVerdict::Suppress, false};
        }
        return {};
    }
    return {};
}

PaletteMachine::PaletteMachine(Binding b, const KeyTable& palette_keys)
    : binding(std::move(b)), keys(filter_action_keys(palette_keys, binding)) {}

void PaletteMachine::swap_key_tables(const KeyTable& palette_keys) { keys = filter_action_keys(palette_keys, binding); }

void PaletteMachine::reset() {
    open = false;
    pinned = false;
    last_was_tap = false;
}

void PaletteMachine::set_session(bool on) {
    suspended = on;
    if (on) reset();
}

PaletteStep palette_step(PaletteMachine& m, std::uint16_t code, bool down, Millis now) {
    using E = HotkeyEvent;
    const bool held_before = m.chord_held;
    const bool fresh = down && !m.pressed.contains(code);
    if (down)
        m.pressed.insert(code);
    else
        m.pressed.erase(code);
    m.chord_held = chord_satisfied(m.binding.parts, m.pressed);

    if (m.swallowed.contains(code)) {
        if (!down) m.swallowed.erase(code);
        return {std::nullopt, KeyVerdict::Suppress};
    }

    auto choose = [&](const ActionKey& entry) -> PaletteStep {
        m.swallowed.insert(code);
        m.reset();
        return {E{E::Action{entry.action}}, KeyVerdict::Suppress};
    };

    if (!held_before && m.chord_held) {
        m.engaged_at = now;
        bool stray = false;
        m.pressed.for_each([&](std::uint16_t c) { stray = stray || !binding_uses_vk(m.binding, c); });
        if (stray) {
            m.other_key = true;
            return {};
        }
        m.other_key = false;
        if (m.suspended || m.open) return {};
        m.open = true;
        return {E{E::Palette{true, false}}, KeyVerdict::Pass};
    }

    if (held_before && m.chord_held) {
        if (binding_uses_vk(m.binding, code)) return {};
        if (fresh && m.open && !m.suspended && since(now, m.engaged_at) > kPaletteGraceMs) {
            if (const ActionKey* entry = find_action_key(m.keys, code)) {
                m.other_key = true;
                return choose(*entry);
            }
        }
        m.other_key = true;
        if (m.open && !m.pinned) {
            m.open = false;
            return {E{E::Palette{false, false}}, KeyVerdict::Pass};
        }
        return {};
    }

    if (held_before && !m.chord_held) {
        const bool tap = !down && !m.other_key && since(now, m.engaged_at) <= kTapMs;
        if (m.suspended) {
            m.last_was_tap = false;
            return {};
        }
        if (m.pinned) {
            if (tap) {
                m.reset();
                return {E{E::Palette{false, false}}, KeyVerdict::Pass};
            }
            return {};
        }
        if (tap && m.last_was_tap && since(now, m.last_release) <= kDoubleTapMs) {
            m.open = true;
            m.pinned = true;
            m.last_was_tap = false;
            return {E{E::Palette{true, true}}, KeyVerdict::Pass};
        }
        m.last_was_tap = tap;
        m.last_release = now;
        if (m.open) {
            m.open = false;
            return {E{E::Palette{false, false}}, KeyVerdict::Pass};
        }
        return {};
    }

    if (fresh && m.open && !m.suspended) {
        if (const ActionKey* entry = find_action_key(m.keys, code)) return choose(*entry);
    }
    return {};
}

}  // namespace zorvik::hotkey
