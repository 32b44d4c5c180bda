#include "freemode/selection.h"

#include <fmt/format.h>

#include <thread>

#include "freemode/session.h"
#include "zorvik/common/text.h"

namespace zorvik::freemode {

std::string selection_text(const SelectionReaders& r, std::size_t max) {
    if (r.uia) {
        if (auto text = selection_text_uia(*r.uia, max)) return *text;
    }
    if (!r.clipboard || !r.inserter) return {};
    std::optional<std::string> saved;
    if (auto read = r.clipboard->get_text(); read) saved = std::move(*read);
    (void)r.clipboard->set_text("");
    // Put the user's text back on every path: the copy chord replaced it, or our empty
    // text did when the chord failed.
    auto restore = [&] {
        if (saved) (void)r.clipboard->set_text(*saved);
    };
    if (Status chord = r.inserter->send_paste_chord(ChordKey::C); !chord) {
        r.log(fmt::format("selection: clipboard fallback failed ({})", chord.error().display()));
        restore();
        return {};
    }
    if (r.sleep)
        r.sleep(kCopySettle);
    else
        std::this_thread::sleep_for(kCopySettle);
    std::string copied;
    if (auto read = r.clipboard->get_text(); read && *read && !trim(**read).empty()) copied = std::move(**read);
    restore();
    return copied;
}

Filed capture_selection(FreeSession& s, const SelectionReaders& r) {
    const double at = free_session_secs(s);
    const FocusContext focus = r.uia ? focus_context(*r.uia) : FocusContext{};
    const std::string text = selection_text(r, kRefTextMaxChars);
    return file_selection(s, at, text, focus.process);
}

}  // namespace zorvik::freemode
