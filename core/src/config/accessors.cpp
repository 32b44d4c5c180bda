#include "config/accessors.h"

#include <fmt/format.h>

#include <type_traits>

#include "zorvik/common/paths.h"
#include "zorvik/common/chars.h"
#include "zorvik/common/text.h"
#include "zorvik/platform/env.h"

#ifndef ZORVIK_CLEANUP_HOST
#define ZORVIK_CLEANUP_HOST "cloud.zorvik.dev"
#endif

namespace zorvik::config {
namespace {

using platform::env_text;

std::string normalise_app(std::string_view s) { return chars::lower_text(trim(s)); }

// Removes a final ".exe" from names longer than three characters.
std::string strip_exe(std::string s) {
    if (char_count(s) > 3 && s.ends_with(".exe")) s.resize(s.size() - 4);
    return s;
}

// The variable when set, else the stored value: the "candidate" of the endpoint accessors.
std::optional<std::string> candidate(std::string_view var, const std::optional<std::string>& stored) {
    if (auto v = env_text(var)) return v;
    return stored;
}

std::optional<std::string> non_blank_endpoint(const Config& c) {
    auto cand = candidate("ZORVIK_CLEANUP_ENDPOINT", c.cleanup_endpoint);
    if (!cand || is_blank(*cand)) return std::nullopt;
    return cand;
}

// A variable's text as a row's type; nothing when it does not read as one.
std::optional<std::string> from_env(std::string_view v, std::type_identity<std::string>) { return std::string(v); }
std::optional<std::uint64_t> from_env(std::string_view v, std::type_identity<std::uint64_t>) {
    if (v.starts_with('+')) v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char ch : v) {
        if (ch < '0' || ch > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(ch - '0');
        if (n > (UINT64_MAX - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}
std::optional<bool> from_env(std::string_view v, std::type_identity<bool>) {
    const std::string t = ascii_lower(trim(v));
    if (t == "1" || t == "on" || t == "yes" || t == "true") return true;
    if (t == "0" || t == "off" || t == "no" || t == "false") return false;
    return std::nullopt;
}

template <typename T>
T env_or_stored(std::string_view var, const std::optional<T>& stored, T fallback) {
    if (auto v = env_text(var))
        if (auto parsed = from_env(*v, std::type_identity<T>{})) return *parsed;
    return stored.value_or(std::move(fallback));
}

}  // namespace

std::optional<EscalationMode> parse_escalation_mode(std::string_view text) {
    const std::string t = ascii_lower(trim(text));
    if (t == "auto") return EscalationMode::Auto;
    if (t == "always") return EscalationMode::Always;
    if (t == "never") return EscalationMode::Never;
    return std::nullopt;
}

std::string_view escalation_mode_name(EscalationMode m) {
    switch (m) {
        case EscalationMode::Always: return "always";
        case EscalationMode::Never: return "never";
        default: return "auto";
    }
}

std::string builtin_cleanup_endpoint() { return fmt::format("https://{}/cleanup", ZORVIK_CLEANUP_HOST); }

#define ZORVIK_SETTING_EFFECTIVE(key, Type, over, var, fallback, ...)                 \
    ZORVIK_SETTING_WHEN_##over(setting_types::Type effective_##key(const Config& c) { \
        return env_or_stored<setting_types::Type>(var, c.key, fallback);              \
    })
ZORVIK_SETTINGS(ZORVIK_SETTING_EFFECTIVE)
#undef ZORVIK_SETTING_EFFECTIVE

EscalationMode effective_cleanup_escalation(const Config& c) {
    if (auto v = env_text("ZORVIK_CLEANUP_ESCALATION"))
        if (auto m = parse_escalation_mode(*v)) return *m;
    if (c.cleanup_escalation)
        if (auto m = parse_escalation_mode(*c.cleanup_escalation)) return *m;
    return EscalationMode::Auto;
}

std::optional<std::string> configured_cleanup_endpoint(const Config& c) {
    return candidate("ZORVIK_CLEANUP_ENDPOINT", c.cleanup_endpoint);
}

std::string effective_cleanup_endpoint(const Config& c) {
    return non_blank_endpoint(c).value_or(builtin_cleanup_endpoint());
}

std::optional<std::string> remote_cleanup_endpoint(const Config& c) {
    if (local_model(c)) return std::nullopt;
    return non_blank_endpoint(c);
}

std::optional<LocalModel> local_model(const Config& c) {
    auto url = candidate("ZORVIK_LOCAL_MODEL_URL", c.local_model_url);
    if (!url || is_blank(*url)) return std::nullopt;
    auto name = candidate("ZORVIK_LOCAL_MODEL_NAME", c.local_model_name);
    if (!name || is_blank(*name)) return std::nullopt;
    return LocalModel{std::string(trim(*url)), std::string(trim(*name))};
}

std::optional<std::string> effective_input_device(const Config& c) {
    if (auto v = env_text("ZORVIK_INPUT_DEVICE")) {
        if (v->empty()) return std::nullopt;
        return v;
    }
    if (c.input_device && !c.input_device->empty()) return c.input_device;
    return std::nullopt;
}

std::string effective_translate_language(const Config& c) {
    auto cand = candidate("ZORVIK_TRANSLATE_LANGUAGE", c.translate_language);
    if (!cand || is_blank(*cand)) return "English";
    return std::string(trim(*cand));
}

std::vector<std::string> effective_disabled_apps(const Config& c) {
    std::vector<std::string> raw;
    if (auto v = env_text("ZORVIK_DISABLED_APPS")) {
        std::string_view rest = *v;
        for (;;) {
            const std::size_t comma = rest.find(',');
            raw.emplace_back(rest.substr(0, comma));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    } else if (c.disabled_apps) {
        raw = *c.disabled_apps;
    }
    std::vector<std::string> out;
    for (const auto& item : raw) {
        std::string n = normalise_app(item);
        if (!n.empty()) out.push_back(std::move(n));
    }
    return out;
}

bool is_app_disabled(const Config& c, std::string_view exe_name) {
    const std::string name = normalise_app(exe_name);
    if (name.empty()) return false;
    const std::string wanted = strip_exe(name);
    for (const auto& item : effective_disabled_apps(c))
        if (strip_exe(item) == wanted) return true;
    return false;
}

std::optional<Token> config_or_env(const std::optional<std::string>& env_value,
                                   const std::optional<std::string>& stored, platform::SecretProtector& secrets) {
    if (env_value) {
        if (is_blank(*env_value)) return std::nullopt;
        return Token{*env_value, events::TokenSource::Environment};
    }
    if (!stored) return std::nullopt;
    auto plain = platform::unprotect_secret(secrets, *stored);
    if (!plain || is_blank(*plain)) return std::nullopt;
    return Token{std::move(*plain), events::TokenSource::File};
}

std::vector<std::string> unreadable_secrets(const Config& c, platform::SecretProtector& secrets) {
    std::vector<std::string> out;
    if (c.cleanup_token && !env_text("ZORVIK_CLEANUP_TOKEN")) {
        if (auto plain = platform::unprotect_secret(secrets, *c.cleanup_token); !plain)
            out.push_back(fmt::format("cleanup: the stored account token could not be read ({}) — sign in again",
                                      plain.error().display()));
    }
    if (c.integrations) {
        for (const auto& i : *c.integrations) {
            if (!i.secret) continue;
            if (auto plain = platform::unprotect_secret(secrets, *i.secret); !plain)
                out.push_back(fmt::format("integrations: the secret of \"{}\" could not be read ({})",
                                          i.name.value_or(""), plain.error().display()));
        }
    }
    return out;
}

std::optional<Token> cleanup_token(const Config& c, platform::SecretProtector& secrets) {
    return config_or_env(env_text("ZORVIK_CLEANUP_TOKEN"), c.cleanup_token, secrets);
}

events::TokenSource cleanup_token_source(const Config& c, platform::SecretProtector& secrets) {
    auto t = cleanup_token(c, secrets);
    return t ? t->source : events::TokenSource::None;
}

std::optional<std::string> env_cleanup_escalation() {
    auto v = env_text("ZORVIK_CLEANUP_ESCALATION");
    if (v && !parse_escalation_mode(*v)) return v;
    return std::nullopt;
}

std::optional<std::string> default_cleanup_endpoint(const std::optional<std::string>& stored, bool endpoint_env,
                                                    bool local_model_configured) {
    if ((!stored || is_blank(*stored)) && !endpoint_env && !local_model_configured) return builtin_cleanup_endpoint();
    return std::nullopt;
}

int cleanup_backend(const Config& c) {
    if (remote_cleanup_endpoint(c)) return 1;
    if (local_model(c)) return 2;
    return 0;
}

bool hotkey_env_present() { return env_text("ZORVIK_HOTKEY").has_value(); }
bool palette_hotkey_env_present() { return env_text("ZORVIK_PALETTE_HOTKEY").has_value(); }
bool endpoint_env_present() { return env_text("ZORVIK_CLEANUP_ENDPOINT").has_value(); }
bool translate_language_env_present() { return env_text("ZORVIK_TRANSLATE_LANGUAGE").has_value(); }
bool escalation_env_present() {
    auto v = env_text("ZORVIK_CLEANUP_ESCALATION");
    return v && parse_escalation_mode(*v);
}
bool local_model_env_present() {
    return env_text("ZORVIK_LOCAL_MODEL_URL").has_value() || env_text("ZORVIK_LOCAL_MODEL_NAME").has_value();
}

std::vector<std::string> export_model_env(const Config& c) {
    std::vector<std::string> problems;
    const std::pair<const std::optional<std::string>*, std::string_view> pairs[] = {
        {&c.model, "ZORVIK_MODEL"}, {&c.vad_model, "ZORVIK_VAD_MODEL"}, {&c.dictionary, "ZORVIK_DICTIONARY"}};
    for (const auto& [field, var] : pairs) {
        if (!*field || (*field)->empty() || platform::env_raw(var)) continue;
        // A path the environment cannot hold (a NUL inside) stays unexported; the default
        // path applies instead.
        if (auto ok = platform::set_env(var, **field); !ok)
            problems.push_back(fmt::format("config: could not export {} ({})", var, ok.error().display()));
    }
    return problems;
}

std::string packs_dir() {
    if (auto v = platform::env_raw("ZORVIK_PACKS_DIR")) return to_valid_utf8(*v);
    return to_valid_utf8((platform::data_dir() / "packs").string());
}

void config_set_endpoints(Config& c, const std::optional<std::string>& endpoint,
                          const std::optional<std::string>& local_url, const std::optional<std::string>& local_name) {
    auto apply = [](std::optional<std::string>& field, const std::optional<std::string>& arg) {
        if (!arg) return;
        const std::string_view t = trim(*arg);
        if (t.empty())
            field.reset();
        else
            field = std::string(t);
    };
    apply(c.cleanup_endpoint, endpoint);
    apply(c.local_model_url, local_url);
    apply(c.local_model_name, local_name);
}

}  // namespace zorvik::config
