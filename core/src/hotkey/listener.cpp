#include "hotkey/listener.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <system_error>
#include <thread>

#include "hotkey/keyhook.h"
#include "zorvik/common/text.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/env.h"

namespace zorvik::hotkey {

namespace {

void debug_line(const ListenerState& s, const std::string& line) {
    if (s.debug && s.debug_out) s.debug_out(line);
}

void send(const ListenerState& s, HotkeyEvent e) { (void)s.events.send(std::move(e)); }

// The chord's modifiers, when it is made of modifiers alone.
std::optional<std::uint8_t> chord_modifiers(const Binding& b) {
    std::uint8_t mods = 0;
    for (const auto& p : b.parts) {
        switch (p.kind) {
            case PartKind::Ctrl:
            case PartKind::LCtrl:
            case PartKind::RCtrl: mods |= platform::modifier::ctrl; break;
            case PartKind::Shift:
            case PartKind::LShift:
            case PartKind::RShift: mods |= platform::modifier::shift; break;
            case PartKind::Alt:
            case PartKind::LAlt:
            case PartKind::RAlt: mods |= platform::modifier::alt; break;
            case PartKind::Win:
            case PartKind::LWin:
            case PartKind::RWin: mods |= platform::modifier::super; break;
            default: return std::nullopt;
        }
    }
    if (mods == 0) return std::nullopt;
    return mods;
}

void claim_with_chord(platform::KeyClaims& claims, const Binding& b, const KeyTable& keys) {
    const auto mods = chord_modifiers(b);
    if (!mods || keys.empty()) return;
    platform::KeyClaims::Chorded c{*mods, {}};
    for (const auto& e : keys)
        if (e.vk < 256) c.keys.set(e.vk);
    claims.chorded.push_back(c);
}

// The keys whose swallowing must work before the next event: palette keys while a chord is
// held or the palette shows, and the session's keys while a session runs. The toolbar's keys
// stay claimed for the whole session: a click arms the toolbar by a command that only the next
// key event applies, and that key may be the first toolbar key. A chord's keys are also claimed
// with the chord's modifiers at all times, so a key that comes with the chord is the hook's
// even when the hook reads the chord late.
void update_swallowable(ListenerState& s) {
    platform::KeyClaims claims;
    const bool chord_live = s.dictation.chord_held || (s.palette && (s.palette->chord_held || s.palette->open));
    if (chord_live)
        for (const auto& e : s.palette_keys)
            if (e.vk < 256) claims.keys.set(e.vk);
    if (s.dictation.session) {
        claims.keys.set(vk::PrintScreen);
        claims.keys.set(vk::Esc);
        for (const auto& e : s.toolbar_keys)
            if (e.vk < 256) claims.keys.set(e.vk);
    }
    claim_with_chord(claims, s.dictation.binding, s.dictation.action_keys);
    if (s.palette) claim_with_chord(claims, s.palette->binding, s.palette->keys);
    s.swallowable = std::move(claims);
}

// Only keys a machine acts on are named in the debug line; the rest is masked so that the
// log never holds what was typed.
std::string key_line(const ListenerState& s, std::uint16_t code, bool down, const DictationStep& d,
                     const PaletteStep& p) {
    const bool acted = d.event || d.verdict == KeyVerdict::Suppress || d.neutralize || p.event ||
                       p.verdict == KeyVerdict::Suppress || binding_uses_vk(s.dictation.binding, code) ||
                       (s.palette && binding_uses_vk(s.palette->binding, code));
    const std::string key = acted ? fmt::format("0x{:02X}", code) : std::string("0x??");
    return fmt::format("  hotkey: vk={} {:<4} -> {}{}{}\n", key, down ? "down" : "up",
                       d.verdict == KeyVerdict::Suppress ? "Suppress" : "Pass", d.event ? debug_word(*d.event) : "",
                       d.neutralize ? " +neutralizer" : "");
}

std::string palette_line(const HotkeyEvent& e) {
    if (const auto* a = std::get_if<HotkeyEvent::Action>(&e.value))
        return fmt::format("  hotkey: palette -> ACTION {} (menu closes)\n", action_readable(a->id));
    if (const auto* p = std::get_if<HotkeyEvent::Palette>(&e.value))
        return fmt::format("  hotkey: palette -> {}{}\n", p->open ? "OPEN" : "CLOSE", p->pinned ? " (pinned)" : "");
    return {};
}

}  // namespace

CaptureStep capture_step(ChordCapture& c, std::uint16_t code, bool down) {
    if (down) {
        c.pressed.insert(code);
        std::string live;
        std::size_t parts = 0;
        auto add = [&](std::string_view name) {
            if (!live.empty()) live += '+';
            live += name;
            ++parts;
        };
        if (c.pressed.contains(vk::LCtrl) || c.pressed.contains(vk::RCtrl)) add("Ctrl");
        if (c.pressed.contains(vk::LAlt) || c.pressed.contains(vk::RAlt)) add("Alt");
        if (c.pressed.contains(vk::LShift) || c.pressed.contains(vk::RShift)) add("Shift");
        if (c.pressed.contains(vk::LWin) || c.pressed.contains(vk::RWin)) add("Win");
        c.pressed.for_each([&](std::uint16_t k) {
            if (is_modifier_vk(k)) return;
            if (auto name = key_display_name(k)) add(*name);
        });
        if (parts > c.best_parts) {
            c.best = live;
            c.best_parts = parts;
        }
        return {std::move(live), false};
    }
    c.pressed.erase(code);
    if (!c.pressed.empty()) return {c.best, false};
    CaptureStep done{std::move(c.best), true};
    c.best.clear();
    c.best_parts = 0;
    return done;
}

ListenerState make_listener_state(Binding dictation, std::optional<Binding> palette, KeyTable palette_keys,
                                  KeyTable toolbar_keys, Receiver<ListenerCommand> commands, Sender<HotkeyEvent> events,
                                  bool debug) {
    ListenerState s;
    s.dictation = DictationMachine(std::move(dictation), palette_keys, toolbar_keys);
    if (palette) s.palette.emplace(std::move(*palette), palette_keys);
    s.commands = std::move(commands);
    s.events = std::move(events);
    s.palette_keys = std::move(palette_keys);
    s.toolbar_keys = std::move(toolbar_keys);
    s.debug = debug;
    update_swallowable(s);
    return s;
}

void apply_listener_command(ListenerState& s, ListenerCommand cmd, Millis now) {
    using C = ListenerCommand;
    std::visit(
        [&](auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, C::RebindDictation>) {
                if (s.dictation.chord_held && !s.dictation.session && !s.dictation.swallow_release) {
                    debug_line(s, "  hotkey: chord held across the swap -> RELEASE (synthesised)\n");
                    send(s, HotkeyEvent{HotkeyEvent::Release{}});
                }
                s.dictation = s.dictation.rebuilt(c.binding, s.palette_keys, s.toolbar_keys);
                debug_line(s, fmt::format("  hotkey: rebound to {}\n", c.binding.display));
            } else if constexpr (std::is_same_v<T, C::RebindPalette>) {
                const bool suspended = s.palette && s.palette->suspended;
                s.palette.emplace(c.binding, s.palette_keys);
                s.palette->suspended = suspended;
                debug_line(s, fmt::format("  hotkey: palette rebound to {}\n", c.binding.display));
            } else if constexpr (std::is_same_v<T, C::ResetPalette>) {
                if (s.palette) s.palette->reset();
                debug_line(s, "  hotkey: palette reset (pin forgotten)\n");
            } else if constexpr (std::is_same_v<T, C::Capture>) {
                if (c.on)
                    s.capture.emplace();
                else
                    s.capture.reset();
                debug_line(s, fmt::format("  hotkey: capture {}\n", c.on ? "on" : "off"));
            } else if constexpr (std::is_same_v<T, C::Session>) {
                s.dictation.set_session(c.on);
                if (s.palette) s.palette->set_session(c.on);
                debug_line(s, fmt::format("  hotkey: session {}\n", c.on ? "on" : "off"));
            } else if constexpr (std::is_same_v<T, C::ArmToolbar>) {
                s.dictation.arm_toolbar(now);
                debug_line(s, "  hotkey: toolbar armed by click\n");
            } else if constexpr (std::is_same_v<T, C::SwapKeyTables>) {
                debug_line(s, fmt::format("  hotkey: key tables swapped ({} palette, {} toolbar)\n",
                                          c.palette_keys.size(), c.toolbar_keys.size()));
                s.palette_keys = std::move(c.palette_keys);
                s.toolbar_keys = std::move(c.toolbar_keys);
                s.dictation.swap_key_tables(s.palette_keys, s.toolbar_keys);
                if (s.palette) s.palette->swap_key_tables(s.palette_keys);
            }
        },
        cmd.value);
    update_swallowable(s);
}

