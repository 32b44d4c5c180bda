#pragma once
// The user's current selection: asked of the accessibility layer first, else copied through
// the clipboard (the user's clipboard text is put back afterwards).
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "freemode/refs.h"
#include "uia/insert.h"
#include "uia/uia.h"
#include "zorvik/common/logger.h"
#include "zorvik/platform/clipboard.h"

namespace zorvik::freemode {

inline constexpr auto kCopySettle = std::chrono::milliseconds(200);

struct SelectionReaders {
    Automation* uia = nullptr;                             // none: clipboard only
    platform::Clipboard* clipboard = nullptr;              // none: nothing can be copied
    Inserter* inserter = nullptr;                          // sends the copy chord
    Logger log = stderr_logger();                          // a failed copy chord
    std::function<void(std::chrono::milliseconds)> sleep;  // absent: a real sleep
};

// Possibly empty; `max` limits only what the accessibility layer returns. Never fails.
std::string selection_text(const SelectionReaders& r, std::size_t max);

// Files the selection as a text reference; "nothing is selected" when there is none.
Filed capture_selection(FreeSession& s, const SelectionReaders& r);

}  // namespace zorvik::freemode
