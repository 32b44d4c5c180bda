#pragma once
// Shared pieces of the X11 backends: opening a display, window properties, and reading a
// selection as text with a deadline.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// Xlib's Status macro would rewrite the engine's Status type; its functions return int.
#undef Status

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorvik/common/result.h"

namespace zorvik::platform::x11 {

// Opens the display named by DISPLAY for `facility`; "unavailable" without one. Installs
// an error handler that records errors instead of ending the process, so a window that
// vanishes between two calls costs one empty read.
Result<Display*> open_display(std::string_view facility);
void close_display(Display* d);

// Runs X requests and reports whether any of them raised an X error on this thread.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* d);
    bool failed();  // syncs first
private:
    Display* d_;
};

// Like ErrorTrap, but tells which requests failed, so many requests cost one round trip.
// Compare the serials with NextRequest(d) taken before each request.
class SerialTrap {
public:
    explicit SerialTrap(Display* d);
    ~SerialTrap();
    SerialTrap(const SerialTrap&) = delete;
    SerialTrap& operator=(const SerialTrap&) = delete;
    const std::vector<unsigned long>& failed();  // syncs first
private:
    Display* d_;
    std::vector<unsigned long> serials_;
};

std::optional<std::vector<unsigned char>> property_bytes(Display* d, Window w, Atom prop, Atom type,
                                                         int* format_out = nullptr, Atom* type_out = nullptr);
std::optional<unsigned long> property_cardinal(Display* d, Window w, Atom prop, Atom type);

std::string window_title(Display* d, Window w);
std::uint32_t window_pid(Display* d, Window w);
// The active window: the window manager's _NET_ACTIVE_WINDOW, else the top-level client that
// holds the input focus; 0 when neither is known.
Window active_window(Display* d);
// The managed client window (the one with WM_STATE) at or below `w`, or 0.
Window client_window(Display* d, Window w);
// The top-level client that holds `w`: walks up to the root's child, then down to its client.
Window toplevel_client(Display* d, Window w);
// Whether clicks pass through `w`: its input shape is empty (an overlay that lets them by).
bool clicks_pass_through(Display* d, Window w);
// The root's child that a click at the root point (x, y) reaches, or 0: the topmost viewable one
// holding the point, passing over click-through windows and frames whose client is one (the
// frame of such an overlay has no input shape of its own).
Window root_child_at(Display* d, std::int32_t x, std::int32_t y);

// Reads `selection` as UTF-8 text into a property of `requestor` (which must listen for
// PropertyChangeMask). Nothing when no one owns it or the owner has no text; an error when
// the owner does not answer before the deadline.
Result<std::optional<std::string>> read_selection_text(Display* d, Window requestor, Atom selection,
                                                       std::chrono::milliseconds timeout);

// The selection converted to the target named `target` (e.g. "image/png"); nothing when the
// owner does not offer it.
Result<std::optional<std::string>> read_selection_target(Display* d, Window requestor, Atom selection,
                                                         const char* target, std::chrono::milliseconds timeout);

// One conversion of a selection, as the owner handed it over.
struct SelectionData {
    std::string bytes;  // as Xlib returns them: 32-bit items as longs
    Atom type = None;
    int format = 8;
};

// `selection` converted to `target` into `prop` of `requestor`; nothing when the owner refuses.
// INCR transfers are followed to their end, each piece within `timeout`. More than `limit`
// bytes sets `*too_large` and gives nothing; the transfer is then left unfinished, so the
// requestor window must not be used again.
Result<std::optional<SelectionData>> read_selection_data(Display* d, Window requestor, Atom selection, Atom target,
                                                         Atom prop, std::chrono::milliseconds timeout,
                                                         std::size_t limit, bool* too_large);

// Latin-1 bytes as UTF-8.
std::string latin1_to_utf8(std::string_view s);

}  // namespace zorvik::platform::x11
