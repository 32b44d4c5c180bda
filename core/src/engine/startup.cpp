#include "engine/startup.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "config/secrets.h"
#include "engine/dictation.h"
#include "engine/free_commands.h"
#include "engine/pick_commands.h"
#include "engine/integration_commands.h"
#include "engine/library_commands.h"
#include "engine/main_loop.h"
#include "engine/meeting_commands.h"
#include "engine/models_commands.h"
#include "engine/settings_commands.h"
#include "engine/tools.h"
#include "events/output.h"
#include "zorvik/platform/clipboard.h"
#include "zorvik/platform/private_temp.h"
#include "zorvik/platform/env.h"
#include "zorvik/platform/input.h"
#include "models/models.h"
#include "commands/stdin_reader.h"
#include "uia/uia.h"
#include "engine/version.h"
#include "history/history.h"
#include "history/notes.h"
#include "history/stats.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/paths.h"
#include "whisper.h"

namespace zorvik::engine {
namespace fs = std::filesystem;

bool has_flag(const std::vector<std::string>& args, std::string_view flag) {
    for (const auto& a : args)
        if (a == flag) return true;
    return false;
}

namespace {

struct ToolRow {
    std::string_view name;
    std::size_t min_args;  // counting the program name
};

// Tools run before the engine starts: the early ones before anything else is read, the late
// ones once the settings are in the environment. Each row has its body in run_tool.
constexpr std::array<ToolRow, 8> kEarlyTools{{{"--focus", 0},
                                              {"--notes", 3},
                                              {"--tune-insert", 0},
                                              {"--diag-insert", 0},
                                              {"--loopback-probe", 0},
                                              {"--selftest-insert", 0},
                                              {"--cleanup", 3},
                                              {"--models", 0}}};
constexpr std::array<ToolRow, 6> kLateTools{{{"--handsfree", 3},
                                             {"--headless", 0},
                                             {"--bench", 3},
                                             {"--transcribe", 3},
                                             {"--capture-notes", 3},
                                             {"--capture-transcript", 3}}};

}  // namespace

std::string diagnostic_tool(const std::vector<std::string>& args, bool early) {
    if (args.size() < 2) return {};
    const std::string& first = args[1];
    auto match = [&](const auto& table) -> std::string {
        for (const ToolRow& row : table)
            if (first == row.name && args.size() >= row.min_args) return std::string(row.name);
        return {};
    };
    return early ? match(kEarlyTools) : match(kLateTools);
}

void sweep_stale_payload_files(const fs::path& dir) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("zorvik-payload-") || !name.ends_with(".json")) continue;
        std::error_code e2;
        const auto modified = fs::last_write_time(it->path(), e2);
        if (e2) continue;
        if (now - modified > std::chrono::seconds(3600)) fs::remove(it->path(), e2);
    }
}

namespace {
void discard_whisper_log(ggml_log_level, const char*, void*) {}
}  // namespace

void configure_whisper_log(const char* value) {
    const bool wanted = value != nullptr && std::string_view(value) != "0" && is_valid_utf8(value);
    if (!wanted) whisper_log_set(discard_whisper_log, nullptr);
}

namespace {

void load_recognizer(EngineState& st, const std::string& model_text) {
    if (!models::is_model_complete(model_text, st.downloads.manifest)) {
        report_no_speech_model(st);
        return;
    }
    auto model = asr::load_speech_model(model_text, st.logger);
    if (!model) {
        st.error(fmt::format("models: {} — download it again from the app", model.error().display()));
        return;
    }
    auto state = asr::create_whisper_state(*model);
    if (!state) {
        st.error(fmt::format("asr: no decode state ({})", state.error().display()));
        return;
    }
    st.recognizer = std::make_shared<WhisperRecognizer>(std::move(*model), std::move(*state));
}

// Everything the engine keeps is written when the loop ends; the speech model's memory goes back
// with the process's. Freeing a base-sized model first held a quit up by a quarter of a second
// and more on a busy machine.
void keep_model_until_exit(std::shared_ptr<Recognizer> model) {
    static std::shared_ptr<Recognizer> kept;
    kept = std::move(model);
}

void report_escalation(const EngineState& st) {
    st.log(fmt::format("cleanup: escalation {}",
                       config::escalation_mode_name(config::effective_cleanup_escalation(st.config))));
    if (auto raw = config::env_cleanup_escalation(); raw && !config::parse_escalation_mode(*raw))
        st.error(
            fmt::format("config: ZORVIK_CLEANUP_ESCALATION is {}, which is not one of auto, always, never — "
                        "ignoring it and using the saved mode",
                        debug_quoted(*raw)));
}

events::Models models_event(events::ModelsStatus status) {
    events::Models e;
    static_cast<events::ModelsStatus&>(e) = std::move(status);
    return e;
}

}  // namespace

