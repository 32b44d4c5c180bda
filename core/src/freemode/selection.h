#pragma once
// Filing the user's current selection into a free-mode session.
#include "freemode/refs.h"
#include "uia/insert.h"
#include "uia/uia.h"
#include "zorvik/common/logger.h"

namespace zorvik::freemode {

// Reads the selection (accessibility first, else a copy through the clipboard) and files it
// as a text reference with the focused program's name; "nothing is selected" when blank.
Filed capture_selection(FreeSession& s, uia::Automation* uia, uia::Inserter* inserter, const Logger& log);

}  // namespace zorvik::freemode
