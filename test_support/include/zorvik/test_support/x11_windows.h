#pragma once
// A program's client window on the test display, found by its role (zorvik-ui gives each
// window its label as role), for the tests and benchmarks that drive zorvik-ui. Include it
// after headers that use the names Xlib's macros take (Status, None, Bool).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvik::test_support {

inline std::optional<std::string> x11_text_property(Display* d, Window w, const char* prop, const char* type) {
    Atom actual;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::optional<std::string> out;
    if (XGetWindowProperty(d, w, XInternAtom(d, prop, False), 0, 256, False, XInternAtom(d, type, False), &actual,
                           &format, &n, &after, &data) == Success &&
        data)
        out = std::string(reinterpret_cast<char*>(data), n);
    if (data) XFree(data);
    return out;
}

inline std::optional<std::uint32_t> x11_window_pid(Display* d, Window w) {
    Atom actual;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::optional<std::uint32_t> pid;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &actual, &format, &n,
                           &after, &data) == Success &&
        data && n == 1)
        pid = static_cast<std::uint32_t>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

// The client window of process `pid` whose role is `role`, anywhere in the tree.
inline std::optional<Window> find_client_window(Display* d, pid_t pid, const std::string& role) {
    std::vector<Window> todo{DefaultRootWindow(d)};
    while (!todo.empty()) {
        Window w = todo.back();
        todo.pop_back();
        if (x11_text_property(d, w, "WM_WINDOW_ROLE", "STRING") == role &&
            x11_window_pid(d, w) == static_cast<std::uint32_t>(pid))
            return w;
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
            for (unsigned i = 0; i < n; ++i) todo.push_back(kids[i]);
            if (kids) XFree(kids);
        }
    }
    return std::nullopt;
}

}  // namespace zorvik::test_support