bool on_key_event(ListenerState& s, std::uint16_t code, bool down, std::optional<std::uint64_t> at_ms) {
    // The event's own time when the desktop gives one: a reader held up by a busy machine must
    // not stretch a tap or split a double tap. Commands waiting for this event take its time too.
    const Millis now = at_ms ? static_cast<Millis>(*at_ms) : s.clock();
    while (true) {
        auto [status, cmd] = s.commands.try_recv();
        if (status != RecvStatus::Ok || !cmd) break;
        apply_listener_command(s, std::move(*cmd), now);
    }

    if (s.capture) {
        if (!down && (code == vk::LWin || code == vk::RWin) && s.neutralizer) s.neutralizer();
        CaptureStep step = capture_step(*s.capture, code, down);
        if (step.complete) s.capture.reset();
        send(s, HotkeyEvent{HotkeyEvent::Captured{std::move(step.chord), step.complete}});
        return false;
    }

    DictationStep d = dictation_step(s.dictation, code, down, now);
    PaletteStep p;
    if (s.palette) p = palette_step(*s.palette, code, down, now);

    if (s.debug) {
        debug_line(s, key_line(s, code, down, d, p));
        if (p.event) debug_line(s, palette_line(*p.event));
    }
    if (d.neutralize && s.neutralizer) s.neutralizer();
    if (d.event) send(s, std::move(*d.event));
    if (p.event) {
        if (std::holds_alternative<HotkeyEvent::Action>(p.event->value))
            send(s, HotkeyEvent{HotkeyEvent::Palette{false, false}});
        send(s, std::move(*p.event));
    }
    update_swallowable(s);
    return p.verdict == KeyVerdict::Suppress || d.verdict == KeyVerdict::Suppress;
}

