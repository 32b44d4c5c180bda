#pragma once
// What the desktop says about the window and element the user is working in. Raw facts
// only: trimming, cutting and naming are the engine's. Every read is bounded in time and
// gives nothing rather than failing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zorvik/common/result.h"

namespace zorvik::platform {

// Control types use the engine's numbering (50000 button, 50004 edit, 50032 window, ...).
struct ForegroundWindow {
    std::uint64_t handle = 0;
    std::string title;      // as the window gives it; empty when it has none
    std::uint32_t pid = 0;  // 0 when unknown
};

struct FocusedElement {
    std::optional<std::string> name;
    std::optional<std::int32_t> control_type;
    std::optional<std::uint32_t> pid;
    bool secret = false;  // a password field
    // The character just before the caret, or before the selection's start when text is
    // selected ("" at the start of the text); unknown for a password field, a control whose
    // text cannot be read, or a selection that cannot be.
    std::optional<std::string> before_caret;
};

struct PointedElement {
    std::optional<std::string> name;
    std::optional<std::int32_t> control_type;
    std::optional<std::uint32_t> pid;
    std::optional<std::uint64_t> root_window;  // the top-level window that holds it
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::optional<std::string> document_text;  // the element's whole text, when it has one
    std::optional<std::string> value;
};

class Focus {
public:
    virtual ~Focus() = default;
    // Whether the controls inside windows can be read; the reason when they cannot (the
    // window-level reads work either way).
    virtual Status element_access() { return {}; }
    virtual std::optional<ForegroundWindow> foreground_window() = 0;
    virtual std::optional<FocusedElement> focused_element() = 0;
    virtual std::optional<std::string> focused_value() = 0;
    // The selected text of the focused element, one entry per selected range, each cut to
    // `max_len` bytes; nothing when the selection cannot be read.
    virtual std::optional<std::vector<std::string>> selection(std::size_t max_len) = 0;
    // The element under a screen point; its text (cut to `max_len` characters) only when
    // `max_len` is not 0, so a hover that needs no text costs no text read.
    virtual std::optional<PointedElement> element_at(std::int32_t x, std::int32_t y, std::size_t max_len) = 0;
    // A window that lets clicks through to what is below it (an overlay drawn over the
    // desktop); what it shows is not what the user points at.
    virtual bool click_through(std::uint64_t window) {
        (void)window;
        return false;
    }
};

// A reader for the current desktop, used on the thread that opened it.
Result<std::unique_ptr<Focus>> open_focus();

// The file name of the process's executable, without its folder; empty on any failure.
std::string process_image_name(std::uint32_t pid);

}  // namespace zorvik::platform
