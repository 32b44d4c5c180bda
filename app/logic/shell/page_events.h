#pragma once
// Page events: how the shell logic hands "core://event", "core://log", "core://failed" and the
// like to the pages. The GTK layer implements this over its webviews; tests use FakePageEvents.
#include <string>
#include <string_view>

#include "page_event_names.h"

namespace zorvik::shell {

class PageEvents {
public:
    virtual ~PageEvents() = default;

    // Sends the event `name` to every page. `payload_json` is one JSON value in compact form
    // (a record, a string literal, "null", ...). Any thread may call it; it does not wait for
    // the pages. False when the event could not be handed on; callers ignore that.
    virtual bool emit(PageEvent event, std::string payload_json) = 0;
    // The same, only to the page of the window labelled `label`.
    virtual bool emit_to(std::string_view label, PageEvent event, std::string payload_json) = 0;
};

// Convenience: the payload is a text, written as a JSON string literal.
bool emit_text(PageEvents& pages, PageEvent event, std::string_view text);

}  // namespace zorvik::shell
