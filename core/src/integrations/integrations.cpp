#include "integrations/integrations.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "zorvik/common/text.h"

namespace zorvik::integrations {

namespace {

constexpr std::array<std::string_view, 3> kEventWords = {"note", "capture", "translation"};

std::string label_of(const config::IntegrationEntry& e, std::size_t index) {
    if (e.name && !trim(*e.name).empty()) return std::string(trim(*e.name));
    return fmt::format("#{}", index + 1);
}

}  // namespace

std::string_view auth_word(Auth a) {
    switch (a) {
        case Auth::Hmac: return "hmac";
        case Auth::Bearer: return "bearer";
        case Auth::Header: return "header";
    }
    return "hmac";
}

std::string_view trigger_word(Trigger t) { return t == Trigger::Manual ? "manual" : "auto"; }

std::optional<Auth> parse_auth(std::string_view text) {
    const std::string w = ascii_lower(trim(text));
    if (w == "hmac") return Auth::Hmac;
    if (w == "bearer") return Auth::Bearer;
    if (w == "header") return Auth::Header;
    return std::nullopt;
}

std::optional<Trigger> parse_trigger(std::string_view text) {
    const std::string w = ascii_lower(trim(text));
    if (w == "auto") return Trigger::Auto;
    if (w == "manual") return Trigger::Manual;
    return std::nullopt;
}

std::variant<Integration, std::string> validate_integration(const config::IntegrationEntry& e,
                                                            const std::vector<std::string>& accepted_names) {
    Integration out;
    if (!e.name || trim(*e.name).empty()) return std::string("has no name — every [[integrations]] entry needs one");
    out.name = std::string(trim(*e.name));
    if (std::ranges::find(accepted_names, out.name) != accepted_names.end())
        return std::string("duplicates an earlier entry's name");
    if (!e.url || trim(*e.url).empty()) return std::string("has no url");
    out.url = std::string(trim(*e.url));
    if (!out.url.starts_with("https://") && !out.url.starts_with("http://"))
        return fmt::format("url {} is not http(s)", debug_quoted(out.url));
    if (e.auth) {
        auto a = parse_auth(*e.auth);
        if (!a) return fmt::format("auth {} is not one of hmac, bearer, header", debug_quoted(*e.auth));
        out.auth = *a;
    }
    if (!e.secret || trim(*e.secret).empty()) return std::string("has no secret");
    out.secret = std::string(trim(*e.secret));
    if (!e.events) {
        out.events.assign(kEventWords.begin(), kEventWords.end());
    } else {
        if (e.events->empty()) return std::string("has an empty events list — it would deliver nothing");
        for (const auto& raw : *e.events) {
            std::string w = ascii_lower(trim(raw));
            if (std::ranges::find(kEventWords, std::string_view(w)) == kEventWords.end())
                return fmt::format("event {} is not one of note, capture, translation", debug_quoted(w));
            out.events.push_back(std::move(w));
        }
    }
    if (e.trigger) {
        auto t = parse_trigger(*e.trigger);
        if (!t) return fmt::format("trigger {} is not one of auto, manual", debug_quoted(*e.trigger));
        out.trigger = *t;
    }
    return out;
}

Loaded load_integrations(const std::vector<config::IntegrationEntry>& entries) {
    Loaded out;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto r = validate_integration(entries[i], names);
        if (auto* ok = std::get_if<Integration>(&r)) {
            names.push_back(ok->name);
            out.accepted.push_back(std::move(*ok));
        } else {
            out.problems.push_back(
                fmt::format("integration {}: {}", debug_quoted(label_of(entries[i], i)), std::get<std::string>(r)));
        }
    }
    return out;
}

std::vector<IntegrationStatus> integration_statuses(const std::vector<config::IntegrationEntry>& entries) {
    std::vector<IntegrationStatus> out;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        auto r = validate_integration(e, names);
        IntegrationStatus s;
        if (auto* ok = std::get_if<Integration>(&r)) {
            names.push_back(ok->name);
            s = {
                ok->name, ok->url, std::string(auth_word(ok->auth)), ok->events, std::string(trigger_word(ok->trigger)),
                true,     ""};
        } else {
            s.name = label_of(e, i);
            s.url = e.url.value_or("");
            s.auth = e.auth.value_or("hmac");
            s.events = e.events ? *e.events : std::vector<std::string>(kEventWords.begin(), kEventWords.end());
            s.trigger = e.trigger.value_or("auto");
            s.has_secret = e.secret && !trim(*e.secret).empty();
            s.problem = std::get<std::string>(r);
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace zorvik::integrations
