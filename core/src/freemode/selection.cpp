#include "freemode/selection.h"

#include "freemode/session.h"
#include "uia/selection.h"

namespace zorvik::freemode {

Filed capture_selection(FreeSession& s, Automation* uia, Inserter* inserter, const Logger& log) {
    const double at = free_session_secs(s);
    const FocusContext focus = uia ? focus_context(*uia) : FocusContext{};
    const std::string text = selection_text(uia, inserter, kRefTextMaxChars, log);
    return file_selection(s, at, text, focus.process);
}

}  // namespace zorvik::freemode
