#include "events/events.h"

namespace zorvik::events {

std::string_view event_tag(const Event& event) {
    return std::visit([](const auto& k) { return std::decay_t<decltype(k)>::tag; }, event.kind());
}

Status serialize_event(const Event& event, JsonWriter& w) {
    std::visit(
        [&](const auto& k) {
            w.begin_object();
            w.member("type", std::decay_t<decltype(k)>::tag);
            k.write_fields(w);
            w.end_object();
        },
        event.kind());
    return {};
}

std::string event_line(const Event& event) {
    std::string line;
    line.reserve(128);
    JsonWriter w(line);
    (void)serialize_event(event, w);
    return line;
}

}  // namespace zorvik::events
