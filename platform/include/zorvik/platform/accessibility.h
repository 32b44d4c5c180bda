#pragma once
// Other programs' controls as the desktop's accessibility layer shows them: the focused
// control with its text, the control under a screen point with its ancestors, and a walk
// below a control. Every read is a round trip to another program, so each one has a time
// budget and depth limits, and a program that does not answer costs at most that budget.
// Safe to use from any thread; reads are done one at a time.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zorvik/common/result.h"

namespace zorvik::platform {

// Names a control for a later walk while its program keeps it; equal refs, same control.
struct ElementRef {
    std::string bus;   // the owning program's connection
    std::string path;  // the control within it
    friend bool operator==(const ElementRef&, const ElementRef&) = default;
};

struct ElementBounds {
    std::int32_t x = 0, y = 0, w = 0, h = 0;  // screen pixels
    friend bool operator==(const ElementBounds&, const ElementBounds&) = default;
};

struct AccessibleElement {
    ElementRef ref;
    std::string name;
    // The engine's control-type numbering (50000 button, 50004 edit, 50032 window, ...);
    // 50025 (custom) for roles without a counterpart.
    std::int32_t control_type = 50025;
    std::string role;  // the toolkit's own role name, e.g. "push button"
    std::uint32_t pid = 0;
    bool focused = false;
    // A field the toolkit marks as secret (a password entry). Its text, selection and caret
    // are never read.
    bool secret = false;
    std::optional<ElementBounds> bounds;
    // Only with details, each cut to the limit's characters:
    std::optional<std::string> text;                    // its text, or its value as text
    std::optional<std::vector<std::string>> selection;  // one entry per selected range
    std::optional<std::int32_t> caret;                  // character offset of the caret
    // The character before the caret, or before the selection's start when text is selected;
    // "" at the start of the text.
    std::optional<std::string> before_caret;
};

struct ReadLimits {
    std::chrono::milliseconds budget{400};  // for the whole read
    std::size_t max_chars = 4096;           // per text read
    bool details = true;                    // text, selection and caret
};

struct PointedAccessible {
    AccessibleElement element;
    std::vector<AccessibleElement> ancestors;  // nearest first, up to the top-level window
};

struct WalkedElement {
    AccessibleElement element;
    std::size_t depth = 0;  // 0 for the element the walk started at
};

struct WalkLimits {
    std::chrono::milliseconds budget{1000};
    std::size_t max_depth = 8;
    std::size_t max_elements = 500;
    std::size_t max_chars = 2000;
    bool details = false;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;
    // The control that has the keyboard focus in the foreground program; nothing when no
    // control says it has the focus. An error when the budget ran out or the layer failed.
    virtual Result<std::optional<AccessibleElement>> focused(const ReadLimits& limits) = 0;
    // The deepest control at the screen point, with its ancestors (at most `max_ancestors`).
    virtual Result<std::optional<PointedAccessible>> at_point(std::int32_t x, std::int32_t y, const ReadLimits& limits,
                                                              std::size_t max_ancestors = 32) = 0;
    // The control named by `ref` and those below it, breadth first, within the limits (a walk
    // cut short by them gives what it found). An error when the control is no longer known.
    virtual Result<std::vector<WalkedElement>> walk(const ElementRef& ref, const WalkLimits& limits) = 0;
};

// The desktop's accessibility layer (AT-SPI on Linux), shared by the whole process. An
// "unavailable" error when the desktop has no accessibility bus.
Result<std::shared_ptr<Accessibility>> open_accessibility();

}  // namespace zorvik::platform
