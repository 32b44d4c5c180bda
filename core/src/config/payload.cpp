#include "config/payload.h"

namespace zorvik::config {

void serialize_reference_record(JsonWriter& w, const PayloadRef& r) {
    w.begin_object().member("kind", r.kind).member("path", r.path).member("text", r.text).member("t", r.t).end_object();
}

std::string integration_event_json(const DeliveryPayload& p) {
    std::string out;
    JsonWriter w(out);
    w.begin_object()
        .member("v", p.v)
        .member("event", p.event)
        .member("id", p.id)
        .member("created_at", p.created_at)
        .member("duration_ms", p.duration_ms)
        .member("app", p.app)
        .member("title", p.title)
        .member("text", p.text)
        .member("markdown", p.markdown);
    w.key("references").begin_array();
    for (const auto& r : p.references) serialize_reference_record(w, r);
    w.end_array().end_object();
    return out;
}

}  // namespace zorvik::config
