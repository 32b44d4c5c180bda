#pragma once
// Settings as the engine uses them: the environment variable first, then the stored value,
// then the built-in default. Pure functions of the environment and a `Config` copy.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "zorvik/platform/secret.h"
#include "events/enums.h"  // TokenSource

namespace zorvik::config {

enum class EscalationMode { Auto = 0, Always = 1, Never = 2 };
std::optional<EscalationMode> parse_escalation_mode(std::string_view text);
std::string_view escalation_mode_name(EscalationMode m);

struct LocalModel {
    std::string url;
    std::string name;
    friend bool operator==(const LocalModel&, const LocalModel&) = default;
};

struct Token {
    std::string value;
    events::TokenSource source = events::TokenSource::None;
};

// The maker's cleanup service when nothing else is configured.
std::string builtin_cleanup_endpoint();

// `effective_<key>` of every row with an environment override (ZORVIK_SETTINGS): a variable
// that reads as the row's type wins, then the stored value, then the row's fallback.
#define ZORVIK_SETTING_EFFECTIVE(key, Type, over, ...) \
    ZORVIK_SETTING_WHEN_##over(setting_types::Type effective_##key(const Config& c);)
ZORVIK_SETTINGS(ZORVIK_SETTING_EFFECTIVE)
#undef ZORVIK_SETTING_EFFECTIVE
EscalationMode effective_cleanup_escalation(const Config& c);
std::optional<std::string> configured_cleanup_endpoint(const Config& c);
std::string effective_cleanup_endpoint(const Config& c);
std::optional<std::string> remote_cleanup_endpoint(const Config& c);
std::optional<LocalModel> local_model(const Config& c);
std::optional<std::string> effective_input_device(const Config& c);
std::string effective_translate_language(const Config& c);
std::vector<std::string> effective_disabled_apps(const Config& c);
bool is_app_disabled(const Config& c, std::string_view exe_name);

// One message per stored secret that cannot be turned back into plain text (a lost or
// damaged key); each names the secret, never its value.
std::vector<std::string> unreadable_secrets(const Config& c, platform::SecretProtector& secrets);

// The token sent to the cleanup service; a stored token is unprotected here.
std::optional<Token> cleanup_token(const Config& c, platform::SecretProtector& secrets);
events::TokenSource cleanup_token_source(const Config& c, platform::SecretProtector& secrets);
std::optional<Token> config_or_env(const std::optional<std::string>& env_value,
                                   const std::optional<std::string>& stored, platform::SecretProtector& secrets);

// The raw ZORVIK_CLEANUP_ESCALATION when it is set but not a valid mode.
std::optional<std::string> env_cleanup_escalation();
std::optional<std::string> default_cleanup_endpoint(const std::optional<std::string>& stored, bool endpoint_env,
                                                    bool local_model_configured);
// 0 none, 1 the remote cleanup service, 2 a local model server.
int cleanup_backend(const Config& c);

bool hotkey_env_present();
bool palette_hotkey_env_present();
bool endpoint_env_present();
bool translate_language_env_present();
bool escalation_env_present();
bool local_model_env_present();

// Start-up only, before any thread starts: puts the stored model, voice-activity model and
// dictionary paths into ZORVIK_MODEL, ZORVIK_VAD_MODEL and ZORVIK_DICTIONARY where the
// variable is absent. Gives one line per path the system refused to hold.
std::vector<std::string> export_model_env(const Config& c);

// ZORVIK_PACKS_DIR, else the data folder's "packs"; not created here.
std::string packs_dir();

// Stores the three cleanup addresses of a settings command: absent leaves a field alone,
// blank removes it, anything else is stored trimmed.
void config_set_endpoints(Config& c, const std::optional<std::string>& endpoint,
                          const std::optional<std::string>& local_url, const std::optional<std::string>& local_name);

}  // namespace zorvik::config
