#pragma once
// Free mode's paste where the user clicks next.
#include <functional>
#include <memory>
#include <string>

#include "engine/workers.h"
#include "uia/insert.h"
#include "uia/uia.h"
#include "zorvik/platform/pointer.h"

namespace zorvik::engine {

// True once the left button is freshly pressed (then released, or held for 3 s) before
// `timeout`; false on time-out or Escape. A button already held must be pressed again.
bool wait_for_click(platform::ButtonState& buttons, Clock& clock, Clock::Duration timeout);

struct ClickPaste {
    std::string narrative;
    std::shared_ptr<platform::ButtonState> buttons;
    std::shared_ptr<uia::Inserter> inserter;
    events::Emit emit;
    std::shared_ptr<Clock> clock;
    // Makes a focus reader for the job's own thread; absent: what the caret follows is unknown.
    std::function<Result<std::unique_ptr<uia::Automation>>()> automation;
};

// Waits up to 20 s for a click, pastes the narrative there (spaced from what the caret then
// follows, as a dictation is), then clears the tip.
void paste_where_clicked(const ClickPaste& job);
Status spawn_paste_where_clicked(ClickPaste job);

}  // namespace zorvik::engine