bool hotkey_debug_from_env(const char* value) {
    if (!value || !is_valid_utf8(value)) return false;
    return std::string_view(value) != "0";
}

void neutralize_win_key(platform::InputHooks& hooks) {
    (void)hooks.inject_keys({{0x07, true, false}, {0x07, false, false}});
}

namespace {

void listener_thread(ListenerState state, std::shared_ptr<platform::InputHooks> hooks, Logger log) {
    const auto start = std::chrono::steady_clock::now();
    state.clock = [start] {
        return static_cast<Millis>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    };
    state.debug_out = [log](std::string_view line) {
        if (line.ends_with('\n')) line.remove_suffix(1);
        log(line);
    };
    state.neutralizer = [h = hooks.get()] { neutralize_win_key(*h); };
    auto st = keyboard_hook_thread(
        *hooks,
        [&state](std::uint16_t code, bool down, std::optional<std::uint64_t> at_ms) {
            return on_key_event(state, code, down, at_ms);
        },
        &state.swallowable);
    if (!st) log(fmt::format("hotkey listener failed: {}", st.error().display()));
    // Commands must fail before the engine can see the event channel close.
    state.commands = Receiver<ListenerCommand>();
    state.events.reset();
}

}  // namespace

Result<ListenerHandles> start_hotkey_listener(Binding dictation, std::optional<Binding> palette, KeyTable palette_keys,
                                              KeyTable toolbar_keys, std::shared_ptr<platform::InputHooks> hooks,
                                              Logger log) {
    auto [event_tx, event_rx] = make_channel<HotkeyEvent>();
    auto [cmd_tx, cmd_rx] = make_channel<ListenerCommand>();
    const std::optional<std::string> debug_value = platform::env_raw("ZORVIK_HOTKEY_DEBUG");
    const bool debug = hotkey_debug_from_env(debug_value ? debug_value->c_str() : nullptr);
    ListenerState state = make_listener_state(std::move(dictation), std::move(palette), std::move(palette_keys),
                                              std::move(toolbar_keys), std::move(cmd_rx), std::move(event_tx), debug);
    auto cell = std::make_shared<ListenerState>(std::move(state));
    Status started = spawn_detached(
        [cell, hooks = std::move(hooks), log = std::move(log)] { listener_thread(std::move(*cell), hooks, log); });
    if (!started) return std::unexpected(started.error());
    return ListenerHandles{std::move(event_rx), std::move(cmd_tx)};
}

bool listener_rebind_dictation(const Sender<ListenerCommand>& tx, Binding b) {
    return tx.send({ListenerCommand::RebindDictation{std::move(b)}});
}
bool listener_rebind_palette(const Sender<ListenerCommand>& tx, Binding b) {
    return tx.send({ListenerCommand::RebindPalette{std::move(b)}});
}
bool listener_reset_palette(const Sender<ListenerCommand>& tx) { return tx.send({ListenerCommand::ResetPalette{}}); }
bool listener_set_capture(const Sender<ListenerCommand>& tx, bool on) {
    return tx.send({ListenerCommand::Capture{on}});
}
bool listener_set_session(const Sender<ListenerCommand>& tx, bool on) {
    return tx.send({ListenerCommand::Session{on}});
}
bool listener_arm_toolbar(const Sender<ListenerCommand>& tx) { return tx.send({ListenerCommand::ArmToolbar{}}); }
bool listener_swap_key_tables(const Sender<ListenerCommand>& tx, KeyTable palette_keys, KeyTable toolbar_keys) {
    return tx.send({ListenerCommand::SwapKeyTables{std::move(palette_keys), std::move(toolbar_keys)}});
}

}  // namespace zorvik::hotkey
