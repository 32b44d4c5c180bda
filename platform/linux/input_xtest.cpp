// Synthetic keys through XTest. Virtual-key codes map to keysyms; a typed character uses
// the key that gives it unshifted, or else a spare keycode bound to its keysym for this
// session (the usual way to type what the keyboard layout lacks).
#include "x11_util.h"  // first: it tames Xlib's macros

#include "own_keys.h"

#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "zorvik/platform/input.h"
#include "zorvik/platform/unavailable.h"

namespace zorvik::platform {
namespace {

KeySym keysym_for_vk(std::uint16_t vk) {
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    switch (vk) {
        case 0x08: return XK_BackSpace;
        case 0x09: return XK_Tab;
        case 0x0D: return XK_Return;
        case 0x10:
        case 0xA0: return XK_Shift_L;
        case 0xA1: return XK_Shift_R;
        case 0x11:
        case 0xA2: return XK_Control_L;
        case 0xA3: return XK_Control_R;
        case 0x12:
        case 0xA4: return XK_Alt_L;
        case 0xA5: return XK_Alt_R;
        case 0x1B: return XK_Escape;
        case 0x20: return XK_space;
        case 0x2D: return XK_Insert;
        case 0x2E: return XK_Delete;
        case 0x5B: return XK_Super_L;
        case 0x5C: return XK_Super_R;
        default: return NoSymbol;
    }
}

KeySym keysym_for_char(char32_t c) {
    if (c == '\n' || c == '\r') return XK_Return;
    if (c == '\t') return XK_Tab;
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
    return 0x01000000 | c;
}

class XTestInput final : public Input {
public:
    static Result<std::shared_ptr<Input>> open() {
        auto d = x11::open_display("key input");
        if (!d) return std::unexpected(d.error());
        int ev = 0, err = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(*d, &ev, &err, &major, &minor)) {
            x11::close_display(*d);
            return std::unexpected(unavailable("key input", "the X server has no XTest extension"));
        }
        return std::shared_ptr<Input>(new XTestInput(*d));
    }

    ~XTestInput() override {
        // Give the spare keycodes back their empty binding.
        for (KeyCode kc : spare_in_use_) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(d_, kc, 2, none, 1);
        }
        XSync(d_, False);
        x11::close_display(d_);
    }

    Delivery send(std::span<const KeyEvent> events) override {
        Delivery out;
        for (const KeyEvent& e : events) {
            std::string why = one(e);
            if (!why.empty()) {
                out.failure = std::move(why);
                break;
            }
            ++out.delivered;
        }
        XSync(d_, False);
        return out;
    }

private:
    explicit XTestInput(Display* d) : d_(d) {
        XDisplayKeycodes(d_, &min_kc_, &max_kc_);
        int per = 0;
        KeySym* map = XGetKeyboardMapping(d_, static_cast<KeyCode>(min_kc_), max_kc_ - min_kc_ + 1, &per);
        if (map == nullptr) return;
        for (int kc = min_kc_; kc <= max_kc_; ++kc) {
            const KeySym* syms = map + (kc - min_kc_) * per;
            bool empty = true;
            for (int i = 0; i < per; ++i) empty = empty && syms[i] == NoSymbol;
            if (empty)
                spare_free_.push_back(static_cast<KeyCode>(kc));
            else if (syms[0] != NoSymbol && !unshifted_.contains(syms[0]))
                unshifted_[syms[0]] = static_cast<KeyCode>(kc);
        }
        XFree(map);
    }

    bool held_now(KeyCode kc) {
        char keys[32] = {};
        XQueryKeymap(d_, keys);
        return (keys[kc / 8] & (1 << (kc % 8))) != 0;
    }

    std::string press(KeyCode kc, bool up) {
        x11::note_own_key(kc, !up);
        if (!XTestFakeKeyEvent(d_, kc, up ? False : True, CurrentTime))
            return "the X server refused a synthetic key event";
        return {};
    }

    std::string one(const KeyEvent& e) {
        if (e.kind == KeyEvent::Kind::Virtual) {
            const KeySym ks = keysym_for_vk(e.code);
            const KeyCode kc = ks == NoSymbol ? 0 : XKeysymToKeycode(d_, ks);
            if (kc == 0) return fmt::format("no key for virtual-key 0x{:02X}", e.code);
            // A key already held (the user's Ctrl under our Ctrl+C) is left alone: pressing it
            // again changes nothing, and releasing it would let go of the user's key.
            if (!e.up && held_now(kc)) {
                left_held_.insert(kc);
                return {};
            }
            if (e.up && left_held_.erase(kc) > 0) return {};
            return press(kc, e.up);
        }
        const std::uint16_t u = e.code;
        if (u >= 0xD800 && u <= 0xDBFF) {  // first half of a pair: wait for the second
            if (!e.up) high_ = u;
            return {};
        }
        char32_t c = u;
        if (u >= 0xDC00 && u <= 0xDFFF) {
            if (high_ == 0)
                c = 0xFFFD;
            else
                c = 0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (u - 0xDC00);
            if (e.up) high_ = 0;
        }
        if (e.up) {
            auto it = down_.find(c);
            if (it == down_.end()) return {};
            const KeyCode kc = it->second;
            down_.erase(it);
            return press(kc, true);
        }
        const KeyCode kc = keycode_for(keysym_for_char(c));
        if (kc == 0) return "no spare keycode to type with";
        down_[c] = kc;
        return press(kc, false);
    }

    KeyCode keycode_for(KeySym ks) {
        if (auto it = unshifted_.find(ks); it != unshifted_.end()) return it->second;
        if (auto it = bound_.find(ks); it != bound_.end()) {
            lru_.splice(lru_.end(), lru_, it->second.second);
            return it->second.first;
        }
        KeyCode kc = 0;
        if (!spare_free_.empty()) {
            kc = spare_free_.back();
            spare_free_.pop_back();
            spare_in_use_.push_back(kc);
        } else if (!lru_.empty()) {
            const KeySym old = lru_.front();
            lru_.pop_front();
            kc = bound_[old].first;
            bound_.erase(old);
        } else {
            return 0;
        }
        KeySym syms[2] = {ks, ks};
        XChangeKeyboardMapping(d_, kc, 2, syms, 1);
        XSync(d_, False);
        lru_.push_back(ks);
        bound_[ks] = {kc, std::prev(lru_.end())};
        return kc;
    }

    Display* d_;
    int min_kc_ = 8, max_kc_ = 255;
    std::unordered_map<KeySym, KeyCode> unshifted_;
    std::vector<KeyCode> spare_free_, spare_in_use_;
    std::list<KeySym> lru_;
    std::map<KeySym, std::pair<KeyCode, std::list<KeySym>::iterator>> bound_;
    std::map<char32_t, KeyCode> down_;
    std::set<KeyCode> left_held_;
    std::uint16_t high_ = 0;
};

}  // namespace

Result<std::shared_ptr<Input>> open_input() { return XTestInput::open(); }

}  // namespace zorvik::platform
