// Writers of the page payload records: one compact object each, members in fixed order.
#include <fmt/format.h>

#include "payload/records.h"
#include "zorvik/common/json_writer.h"

namespace zorvik::shell {

namespace {

void write_meter(JsonWriter& w, const UsageMeter& m) {
    w.begin_object()
        .member("label", m.label)
        .member("percent", m.percent)
        .member("resets_at", m.resets_at)
        .end_object();
}

void write_credits(JsonWriter& w, const UsageCredits& c) {
    w.begin_object().member("used", c.used).member("limit", c.limit).member("currency", c.currency).end_object();
}

void write_hover(JsonWriter& w, const Hover& h) {
    w.begin_object()
        .member("x", h.x)
        .member("y", h.y)
        .member("w", h.w)
        .member("h", h.h)
        .member("name", h.name)
        .member("role", h.role)
        .end_object();
}

void write_frame_window(JsonWriter& w, const FrameWindow& f) {
    w.begin_object()
        .member("x", f.x)
        .member("y", f.y)
        .member("w", f.w)
        .member("h", f.h)
        .member("title", f.title)
        .member("maximized", f.maximized)
        .end_object();
}

void write_frame_monitor(JsonWriter& w, const FrameMonitor& m) {
    w.begin_object()
        .member("index", m.index)
        .member("width", m.width)
        .member("height", m.height)
        .member("primary", m.primary)
        .end_object();
}

}  // namespace

std::string_view usage_status_name(UsageStatus s) {
    switch (s) {
        case UsageStatus::Loading: return "loading";
        case UsageStatus::Ready: return "ready";
        case UsageStatus::Failed: return "failed";
    }
    return "loading";
}

std::string_view dock_side_name(DockSide s) { return s == DockSide::Left ? "left" : "right"; }

std::string_view menubar_shape_name(const MenubarShape& s) {
    if (std::holds_alternative<MenubarPill>(s)) return "pill";
    if (std::holds_alternative<MenubarColumn>(s)) return "column";
    return "strip";
}

std::string menubar_shape_debug(const MenubarShape& s) {
    if (std::holds_alternative<MenubarPill>(s)) return "Pill";
    if (const auto* c = std::get_if<MenubarColumn>(&s)) return fmt::format("Column {{ discs: {} }}", c->discs);
    return "Strip";
}

std::string to_json(const UsageMeter& r) {
    std::string out;
    JsonWriter w(out);
    write_meter(w, r);
    return out;
}

std::string to_json(const UsageCredits& r) {
    std::string out;
    JsonWriter w(out);
    write_credits(w, r);
    return out;
}

std::string to_json(const UsagePayload& r) {
    std::string out;
    JsonWriter w(out);
    w.begin_object().member("email", r.email).member("status", usage_status_name(r.status));
    w.key("meters").begin_array();
    for (const auto& m : r.meters) write_meter(w, m);
    w.end_array();
    w.key("credits");
    if (r.credits)
        write_credits(w, *r.credits);
    else
        w.null();
    w.key("fetched_at").opt_u64(r.fetched_at);
    w.member("stale", r.stale).member("error", r.error).end_object();
    return out;
}

std::string to_json(const NoticePayload& r) {
    std::string out;
    JsonWriter(out).begin_object().member("title", r.title).member("body", r.body).end_object();
    return out;
}

std::string to_json(const Hover& r) {
    std::string out;
    JsonWriter w(out);
    write_hover(w, r);
    return out;
}

std::string to_json(const PickSnapshot& r) {
    std::string out;
    JsonWriter w(out);
    w.begin_object().member("active", r.active).key("hover");
    if (r.hover)
        write_hover(w, *r.hover);
    else
        w.null();
    w.end_object();
    return out;
}

std::string to_json(const Translation& r) {
    std::string out;
    JsonWriter(out)
        .begin_object()
        .member("original", r.original)
        .member("text", r.text)
        .member("language", r.language)
        .end_object();
    return out;
}

std::string to_json(const FrameWindow& r) {
    std::string out;
    JsonWriter w(out);
    write_frame_window(w, r);
    return out;
}

std::string to_json(const FrameMonitor& r) {
    std::string out;
    JsonWriter w(out);
    write_frame_monitor(w, r);
    return out;
}

std::string to_json(const FrameMeta& r) {
    std::string out;
    JsonWriter w(out);
    w.begin_object().member("width", r.width).member("height", r.height).member("scale", r.scale);
    w.key("windows").begin_array();
    for (const auto& f : r.windows) write_frame_window(w, f);
    w.end_array();
    w.key("monitors").begin_array();
    for (const auto& m : r.monitors) write_frame_monitor(w, m);
    w.end_array();
    w.member("active", r.active).member("quick", r.quick).member("record", r.record);
    w.end_object();
    if (r.annotations_json) {
        // The annotation list goes in as the JSON text it was kept as.
        out.pop_back();
        out += ",\"annotations\":";
        out += *r.annotations_json;
        out.push_back('}');
    }
    return out;
}

std::string to_json(const RecPillSnapshot& r) {
    std::string out;
    JsonWriter(out)
        .begin_object()
        .member("active", r.active)
        .member("elapsed_secs", r.elapsed_secs)
        .member("shy", r.shy)
        .member("paused", r.paused)
        .end_object();
    return out;
}

std::string to_json(const AutostartStatus& r) {
    std::string out;
    JsonWriter(out)
        .begin_object()
        .member("enabled", r.enabled)
        .member("registered", r.registered)
        .member("current", r.current)
        .end_object();
    return out;
}

std::string to_json(const MenubarHover& r) {
    std::string out;
    JsonWriter(out)
        .begin_object()
        .member("over", r.over)
        .member("side", dock_side_name(r.side))
        .member("disc", r.disc)
        .end_object();
    return out;
}

namespace {
std::string ui_prefs_text(const UiPrefs& r, JsonForm form) {
    std::string out;
    JsonWriter(out, form)
        .begin_object()
        .member("hud_position", r.hud_position)
        .member("menubar_position", r.menubar_position)
        .member("theme", r.theme)
        .member("active_team", r.active_team)
        .end_object();
    return out;
}
}  // namespace

std::string to_json(const UiPrefs& r) { return ui_prefs_text(r, JsonForm::Compact); }

std::string ui_prefs_file_text(const UiPrefs& r) { return ui_prefs_text(r, JsonForm::Indented); }

namespace {
std::string float_text(double v) {
    std::string t;
    json_append_f64(t, v);
    if (t.find_first_of(".en") == std::string::npos) t += ".0";
    return t;
}
}  // namespace

std::string size_file_text(const Size& r) {
    return fmt::format("{{\n  \"width\": {},\n  \"height\": {}\n}}", float_text(r.width), float_text(r.height));
}

}  // namespace zorvik::shell