int run_engine(StartOptions options) {
    const std::vector<std::string>& args = options.args;
    EngineState st;
    st.ipc = events::has_ipc_flag(args);
    st.facilities = options.facilities;
    st.downloads = models::download_settings_from_env();
    // Facilities not handed in are the system's.
    if (!st.facilities.secrets)
        st.facilities.secrets = std::shared_ptr<platform::SecretProtector>(&platform::user_secrets(), [](auto*) {});
    std::shared_ptr<events::EventSink> sink = events::make_event_sink(st.ipc);
    st.emit = [sink](const events::Event& e) { sink->emit(e); };

    // The user's text and secrets live in a folder of the owner's alone; siblings a killed
    // save left behind go before anything is saved again.
    if (Status made = make_private_dir(platform::data_dir()); !made)
        st.error(fmt::format("engine: could not make {} ({}) — nothing can be saved",
                             display_path(platform::data_dir()), made.error().display()));
    else if (std::error_code ec;
             (fs::status(platform::data_dir(), ec).permissions() & fs::perms::owner_write) == fs::perms::none && !ec)
        st.error(
            fmt::format("engine: {} is read-only — settings, history and notes cannot be saved until it is "
                        "writable again",
                        display_path(platform::data_dir())));
    // One engine per data folder: a second would save what it read before the first one's saves
    // over them (dictionary edits, settings, notes). It says so and stops; a folder where no lock
    // can be taken (read-only) still runs.
    auto lock = lock_file(platform::data_dir() / "engine.lock", 2000);
    if (!lock && lock.error().message() == kLockHeld) {
        st.error(fmt::format("engine: another Zorvik engine is already running on {} — stopping",
                             display_path(platform::data_dir())));
        return 1;
    }
    for (const fs::path& kept :
         {config::config_path(), history::history_path(), fs::path(dictionary::dictionary_path())})
        remove_leftover_temps(kept);
    history::remove_leftover_note_temps(history::notes_dir());
    history::remove_leftover_export_temps(history::exports_dir());
    // Settings were read and exported by engine_main before any thread started.
    load_settings(st);
    for (std::string& message : config::unreadable_secrets(st.config, *st.facilities.secrets))
        st.emit(events::Error{std::move(message)});
    const std::optional<std::string> whisper_log = platform::env_raw("ZORVIK_WHISPER_LOG");
    configure_whisper_log(whisper_log ? whisper_log->c_str() : nullptr);

    std::string model_text = models::model_path_text(models::model_manifest().front());
    load_user_dictionary(st);
    st.log(fmt::format("dictionary: {}", dictionary::dictionary_summary(*st.dictionary)));
    std::string pending_choice;
    {
        models::ModelSelection fallback = models::selected_model_fallback_notice(model_text);
        if (fallback.notice) st.log(fmt::format("models: {}", *fallback.notice));
        model_text = fallback.path;
        pending_choice = fallback.pending;
    }

    // Engine start.
    st.model_text = model_text;
    load_recognizer(st, model_text);
    st.model_text = model_text;
    st.pending_model = pending_choice;
    if (!st.facilities.cues && st.facilities.audio)
        st.facilities.cues = std::make_shared<audio::CueSlot>([host = st.facilities.audio] { return host; });
    audio::set_cues_enabled(config::effective_sounds(st.config), *st.microphone.status);

    auto [idle_tx, idle_rx] = make_channel<std::uint64_t>();
    st.microphone.idle_sender = idle_tx;
    idle_tx.reset();

    // A worker the engine cannot run without that does not start ends the start-up with its error.
    auto started = [&st](const auto& s) {
        if (!s) st.error(fmt::format("engine: {} — stopping", s.error().display()));
        return s.has_value();
    };
    if (st.ipc && !started(spawn_level_meter({st.recording, st.level}, st.emit, st.facilities.clock))) return 1;

    // Chords and the hook listener.
    // A chord in the settings that cannot be used is the user's to mend: said where they look
    // (an error in the main window's feed), and on standard error in its own words.
    const Logger refused = [sink](std::string_view line) { sink->emit_error_line(std::string(line)); };
    st.dictation_binding = hotkey::main_binding_or_default(config::effective_hotkey(st.config), refused);
    st.palette_binding = hotkey::palette_binding_or_default(config::effective_palette_hotkey(st.config), refused);
    std::optional<hotkey::Binding> palette = st.palette_binding;
    if (hotkey::same_parts(st.palette_binding, st.dictation_binding)) {
        st.logger(
            fmt::format("palette hotkey {} is the dictation chord — the palette tap is disabled until they differ",
                        st.palette_binding.display));
        palette.reset();
    }
    build_buttons(st);
    const auto [palette_keys, toolbar_keys] = listener_key_tables(st);
    Receiver<hotkey::HotkeyEvent> hotkey_rx;
    if (options.start_hotkey_listener) {
        auto handles =
            hotkey::start_hotkey_listener(st.dictation_binding, palette, palette_keys, toolbar_keys,
                                          options.hooks ? options.hooks : platform::system_input_hooks(), st.logger);
        if (!started(handles)) return 1;
        st.listener = std::move(handles->commands);
        hotkey_rx = std::move(handles->events);
    } else {
        auto [tx, rx] = make_channel<hotkey::HotkeyEvent>();
        hotkey_rx = std::move(rx);
        auto [ltx, lrx] = make_channel<hotkey::ListenerCommand>();
        st.listener = std::move(ltx);
        (void)tx;
    }

    // Remaining facilities.
    if (!st.facilities.uia) {
        if (auto uia = uia::uia_instance(); uia) {
            st.facilities.uia = std::shared_ptr<uia::Automation>(std::move(*uia));
        } else {
            st.error(fmt::format("uia: unavailable ({}) — continuing without focus context", uia.error().display()));
        }
    }
    if (st.facilities.uia) {
        st.log("uia: ready (focus context enabled)");
        if (Status controls = st.facilities.uia->element_access(); !controls)
            st.log(
                fmt::format("uia: {} — the focused control's name and role stay unknown", controls.error().display()));
    }
    if (!st.facilities.pick_hooks)
        st.facilities.pick_hooks = options.hooks ? options.hooks : platform::system_input_hooks();
    if (!st.facilities.grabber)
        if (auto grabber = platform::open_input_grabber(); grabber) st.facilities.grabber = std::move(*grabber);
    if (!st.facilities.pick_automation) st.facilities.pick_automation = [] { return uia::uia_instance(); };
    st.cleanup_client = cleanup::cleanup_client_from_config(st.config, *st.facilities.secrets);
    const std::string cleanup_text = cleanup_description(st.cleanup_client);
    st.log(fmt::format("cleanup: {}", cleanup_text));
    report_escalation(st);
    start_deliveries(st);
    if (auto payloads = platform::private_temp_dir(); payloads)
        sweep_stale_payload_files(*payloads);
    else
        st.logger(fmt::format("payloads: no private folder to sweep ({})", payloads.error().display()));
    apply_integrations(st);

    // Channels and forwarders.
    auto [main_tx, main_rx] = make_channel<EngineMsg>();
    st.main_receiver = std::move(main_rx);
    if (!started(forward_to_loop(std::move(hotkey_rx), main_tx,
                                 [](hotkey::HotkeyEvent e) { return EngineMsg{HotkeyMsg{std::move(e)}}; })) ||
        !started(forward_to_loop(std::move(idle_rx), main_tx, [](std::uint64_t g) { return EngineMsg{InputIdle{g}}; })))
        return 1;
    if (st.ipc) {
        std::istream& in = options.input != nullptr ? *options.input : std::cin;
        auto commands = cmd::spawn_stdin_reader(
            in, [emit = st.emit](std::string message) { emit(events::Error{std::move(message)}); });
        if (!started(commands)) return 1;
        if (!started(forward_to_loop(std::move(*commands), main_tx,
                                     [](cmd::Command c) { return EngineMsg{CommandMsg{std::move(c)}}; })))
            return 1;
    }
    auto [pick_tx, pick_rx] = make_channel<pick::PickReply>();
    if (!started(forward_to_loop(std::move(pick_rx), main_tx,
                                 [](pick::PickReply r) { return EngineMsg{PickReply{std::move(r)}}; })))
        return 1;
    st.pick_replies = std::move(pick_tx);
    st.main_sender = std::move(main_tx);

    events::Ready ready;
    ready.version = kVersion;
    ready.hotkey = st.dictation_binding.display;
    ready.model = model_text;
    ready.dictionary = dictionary::dictionary_summary(*st.dictionary);
    ready.cleanup = cleanup_text;
    ready.uia = st.facilities.uia != nullptr;
    ready.models_ready = st.recognizer != nullptr;
    st.emit(ready);
    st.emit(models_event(models::models_status(model_text, pending_choice)));

    audio::mark_input_closed(*st.microphone.status);
    const events::InputStatus mic = audio::input_status(*st.microphone.status);
    st.log(fmt::format("input: {}", audio::input_status_text(mic.state, mic.rms)));
    st.emit(permissions_event(mic));
    if (!started(spawn_permissions_poller([status = st.microphone.status] { return audio::input_status(*status); },
                                          st.emit, st.facilities.clock)))
        return 1;

    if (has_flag(args, "--meeting")) {
        cmd::StartMeeting start;
        start.mic_only = has_flag(args, "--mic-only");
        st.pending_first = EngineMsg{CommandMsg{start}};
    }

    run_main_loop(st);
    stop_pick_on_exit(st);
    abandon_running_meeting(st);
    stop_free_on_exit(st);
    if (st.facilities.inserter) st.facilities.inserter->close();
    keep_model_until_exit(std::move(st.recognizer));
    return 0;
}

