#include "engine/click.h"

#include <fmt/format.h>

#include <optional>

#include "engine/dictation.h"

namespace zorvik::engine {
using namespace std::chrono_literals;

bool wait_for_click(platform::ButtonState& buttons, Clock& clock, Clock::Duration timeout) {
    const auto deadline = clock.now() + timeout;
    bool was_down = buttons.left_button_down();
    for (;;) {
        if (clock.now() >= deadline) return false;
        clock.sleep_for(25ms);
        if (buttons.escape_down()) return false;
        const bool down = buttons.left_button_down();
        if (down && !was_down) break;
        was_down = down;
    }
    const auto release_deadline = clock.now() + 3s;
    while (buttons.left_button_down() && clock.now() < release_deadline) clock.sleep_for(15ms);
    return true;
}

namespace {

// The character before the caret where the user clicked, read with a reader of this thread's own.
std::optional<std::string> before_clicked_caret(const ClickPaste& job) {
    if (!job.automation) return std::nullopt;
    auto reader = job.automation();
    if (!reader || !*reader) return std::nullopt;
    return uia::focus_context(**reader).before_caret;
}

}  // namespace

void paste_where_clicked(const ClickPaste& job) {
    if (!job.buttons || !wait_for_click(*job.buttons, *job.clock, 20s)) {
        job.emit(events::Log{"free: paste skipped — the narrative is on the clipboard (Ctrl+V anywhere)"});
    } else {
        job.clock->sleep_for(200ms);
        const std::string inserted = uia::spaced_for_caret(job.narrative, before_clicked_caret(job));
        Status pasted = job.inserter ? job.inserter->set_clipboard_and_paste(inserted)
                                     : Status(fail("no clipboard on this desktop"));
        if (pasted) {
            job.emit(events::Log{"free: narrative pasted where you clicked"});
        } else {
            job.emit(events::Error{fmt::format("free: the paste failed ({}) — the narrative is still on the clipboard",
                                               pasted.error().message())});
            report_insert_blocked(job.emit, pasted.error());
        }
    }
    job.emit(events::Tip{""});
}

Status spawn_paste_where_clicked(ClickPaste job) {
    return spawn_detached([job = std::move(job)] { paste_where_clicked(job); });
}

}  // namespace zorvik::engine
