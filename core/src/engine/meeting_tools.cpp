#include "engine/meeting_tools.h"

#include <fmt/format.h>

#include <iostream>

#include "asr/asr.h"
#include "config/config.h"
#include "dictionary/dictionary.h"
#include "engine/meeting_commands.h"
#include "engine/startup.h"
#include "events/output.h"
#include "meeting/notes.h"
#include "meeting/probe.h"
#include "meeting/sessions.h"
#include "meeting/transcribe.h"
#include "models/models.h"
#include "zorvik/common/fs.h"
#include "zorvik/platform/audio.h"
#include "zorvik/platform/env.h"
#include "zorvik/platform/secret.h"

namespace zorvik::engine {

int tool_failure(const Error& error) {
    std::string text = "Error: " + error.message() + "\n";
    if (error.cause() != nullptr) {
        text += "\nCaused by:\n";
        for (const Error* c = error.cause(); c != nullptr; c = c->cause()) text += "    " + c->message() + "\n";
    }
    std::cerr << text << std::flush;
    return 1;
}

int run_transcribe_tool(const std::vector<std::string>& args) {
    std::unique_ptr<events::EventSink> sink = events::make_event_sink(events::has_ipc_flag(args));
    const std::optional<std::string> whisper_log = platform::env_raw("ZORVIK_WHISPER_LOG");
    configure_whisper_log(whisper_log ? whisper_log->c_str() : nullptr);
    std::string model_text = models::model_path_text(models::model_manifest().front());
    const dictionary::Dictionary dict = dictionary::load_dictionary(stderr_logger());
    const std::string prompt = dictionary::vocabulary_prompt_line(dict);
    sink->emit(events::Log{fmt::format("dictionary: {}", dictionary::dictionary_summary(dict))});
    models::ModelSelection selection = models::selected_model_fallback_notice(model_text);
    if (selection.notice) sink->emit(events::Log{fmt::format("models: {}", *selection.notice)});
    model_text = selection.path;

    auto folder = meeting::validate_session_dir(args.at(2));
    if (!folder) return tool_failure(folder.error());
    auto model = asr::load_speech_model(model_text, stderr_logger());
    if (!model) return tool_failure(model.error());
    auto state = asr::create_meeting_whisper_state(*model);
    if (!state) return tool_failure(state.error());
    auto decoder = meeting::whisper_decoder(std::make_shared<asr::DecodeState>(std::move(*state)));
    if (auto s =
            meeting::transcribe_meeting_dir(decoder, prompt, dict, *folder, events::plain_output(), stderr_logger());
        !s)
        return tool_failure(s.error());
    return 0;
}

int run_notes_tool(const std::vector<std::string>& args) {
    auto folder = meeting::validate_session_dir(args.at(2));
    if (!folder) return tool_failure(folder.error());
    auto notes = meeting::meeting_notes(*folder, config::config_load(quiet_logger()), platform::user_secrets());
    if (!notes) return tool_failure(notes.error());
    events::plain_output() << fmt::format("notes written to {}\n\n{}\n", display_path(meeting::notes_md_path(*folder)),
                                          *notes)
                           << std::flush;
    return 0;
}

int run_loopback_probe_tool(const std::vector<std::string>& args) {
    const std::uint64_t seconds = meeting::probe_seconds(args.size() > 2 ? args[2].c_str() : nullptr);
    if (auto s = meeting::loopback_probe(seconds, *platform::system_audio(), events::plain_output()); !s)
        return tool_failure(s.error());
    return 0;
}

}  // namespace zorvik::engine
