#pragma once
// Key taps timed by the X server: XTest holds each event for its delay in the server, so the
// times the server stamps on them are the ones asked for however busy the machine is (xdotool's
// delays are sleeps of its own process, which a loaded machine stretches). Include it after
// headers that use the names Xlib's macros take (Status, None, Bool).
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace zorvik::test_support {

// Taps the chord (its keys pressed in order, released in reverse) `taps` times, `gap_ms` apart;
// false when the display or a key is missing.
inline bool tap_chord(const std::vector<KeySym>& chord, int taps, unsigned long gap_ms) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    std::vector<KeyCode> codes;
    for (const KeySym k : chord) codes.push_back(XKeysymToKeycode(d, k));
    bool ok = !codes.empty();
    for (const KeyCode c : codes) ok = ok && c != 0;
    for (int t = 0; ok && t < taps; ++t) {
        for (std::size_t i = 0; i < codes.size(); ++i)
            XTestFakeKeyEvent(d, codes[i], True, t > 0 && i == 0 ? gap_ms : 0);
        for (auto c = codes.rbegin(); c != codes.rend(); ++c) XTestFakeKeyEvent(d, *c, False, 0);
    }
    XSync(d, False);
    XCloseDisplay(d);
    return ok;
}

// The dictation chord tapped twice, 40 ms apart: a double tap.
inline bool double_tap_ctrl_super() { return tap_chord({XK_Control_L, XK_Super_L}, 2, 40); }

}  // namespace zorvik::test_support
