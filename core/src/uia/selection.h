#pragma once
// The text the user has selected in the focused application.
#include <cstddef>
#include <string>

#include "uia/insert.h"
#include "uia/uia.h"
#include "zorvik/common/logger.h"

namespace zorvik::uia {

// Through `uia` when it can read the selection (at most `max` characters); else copied
// with Ctrl+C through the clipboard by `inserter`, the user's clipboard text put back. The
// empty text when nothing is selected or nothing could be read; a failed copy chord is
// told to `log`.
std::string selection_text(Automation* uia, Inserter* inserter, std::size_t max, const Logger& log);

}  // namespace zorvik::uia
