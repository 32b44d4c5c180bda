#include "shell/page_events.h"

#include "zorvik/common/json_writer.h"

namespace zorvik::shell {

bool emit_text(PageEvents& pages, PageEvent event, std::string_view text) {
    std::string payload;
    json_append_string(payload, text);
    return pages.emit(event, std::move(payload));
}

}  // namespace zorvik::shell
