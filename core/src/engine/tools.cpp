#include "engine/tools.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <span>

#include <fmt/format.h>

#include "asr/asr.h"
#include "cleanup/cleanup.h"
#include "cleanup/client.h"
#include "uia/uia.h"
#include "zorvik/platform/secret.h"
#include "audio/resample.h"
#include "config/accessors.h"
#include "config/config.h"
#include "config/helpers.h"
#include "dictionary/dictionary.h"
#include "engine/startup.h"
#include "events/output.h"
#include "handsfree/handsfree.h"
#include "handsfree/wav.h"
#include "engine/focus_tool.h"
#include "engine/insert_tools.h"
#include "engine/meeting_tools.h"
#include "engine/recording_commands.h"
#include "meeting/notes.h"
#include "meeting/transcribe.h"
#include "recording/notes.h"
#include "recording/sidecar.h"
#include "recording/titles.h"
#include "recording/transcript.h"
#include "zorvik/common/fs.h"
#include "history/notes.h"
#include "models/command.h"
#include "models/models.h"
#include "zorvik/common/logger.h"
#include "zorvik/platform/audio.h"
#include "zorvik/platform/env.h"

namespace zorvik::engine {
namespace fs = std::filesystem;

std::string describe_focus(const uia::FocusContext& ctx, const std::optional<std::string>& value) {
    config::ElementRecord rec;
    rec.name = ctx.name;
    rec.control_type = ctx.role;
    rec.value = value;
    return config::describe_element(rec);
}

void print_tool_error(std::ostream& err, const Error& e) {
    err << "Error: " << e.message() << "\n";
    if (e.cause() != nullptr) {
        err << "\nCaused by:\n";
        for (const Error* c = e.cause(); c != nullptr; c = c->cause()) err << "    " << c->message() << "\n";
    }
    err.flush();
}

namespace {

int finish(const Status& s) {
    events::plain_output().flush();
    if (s) return 0;
    print_tool_error(std::cerr, s.error());
    return 1;
}

// What the late tools share: the dictionary, its prompt line and the speech model, with their
// lines printed as events first.
struct Prepared {
    std::shared_ptr<events::EventSink> sink;
    events::Emit emit;
    dictionary::Dictionary dictionary;
    std::string prompt;
    std::string model_text;
};

Prepared prepare(const std::vector<std::string>& args) {
    Prepared p;
    p.sink = events::make_event_sink(events::has_ipc_flag(args));
    p.emit = [sink = p.sink](const events::Event& e) { sink->emit(e); };
    const std::optional<std::string> whisper_log = platform::env_raw("ZORVIK_WHISPER_LOG");
    configure_whisper_log(whisper_log ? whisper_log->c_str() : nullptr);
    p.model_text = models::model_path_text(models::model_manifest().front());
    p.dictionary = dictionary::load_dictionary(stderr_logger());
    p.prompt = dictionary::vocabulary_prompt_line(p.dictionary);
    p.emit(events::Log{fmt::format("dictionary: {}", dictionary::dictionary_summary(p.dictionary))});
    models::ModelSelection fallback = models::selected_model_fallback_notice(p.model_text);
    if (fallback.notice) p.emit(events::Log{fmt::format("models: {}", *fallback.notice)});
    p.model_text = fallback.path;
    return p;
}

Result<asr::DecodeState> load_state(const Prepared& p) {
    auto model = asr::load_speech_model(p.model_text, stderr_logger());
    if (!model) return std::unexpected(model.error());
    return asr::create_whisper_state(*model);
}

Status run_handsfree(const std::vector<std::string>& args) {
    Prepared p = prepare(args);
    // The folder is settled before any decoding, so a note that cannot be saved is known at once.
    if (!platform::env_raw("USERPROFILE").value_or("").size() && !platform::env_raw("HOME").value_or("").size())
        return fail("USERPROFILE is not set");
    const fs::path dir = history::notes_dir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(Error(fmt::format("failed to create {}", dir.string()), Error(ec.message())));
    auto state = load_state(p);
    if (!state) return std::unexpected(state.error());
    handsfree::Output o{events::plain_output(), p.emit, stderr_logger()};
    auto note = handsfree::handsfree_note(*state, p.prompt, p.dictionary, args[2], dir, o);
    if (!note) return std::unexpected(note.error());
    handsfree::print_note_summary(events::plain_output(), *note);
    return {};
}

Status run_headless(const std::vector<std::string>& args) {
    Prepared p = prepare(args);
    auto state = load_state(p);
    if (!state) return std::unexpected(state.error());
    std::optional<std::uint64_t> seconds;
    if (args.size() >= 3) seconds = handsfree::parse_seconds(args[2]);
    auto host = platform::system_audio();
    handsfree::Output o{events::plain_output(), p.emit, stderr_logger()};
    return handsfree::handsfree_listen(*state, p.prompt, p.dictionary, *host,
                                       config::effective_input_device(config::config_load(quiet_logger())), seconds, o);
}

Status run_bench(const std::vector<std::string>& args) {
    Prepared p = prepare(args);
    std::uint64_t runs = 5;
    if (args.size() >= 4)
        if (auto n = handsfree::parse_seconds(args[3])) runs = *n;
    if (runs == 0) return fail("the run count must be at least 1");
    auto state = load_state(p);
    if (!state) return std::unexpected(state.error());
    auto reader = handsfree::open_wav_reader(args[2]);
    if (!reader) return std::unexpected(reader.error().context(fmt::format("failed to open {}", args[2])));
    const std::uint32_t rate = reader->header().sample_rate;
    const std::vector<float> samples = audio::resample_to_16k(handsfree::read_mono(*reader), rate);
    const double secs = static_cast<double>(samples.size()) / 16000.0;
    events::plain_output() << fmt::format("bench: {} — {:.1f}s audio, {} runs\n\n", args[2], secs, runs) << std::flush;
    std::vector<std::uint64_t> times;
    std::string transcript;
    for (std::uint64_t run = 1; run <= runs; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        const asr::RecogniserParams params = asr::asr_params(secs, p.prompt);
        if (auto s = state->decode(params, samples); !s) return std::unexpected(s.error());
        const auto ms = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
        times.push_back(ms);
        if (run == 1)
            for (const asr::Segment& seg : state->segments()) transcript += seg.text;
        events::plain_output() << fmt::format("  run {}: {} ms\n", run, ms) << std::flush;
    }
    std::ranges::sort(times);
    const std::uint64_t p50 = times[times.size() / 2];
    const double rtf = secs > 0 ? (static_cast<double>(p50) / 1000.0) / secs : 0.0;
    std::string_view t = transcript;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    events::plain_output() << fmt::format("\np50 {} ms | min {} ms | max {} ms | RTF {:.2f}x\n  -> {}\n", p50,
                                          times.front(), times.back(), rtf, t);
    return {};
}

Status run_cleanup(const std::vector<std::string>& args) {
    // Only the environment decides the client here: the saved endpoint is not used.
    std::optional<cleanup::CleanupClient> client = cleanup::cleanup_client_default(platform::user_secrets());
    if (!client)
        events::plain_output() << "proxy: unset (rules only) — set ZORVIK_CLEANUP_ENDPOINT to test it\n";
    else
        events::plain_output() << "proxy: "
                               << (client->url.empty() && client->local_model ? client->local_model->url : client->url)
                               << "\n";
    const dictionary::Dictionary dict = dictionary::load_dictionary(stderr_logger());
    events::plain_output() << "dictionary: " << dictionary::dictionary_summary(dict) << "\n";
    uia::FocusContext focus;
    if (auto uia = uia::uia_instance()) focus = uia::focus_context(**uia);
    const auto t0 = std::chrono::steady_clock::now();
    const config::EscalationMode mode = config::effective_cleanup_escalation(config::config_load(quiet_logger()));
    events::plain_output() << "escalation: " << config::escalation_mode_name(mode) << "\n" << std::flush;
    const cleanup::CleanupResult r =
        cleanup::clean_transcript(args[2], focus, client ? &*client : nullptr, dict, mode, stderr_logger());
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    const std::string_view route =
        r.route == cleanup::CleanupRoute::LlmFailed ? "llm-failed→rules" : cleanup::route_text(r.route);
    events::plain_output() << fmt::format("route: {} in {} ms\n  raw: {}\n  ->   {}\n", route, ms, args[2], r.text);
    return {};
}

int run_models(const std::vector<std::string>& args) {
    std::shared_ptr<events::EventSink> sink = events::make_event_sink(events::has_ipc_flag(args));
    models::DownloadEvents events;
    events.log = [sink](const std::string& m) { sink->emit(events::Log{m}); };
    events.progress = [sink](const events::ModelProgress& p) { sink->emit(p); };
    return models::run_models_command(std::span(args).subspan(2), events::plain_output(), std::cerr,
                                      models::download_settings_from_env(), events);
}

Status run_capture_transcript(const std::vector<std::string>& args) {
    Prepared p = prepare(args);
    auto recording = recording::check_recording_path(args[2]);
    if (!recording) return std::unexpected(recording.error());
    auto model = asr::load_speech_model(p.model_text, stderr_logger());
    if (!model) return std::unexpected(model.error());
    auto state = asr::create_meeting_whisper_state(*model);
    if (!state) return std::unexpected(state.error());
    recording::Decoding dec{meeting::whisper_decoder(std::make_shared<asr::DecodeState>(std::move(*state))), p.prompt,
                            std::make_shared<const dictionary::Dictionary>(p.dictionary),
                            std::make_shared<std::atomic<bool>>(false), stderr_logger()};
    recording::SidecarOptions options;
    options.model_text = models::model_path_text(models::model_manifest().front());
    const config::Config config = config::config_load(quiet_logger());
    auto r =
        recording::transcribe_recording_file(dec, config, *recording, recording::Progress{args[2], p.emit}, options);
    if (!r) return std::unexpected(r.error());
    const double secs = std::chrono::duration<double>(r->decode_time).count();
    events::plain_output() << fmt::format(
                                  "{:.1f}s audio -> {} turns, {} chapters ({}) in {:.1f}s (RTF {:.2f})\n  {} -> {}\n",
                                  r->audio_secs, r->turns.size(), r->chapters.size(),
                                  recording::titles_source_label(r->titles_backend), secs,
                                  r->audio_secs > 0.0 ? secs / r->audio_secs : 0.0,
                                  display_path(recording::sidecar_path(*recording, "transcript.jsonl")),
                                  display_path(r->markdown))
                           << std::flush;
    if (meeting::has_notes_backend(config))
        recording_notes_step(config, platform::user_secrets(), args[2], *recording, p.emit);
    return {};
}

Status run_capture_notes(const std::vector<std::string>& args) {
    Prepared p = prepare(args);
    auto recording = recording::check_recording_path(args[2]);
    if (!recording) return std::unexpected(recording.error());
    auto notes = recording::recording_notes(*recording, config::config_load(quiet_logger()), platform::user_secrets());
    if (!notes) return std::unexpected(notes.error());
    events::plain_output() << fmt::format("{}\n  {}\n  via {} ({} turns, {} chapters)\n  {}\n", notes->title,
                                          notes->summary, notes->notes_backend, notes->turns, notes->chapters,
                                          display_path(recording::notes_meta_path(*recording)))
                           << std::flush;
    p.emit(events::RecordingNotes{args[2], notes->title, notes->summary, notes->notes_backend});
    return {};
}

}  // namespace

int run_tool(const std::string& tool, const std::vector<std::string>& args) {
    if (tool == "--models") return run_models(args);
    if (tool == "--cleanup") return finish(run_cleanup(args));
    if (tool == "--notes") return run_notes_tool(args);
    if (tool == "--loopback-probe") return run_loopback_probe_tool(args);
    if (tool == "--transcribe") return run_transcribe_tool(args);
    if (tool == "--capture-notes") return finish(run_capture_notes(args));
    if (tool == "--capture-transcript") return finish(run_capture_transcript(args));
    if (tool == "--focus") return run_focus_tool(args, events::plain_output(), std::cerr);
    if (tool == "--selftest-insert" || tool == "--diag-insert" || tool == "--tune-insert")
        return run_insert_tool(tool, events::plain_output(), std::cerr);
    if (tool == "--handsfree") return finish(run_handsfree(args));
    if (tool == "--headless") return finish(run_headless(args));
    if (tool == "--bench") return finish(run_bench(args));
    return 2;  // not a row of the tool tables
}

}  // namespace zorvik::engine
