// The usage endpoint's document as labelled meters and credits. Pure.
#include <algorithm>
#include <fmt/format.h>

#include "account/usage.h"
#include "cloud/cloud.h"
#include "zorvik/common/chars.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/common/text.h"

namespace zorvik::account {

namespace {

struct Label {
    std::string_view key;
    std::string_view label;
};
constexpr Label kLabels[] = {
    {"five_hour", "5-hour limit"},
    {"seven_day", "Weekly · all models"},
    {"seven_day_opus", "Weekly · Opus"},
    {"seven_day_fable", "Weekly · Fable"},
    {"seven_day_sonnet", "Weekly · Sonnet"},
    {"seven_day_cowork", "Weekly · Cowork"},
    {"seven_day_omelette", "Weekly · Claude Design"},
    {"seven_day_oauth_apps", "Weekly · connected apps"},
};

std::optional<double> number(const json::Value* v) {
    if (v == nullptr) return std::nullopt;
    if (auto* u = v->as_unsigned()) return static_cast<double>(*u);
    if (auto* s = v->as_signed()) return static_cast<double>(*s);
    if (auto* f = v->as_float()) return *f;
    return std::nullopt;
}

double clamp_percent(double p) { return std::clamp(p, 0.0, 100.0); }

struct Candidate {
    std::string key;
    int group = 3;
    std::string label;
    std::optional<std::string> resets_at;
    double percent = 0;
};

std::vector<events::UsageMeter> list_form(const json::Value& body) {
    const json::Value* limits = cloud::member(body, "limits");
    if (limits == nullptr || limits->as_array() == nullptr) return {};
    std::vector<Candidate> found;
    for (const json::Value& e : *limits->as_array()) {
        const auto percent = number(cloud::member(e, "percent"));
        if (!percent) continue;
        const std::string kind = cloud::string_member(e, "kind").value_or("");
        std::optional<std::string> name;
        if (const json::Value* scope = cloud::member(e, "scope"))
            if (const json::Value* model = cloud::member(*scope, "model"))
                if (auto dn = cloud::string_member(*model, "display_name"); dn && !is_blank(*dn))
                    name = std::string(trim(*dn));
        std::string key = kind;
        if (kind == "weekly_scoped" && name) {
            if (name->size() == 10 && ascii_lower(*name) == "all models") {
                key = "weekly_all";
            } else {
                key = "weekly:" + ascii_lower(*name);
                std::replace(key.begin(), key.end(), ' ', '_');
            }
        }
        if (std::any_of(found.begin(), found.end(), [&](const Candidate& c) { return c.key == key; })) continue;
        Candidate c;
        if (key == "session") {
            c.label = "5-hour limit";
        } else if (key == "weekly_all") {
            c.label = "Weekly · all models";
        } else if (name) {
            c.label = fmt::format("Weekly · {}", *name);
        } else {
            c.label = humanize_limit_key(kind);
        }
        c.group = key == "session" ? 0 : key == "weekly_all" ? 1 : key.starts_with("weekly:") ? 2 : 3;
        c.key = std::move(key);
        c.resets_at = reset_time_text(cloud::member(e, "resets_at"));
        c.percent = clamp_percent(*percent);
        found.push_back(std::move(c));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.group < b.group; });
    std::vector<events::UsageMeter> out;
    for (auto& c : found) out.push_back({std::move(c.label), c.percent, std::move(c.resets_at)});
    return out;
}

std::vector<events::UsageMeter> top_level_form(const json::Value& body) {
    std::vector<std::string> names;
    for (const Label& l : kLabels) names.emplace_back(l.key);
    for (auto& k : other_limit_keys(body)) names.push_back(std::move(k));
    std::vector<events::UsageMeter> out;
    for (const std::string& name : names) {
        const json::Value* v = cloud::member(body, name);
        if (v == nullptr || v->as_object() == nullptr) continue;
        const auto utilization = number(cloud::member(*v, "utilization"));
        if (!utilization) continue;
        auto resets = reset_time_text(cloud::member(*v, "resets_at"));
        std::string label;
        if (auto known = meter_label_for_key(name)) {
            label = *known;
        } else if (*utilization > 0 || resets) {
            label = humanize_limit_key(name);
        } else {
            continue;
        }
        out.push_back({std::move(label), clamp_percent(*utilization), std::move(resets)});
    }
    return out;
}

std::optional<events::UsageCredits> credits_of(const json::Value& body) {
    const json::Value* extra = cloud::member(body, "extra_usage");
    if (extra == nullptr) return std::nullopt;
    const json::Value* enabled = cloud::member(*extra, "is_enabled");
    if (enabled == nullptr || enabled->as_bool() == nullptr || !*enabled->as_bool()) return std::nullopt;
    const auto limit = number(cloud::member(*extra, "monthly_limit"));
    if (!limit || !(*limit > 0)) return std::nullopt;
    const double used = number(cloud::member(*extra, "used_credits")).value_or(0);
    auto currency = cloud::string_member(*extra, "currency");
    if (!currency || is_blank(*currency)) currency = "USD";
    return events::UsageCredits{std::max(used / 100, 0.0), *limit / 100, *currency};
}

}  // namespace

std::optional<std::string> meter_label_for_key(std::string_view key) {
    for (const Label& l : kLabels)
        if (l.key == key) return std::string(l.label);
    return std::nullopt;
}

std::string humanize_limit_key(std::string_view key) {
    if (key.empty()) return {};
    std::string spaced(key);
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    std::size_t i = 0;
    const char32_t first = next_scalar(spaced, i);
    return chars::full_upper(first) + spaced.substr(i);
}

std::optional<std::string> reset_time_text(const json::Value* v) {
    if (v == nullptr) return std::nullopt;
    if (auto* u = v->as_unsigned()) return std::to_string(*u);
    if (auto* s = v->as_signed()) return std::to_string(*s);
    if (auto* f = v->as_float()) {
        std::string out;
        json_append_f64(out, *f);
        return out;
    }
    if (auto* s = v->as_string(); s != nullptr && !is_blank(*s)) return *s;
    return std::nullopt;
}

std::vector<std::string> other_limit_keys(const json::Value& object) {
    std::vector<std::string> out;
    const json::Object* members = object.as_object();
    if (members == nullptr) return out;
    for (const auto& m : *members) {
        const std::string& k = m.first;
        if (meter_label_for_key(k) || k == "limits" || k == "spend" || k == "extra_usage") continue;
        if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
    }
    std::sort(out.begin(), out.end());
    return out;
}

ParsedUsage parse_usage_reply(const json::Value& body) {
    ParsedUsage r;
    if (body.as_object() == nullptr) return r;
    r.meters = list_form(body);
    if (r.meters.empty()) r.meters = top_level_form(body);
    r.credits = credits_of(body);
    return r;
}

}  // namespace zorvik::account
