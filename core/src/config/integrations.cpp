#include "config/integrations.h"

#include <fmt/format.h>

#include <algorithm>

#include "zorvik/common/text.h"

namespace zorvik::config {
namespace {

const std::vector<std::string> kDefaultEvents = {"note", "capture", "translation"};

bool blank(const std::optional<std::string>& v) { return !v || is_blank(*v); }

}  // namespace

std::string_view auth_name(IntegrationAuth a) {
    switch (a) {
        case IntegrationAuth::Bearer: return "bearer";
        case IntegrationAuth::Header: return "header";
        default: return "hmac";
    }
}

std::string_view trigger_name(IntegrationTrigger t) { return t == IntegrationTrigger::Manual ? "manual" : "auto"; }

std::optional<IntegrationAuth> parse_auth(std::string_view text) {
    const std::string a = ascii_lower(trim(text));
    if (a == "hmac") return IntegrationAuth::Hmac;
    if (a == "bearer") return IntegrationAuth::Bearer;
    if (a == "header") return IntegrationAuth::Header;
    return std::nullopt;
}

std::optional<IntegrationTrigger> parse_trigger(std::string_view text) {
    const std::string t = ascii_lower(trim(text));
    if (t == "auto") return IntegrationTrigger::Auto;
    if (t == "manual") return IntegrationTrigger::Manual;
    return std::nullopt;
}

std::string integration_display_name(const IntegrationEntry& e, std::size_t position) {
    if (blank(e.name)) return fmt::format("#{}", position);
    return std::string(trim(*e.name));
}

std::expected<Integration, std::string> validate_integration(const IntegrationEntry& e,
                                                             std::span<const std::string> accepted_names) {
    using R = std::unexpected<std::string>;
    Integration out;
    if (blank(e.name)) return R("has no name — every [[integrations]] entry needs one");
    out.name = std::string(trim(*e.name));
    if (std::find(accepted_names.begin(), accepted_names.end(), out.name) != accepted_names.end())
        return R("duplicates an earlier entry's name");
    if (blank(e.url)) return R("has no url");
    out.url = std::string(trim(*e.url));
    if (!out.url.starts_with("https://") && !out.url.starts_with("http://"))
        return R(fmt::format("url {} is not http(s)", debug_quoted(out.url)));
    if (e.auth) {
        const auto a = parse_auth(*e.auth);
        if (!a) return R(fmt::format("auth {} is not one of hmac, bearer, header", debug_quoted(*e.auth)));
        out.auth = *a;
    }
    if (blank(e.secret)) return R("has no secret");
    out.secret = std::string(trim(*e.secret));
    if (e.events) {
        if (e.events->empty()) return R("has an empty events list — it would deliver nothing");
        for (const auto& raw : *e.events) {
            std::string ev = ascii_lower(trim(raw));
            if (std::find(kDefaultEvents.begin(), kDefaultEvents.end(), ev) == kDefaultEvents.end())
                return R(fmt::format("event {} is not one of note, capture, translation", debug_quoted(ev)));
            out.events.push_back(std::move(ev));
        }
    } else {
        out.events = kDefaultEvents;
    }
    if (e.trigger) {
        const auto t = parse_trigger(*e.trigger);
        if (!t) return R(fmt::format("trigger {} is not one of auto, manual", debug_quoted(*e.trigger)));
        out.trigger = *t;
    }
    return out;
}

IntegrationLoad load_integrations(const std::vector<IntegrationEntry>& entries) {
    IntegrationLoad out;
    std::vector<std::string> names;
    std::size_t position = 0;
    for (const auto& e : entries) {
        ++position;
        auto v = validate_integration(e, names);
        if (!v) {
            out.problems.push_back(
                fmt::format("integration {}: {}", debug_quoted(integration_display_name(e, position)), v.error()));
            continue;
        }
        names.push_back(v->name);
        out.accepted.push_back(std::move(*v));
    }
    return out;
}

std::vector<std::string> accepted_integration_names(const std::vector<IntegrationEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& i : load_integrations(entries).accepted) names.push_back(i.name);
    return names;
}

std::vector<events::IntegrationStatus> build_integration_statuses(const std::vector<IntegrationEntry>& entries) {
    std::vector<events::IntegrationStatus> out;
    std::vector<std::string> names;
    std::size_t position = 0;
    for (const auto& e : entries) {
        ++position;
        events::IntegrationStatus s;
        if (auto v = validate_integration(e, names)) {
            names.push_back(v->name);
            s = events::IntegrationStatus{
                v->name, v->url, std::string(auth_name(v->auth)), v->events, std::string(trigger_name(v->trigger)),
                true,    ""};
        } else {
            s.name = integration_display_name(e, position);
            s.url = e.url.value_or("");
            s.auth = e.auth.value_or("hmac");
            s.events = e.events.value_or(kDefaultEvents);
            s.trigger = e.trigger.value_or("auto");
            s.has_secret = !blank(e.secret);
            s.problem = std::move(v.error());
        }
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<IntegrationEntry> integration_entries_from_edits(const std::vector<cmd::IntegrationEdit>& edits,
                                                             const std::vector<IntegrationEntry>& saved) {
    std::vector<IntegrationEntry> out;
    for (const auto& edit : edits) {
        IntegrationEntry e{edit.name, edit.url, edit.secret, edit.auth, edit.events, edit.trigger};
        if (blank(e.secret)) {
            e.secret.reset();
            const std::string_view name = trim(edit.name);
            for (const auto& s : saved) {
                if (!s.name || trim(*s.name) != name) continue;
                if (s.secret) e.secret = s.secret;
                break;
            }
        }
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace zorvik::config
