#include "freemode/selection.h"

#include "freemode/session.h"
#include "uia/selection.h"

namespace zorvik::freemode {

Filed capture_selection(FreeSession& s, uia::Automation* uia, uia::Inserter* inserter, const Logger& log) {
    const double at = free_session_secs(s);
    const uia::FocusContext focus = uia ? uia::focus_context(*uia) : uia::FocusContext{};
    const std::string text = uia::selection_text(uia, inserter, kRefTextMaxChars, log);
    return file_selection(s, at, text, focus.process);
}

}  // namespace zorvik::freemode
