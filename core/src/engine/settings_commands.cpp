// Settings, binding and device commands. A settings change is checked on a copy that
// replaces the live settings only once every check has passed.
#include "engine/settings_commands.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "action/action.h"
#include "action/approvals.h"
#include "audio/audio.h"
#include "config/accessors.h"
#include "config/bounds.h"
#include "config/buttons.h"
#include "hotkey/palette.h"
#include "config/secrets.h"
#include "engine/dictation.h"
#include "engine/integration_commands.h"
#include "engine/library_commands.h"
#include "engine/models_commands.h"
#include "engine/workers.h"
#include "models/download.h"
#include "models/models.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/paths.h"
#include "zorvik/common/text.h"
#include "zorvik/platform/env.h"

namespace zorvik::engine {
namespace {

const std::vector<config::IntegrationEntry>& integrations_of(const config::Config& c) {
    static const std::vector<config::IntegrationEntry> none;
    return c.integrations ? *c.integrations : none;
}
const std::vector<config::ButtonEntry>& buttons_of(const config::Config& c) {
    static const std::vector<config::ButtonEntry> none;
    return c.buttons ? *c.buttons : none;
}

std::optional<std::string> absent_when_empty(std::string v) {
    if (v.empty()) return std::nullopt;
    return v;
}

// Reports each refusal as "config: {}"; true when there was none.
bool passed(const EngineState& st, const std::vector<std::string>& problems) {
    for (const auto& p : problems) st.error(fmt::format("config: {}", p));
    return problems.empty();
}

// Steps that only read or edit the copy; false when the command is refused.
bool take_fields(const EngineState& st, config::Config& copy, const cmd::SetConfig& c) {
    config::config_set_endpoints(copy, c.cleanup_endpoint, c.local_model_url, c.local_model_name);
    if (c.cleanup_token) {
        copy.cleanup_token = absent_when_empty(*c.cleanup_token);
        copy.account_email.reset();
    }
#define ZORVIK_ASSIGN_SETTING(key, Type, over, var, fallback, set, ...) \
    ZORVIK_SETTING_ONLY_##set(if (c.key) copy.key = *c.key;)
    ZORVIK_SETTINGS(ZORVIK_ASSIGN_SETTING)
#undef ZORVIK_ASSIGN_SETTING
    if (c.cleanup_escalation) {
        auto mode = config::parse_escalation_mode(*c.cleanup_escalation);
        if (!mode) {
            st.error(fmt::format("config: escalation {} is not one of auto, always, never",
                                 debug_quoted(*c.cleanup_escalation)));
            return false;
        }
        copy.cleanup_escalation = std::string(config::escalation_mode_name(*mode));
    }
    if (c.model) copy.model = absent_when_empty(*c.model);
    if (c.translate_language) copy.translate_language = absent_when_empty(std::string(trim(*c.translate_language)));
    if (c.input_device) copy.input_device = absent_when_empty(*c.input_device);
    if (c.disabled_apps) {
        std::vector<std::string> apps;
        for (const auto& a : *c.disabled_apps)
            if (std::string app = ascii_lower(trim(a)); !app.empty()) apps.push_back(std::move(app));
        if (apps.empty())
            copy.disabled_apps.reset();
        else
            copy.disabled_apps = std::move(apps);
    }
    if (c.integrations) {
        auto entries = config::integration_entries_from_edits(*c.integrations, integrations_of(copy));
        if (!passed(st, config::load_integrations(entries).problems)) return false;
        if (entries.empty())
            copy.integrations.reset();
        else
            copy.integrations = std::move(entries);
    }
    // Buttons keep clear of the mode keys as they were before this command.
    const auto mode_labels = hotkey::mode_key_labels(copy);
    if (c.buttons) {
        auto entries = config::button_entries_from_edits(*c.buttons, buttons_of(copy));
        const auto names = config::accepted_integration_names(integrations_of(copy));
        if (!passed(st, config::build_action_list(entries, names, mode_labels).problems)) return false;
        if (entries.empty())
            copy.buttons.reset();
        else
            copy.buttons = std::move(entries);
    }
    if (!passed(st, hotkey::validate_mode_keys(copy, c.hidden_buttons, c.mode_keys))) return false;
    if (c.cleanup_token || c.integrations)
        for (const auto& problem : config::protect_config_secrets(copy, *st.facilities.secrets).problems)
            st.error(problem);
    // The session's worker decodes with the loaded model until it finishes.
    if (c.dictation_model && st.free_session) {
        st.error("models: cannot switch the speech model during a recording session");
        return false;
    }
    return true;
}

std::string still_capturing(const Microphone& mic) { return fmt::format("still capturing on {}", mic.device); }

void switch_input_device(EngineState& st) {
    Microphone& mic = st.microphone;
    const std::optional<std::string> device = config::effective_input_device(st.config);
    if (mic.users == 0) {
        st.log(fmt::format("input: {} will be used from the next session — nothing is listening now",
                           device.value_or("the system default")));
        return;
    }
    const auto probe = audio::input_probe(*mic.status);
    const std::string still = still_capturing(mic);
    auto restore = [&] { audio::set_input_probe(probe.first, probe.second, *mic.status); };
    auto opened = open_input_stream(st, device);
    if (!opened) {
        restore();
        st.error(fmt::format("input: {} — {}", opened.error().display(), still));
        return;
    }
    if (Status started = opened->stream->start(); !started) {
        audio::mark_mic_closing(*mic.status);
        opened->stream.reset();
        audio::reset_mic_stop_notice(*mic.status);
        restore();
        st.error(fmt::format("input: could not start the new device ({}) — {}", started.error().display(), still));
        return;
    }
    audio::mark_mic_closing(*mic.status);
    mic.stream = std::move(opened->stream);
    audio::reset_mic_stop_notice(*mic.status);
    mic.rate = opened->rate;
    mic.device = opened->device_name;
    st.log(fmt::format("input: capturing on {}", mic.device));
}

void switch_dictation_model(EngineState& st, const std::string& choice) {
    models::DownloadEvents events;
    events.log = [&st](const std::string& m) { st.log(m); };
    events.progress = [&st](const models::ModelProgress& p) { st.emit(p); };
    auto path = models::download_selected_model(choice, st.downloads, events);
    if (!path) {
        st.error(fmt::format("models: {}", path.error().display()));
        emit_models(st);
        return;
    }
    const std::string path_text = path->string();
    auto model = asr::load_speech_model(path_text, st.logger);
    if (!model) {
        st.error(fmt::format("models: {}", model.error().display()));
        emit_models(st);
        return;
    }
    auto state = asr::create_whisper_state(*model);
    if (!state) {
        st.error(fmt::format("asr: no decode state ({})", state.error().display()));
        emit_models(st);
        return;
    }
    st.recognizer = std::make_shared<WhisperRecognizer>(std::move(*model), std::move(*state));
    st.model_text = display_path(*path);
    st.pending_model.clear();
    st.config.model = path_text;
    st.log(fmt::format("models: dictation model switched to {}", path_text));
    emit_models(st);
}

void rebuild_after_change(EngineState& st) {
    st.cleanup_client = cleanup::cleanup_client_from_config(st.config, *st.facilities.secrets);
    put_integrations_in_force(st);
    rebuild_buttons(st);
}

std::optional<std::string> env_or_saved(std::string_view var, const std::optional<std::string>& saved) {
    if (auto v = platform::env_text(var)) return v;
    return saved;
}

}  // namespace

std::string cleanup_description(const std::optional<cleanup::CleanupClient>& client) {
    if (!client) return "rules only (set ZORVIK_CLEANUP_ENDPOINT to enable escalation)";
    const std::string where = client->url.empty() && client->local_model ? client->local_model->url : client->url;
    return fmt::format("rules + escalation via {} [{}]", where, cleanup::credential_label(*client));
}

std::pair<hotkey::KeyTable, hotkey::KeyTable> listener_key_tables(const EngineState& st) {
    hotkey::KeyTable modes;
    for (const auto& [letter, action] : hotkey::mode_key_actions(st.config))
        modes.push_back({static_cast<std::uint16_t>(letter), {static_cast<hotkey::ActionKind>(action)}});
    auto [palette_buttons, toolbar_buttons] = action::action_key_tables(st.actions);
    return {hotkey::action_keys_from_env(modes, palette_buttons), hotkey::build_action_key_table(toolbar_buttons)};
}

void build_buttons(EngineState& st) {
    const auto names = config::accepted_integration_names(integrations_of(st.config));
    config::ActionList list =
        config::build_action_list(buttons_of(st.config), names, hotkey::mode_key_labels(st.config));
    for (const auto& p : list.problems) st.error(fmt::format("config: {}", p));
    if (!list.actions.empty()) {
        std::vector<std::string_view> ids;
        for (const auto& a : list.actions) ids.push_back(a.id);
        st.log(fmt::format("buttons: {}", fmt::join(ids, ", ")));
    }
    st.actions = std::move(list.actions);
}

void rebuild_buttons(EngineState& st) {
    build_buttons(st);
    auto [palette, toolbar] = listener_key_tables(st);
    hotkey::listener_swap_key_tables(st.listener, std::move(palette), std::move(toolbar));
}

events::Config config_view(const EngineState& st) {
    const config::Config& c = st.config;
    events::Config e;
    e.path = display_path(config::config_path());
    e.hotkey = st.dictation_binding.display;
    e.hotkey_overridden = config::hotkey_env_present();
    e.palette_hotkey = st.palette_binding.display;
    e.palette_hotkey_overridden = config::palette_hotkey_env_present();
    e.model = st.model_text;
    e.dictionary_path = dictionary::dictionary_path();
    e.cleanup_endpoint = config::configured_cleanup_endpoint(c).value_or("");
    e.cleanup_endpoint_overridden = config::endpoint_env_present();
    e.default_cleanup_endpoint = config::builtin_cleanup_endpoint();
    e.local_model_url = env_or_saved("ZORVIK_LOCAL_MODEL_URL", c.local_model_url).value_or("");
    e.local_model_name = env_or_saved("ZORVIK_LOCAL_MODEL_NAME", c.local_model_name).value_or("");
    e.local_model_overridden = config::local_model_env_present();
    e.cleanup_escalation = std::string(config::escalation_mode_name(config::effective_cleanup_escalation(c)));
    e.cleanup_escalation_overridden = config::escalation_env_present();
    e.has_cleanup_token = config::cleanup_token(c, *st.facilities.secrets).has_value();
    e.translate_language = config::effective_translate_language(c);
    e.translate_language_overridden = config::translate_language_env_present();
    e.input_device = config::effective_input_device(c).value_or("");
    e.disabled_apps = config::effective_disabled_apps(c);
    const std::vector<config::IntegrationEntry>& integrations = integrations_of(c);
    e.integrations = config::build_integration_statuses(integrations);
    e.buttons = config::build_button_statuses(buttons_of(c), config::accepted_integration_names(integrations),
                                              hotkey::mode_key_labels(c));
    e.controls = hotkey::control_views(c);
    e.mode_keys = hotkey::mode_key_views(c);
#define ZORVIK_SHOW_SETTING(key, Type, over, var, fallback, set, set_at, shown, ...) \
    ZORVIK_SETTING_ONLY_##shown(e.key = config::effective_##key(c);)
    ZORVIK_SETTINGS(ZORVIK_SHOW_SETTING)
#undef ZORVIK_SHOW_SETTING
    return e;
}

void emit_config(const EngineState& st) { st.emit(config_view(st)); }

// The item count of a list member; other members have none to check early.
template <typename T>
std::optional<std::string> count_over_bounds(std::string_view, const std::optional<T>&) {
    return std::nullopt;
}
template <typename T>
std::optional<std::string> count_over_bounds(std::string_view key, const std::optional<std::vector<T>>& v) {
    return v ? config::list_over_bounds(key, v->size()) : std::nullopt;
}
template <typename K, typename V>
std::optional<std::string> count_over_bounds(std::string_view key, const std::optional<std::map<K, V>>& v) {
    return v ? config::list_over_bounds(key, v->size()) : std::nullopt;
}

// Lists are counted before any work is done on them; every value is measured once merged.
bool within_bounds(const EngineState& st, const config::Config& copy, const cmd::SetConfig& c) {
    std::optional<std::string> over;
#define ZORVIK_COUNT_SETTING(key, Type, over_, var, fallback, set, ...) \
    ZORVIK_SETTING_WHEN_##set(if (!over) over = count_over_bounds(#key, c.key);)
    ZORVIK_SETTINGS(ZORVIK_COUNT_SETTING)
#undef ZORVIK_COUNT_SETTING
    if (!over) over = config::setting_over_bounds(copy);
    if (over) st.error(fmt::format("config: {} — not saved", *over));
    return !over;
}

void handle_set_config(EngineState& st, const cmd::SetConfig& c) {
    config::Config copy = st.config;
    if (!within_bounds(st, config::Config{}, c)) return;
    if (!take_fields(st, copy, c)) return;
    if (!within_bounds(st, copy, cmd::SetConfig{})) return;
    st.config = std::move(copy);

    if (c.sounds) audio::set_cues_enabled(config::effective_sounds(st.config), *st.microphone.status);
    if (c.input_device) switch_input_device(st);
    if (c.dictation_model) switch_dictation_model(st, *c.dictation_model);

    auto saved = config::config_save(st.config, st.logger);
    if (!saved) {
        st.error(fmt::format("config: {}", saved.error().display()));
        return;
    }
    rebuild_after_change(st);
    st.log(fmt::format("config: saved {}", display_path(*saved)));
    if (config::endpoint_env_present())
        st.log("config: ZORVIK_CLEANUP_ENDPOINT is set and beats the saved endpoint on restart");
    st.log(fmt::format("cleanup: {}", cleanup_description(st.cleanup_client)));
    emit_config(st);
}

void load_settings(EngineState& st) {
    const std::filesystem::path path = config::config_path();
    config::LoadedSettings loaded = config::config_load_checked(path, st.logger);
    st.config = std::move(loaded.config);
    // An approval stands only for the command lines it was given to, however the file changed.
    if (action::withdraw_unrecorded_approvals(st.config, action::approvals_path(path))) {
        st.log("action: a button's commands are not the ones approved — it will ask before running");
        if (auto saved = config::config_save(st.config, st.logger); !saved)
            st.error(fmt::format("config: {}", saved.error().display()));
    }
    if (!loaded.unreadable) return;
    // The front end shows defaults: it is told why, and where the user's own file is safe.
    auto kept = config::keep_unreadable_settings(path);
    if (kept)
        st.error(fmt::format("config: {} {} — showing defaults; your file is kept as {}", display_path(path),
                             *loaded.unreadable, display_path(*kept)));
    else
        st.error(fmt::format("config: {} {} — showing defaults, and it is left as it is ({})", display_path(path),
                             *loaded.unreadable, kept.error().display()));
}

void handle_reload_config(EngineState& st) {
    const config::Config before = st.config;
    load_settings(st);
    // An approval edited into the file by hand, or one whose commands were changed there, does
    // not stand: the button asks again.
    if (config::withdraw_changed_approvals(st.config, before)) {
        st.log("action: a button's commands changed in the file — it will ask before running");
        if (auto saved = config::config_save(st.config, st.logger); !saved)
            st.error(fmt::format("config: {}", saved.error().display()));
    }
    st.cleanup_client = cleanup::cleanup_client_from_config(st.config, *st.facilities.secrets);
    audio::set_cues_enabled(config::effective_sounds(st.config), *st.microphone.status);
    apply_integrations(st);
    rebuild_buttons(st);
    reload_user_dictionary(st);
    st.log(fmt::format("cleanup: {}", cleanup_description(st.cleanup_client)));
    // A model file put in place by hand since the start is found here too.
    recheck_models(st);
    emit_config(st);
}

void handle_set_binding(EngineState& st, const cmd::SetBinding& c) {
    const bool dictation = c.target == cmd::BindingTarget::Dictation;
    auto parsed = hotkey::parse_binding(c.chord);
    if (!parsed.binding) {
        st.error(fmt::format("hotkey: {} rejected ({})", debug_quoted(c.chord), parsed.refusal));
        return;
    }
    const hotkey::Binding binding = *parsed.binding;
    const hotkey::Binding& other = dictation ? st.palette_binding : st.dictation_binding;
    if (hotkey::same_parts(binding, other)) {
        st.error(fmt::format("hotkey: {} is already the {} chord — the two bindings must differ", binding.display,
                             dictation ? "palette" : "dictation"));
        return;
    }
    const bool sent = dictation ? hotkey::listener_rebind_dictation(st.listener, binding)
                                : hotkey::listener_rebind_palette(st.listener, binding);
    if (!sent) {
        st.error("hotkey: the listener thread is gone — restart to rebind");
        return;
    }
    if (dictation) {
        st.dictation_binding = binding;
        st.config.hotkey = c.chord;
        if (!hotkey::same_parts(st.palette_binding, binding))
            hotkey::listener_rebind_palette(st.listener, st.palette_binding);
    } else {
        st.palette_binding = binding;
        st.config.palette_hotkey = c.chord;
    }
    if (auto saved = config::config_save(st.config, st.logger); !saved) {
        st.error(fmt::format("hotkey: bound to {} but not saved ({})", binding.display, saved.error().display()));
    } else if (dictation ? config::hotkey_env_present() : config::palette_hotkey_env_present()) {
        st.log(fmt::format("hotkey: bound to {} and saved, but {} is set and wins on restart", binding.display,
                           dictation ? "ZORVIK_HOTKEY" : "ZORVIK_PALETTE_HOTKEY"));
    } else {
        st.log(fmt::format("hotkey: bound to {} and saved", binding.display));
    }
    emit_config(st);
}

void handle_capture_binding(EngineState& st, const cmd::CaptureBinding& c) {
    if (!hotkey::listener_set_capture(st.listener, c.enable))
        st.error("hotkey: the listener thread is gone — restart to capture a binding");
}

void emit_devices(EngineState& st) {
    events::Devices e;
    if (st.facilities.audio) e.devices = audio::list_input_devices(*st.facilities.audio);
    e.current = st.microphone.device;
    st.emit(e);
}

void emit_permissions(EngineState& st) { st.emit(permissions_event(audio::input_status(*st.microphone.status))); }

}  // namespace zorvik::engine