int engine_main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    std::string tool = diagnostic_tool(args, true);
    if (tool.empty()) tool = diagnostic_tool(args, false);
    {
        // A settings file that cannot be read is said once per start: here for the tools (which
        // read the file again quietly), by the engine's own load for the engine.
        const config::Config config = config::config_load(tool.empty() ? quiet_logger() : stderr_logger());
        config::export_model_env(config);
        models::set_model_env_defaults();
    }
    if (!tool.empty()) return run_tool(tool, args);

    StartOptions options;
    options.args = std::move(args);
    options.facilities.audio = platform::system_audio();
    options.facilities.recycler = platform::system_recycler();
    auto clipboard = platform::open_clipboard();
    auto input = platform::open_input();
    if (clipboard) options.facilities.clipboard = *clipboard;
    if (auto buttons = platform::open_button_state()) options.facilities.buttons = std::move(*buttons);
    if (clipboard && input) {
        // Without the accessibility bus, pastes go ahead without the password-field check.
        auto access = platform::open_accessibility();
        options.facilities.inserter = std::make_shared<uia::Inserter>(
            std::move(*clipboard), std::move(*input), uia::InsertTiming{}, access ? *access : nullptr, stderr_logger());
    } else
        options.facilities.no_inserter = (clipboard ? input.error() : clipboard.error()).display();
    return run_engine(std::move(options));
}

}  // namespace zorvik::engine
