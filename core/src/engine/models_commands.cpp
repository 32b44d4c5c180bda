#include "engine/models_commands.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "engine/settings_commands.h"
#include "models/models.h"
#include "zorvik/common/fs.h"

namespace zorvik::engine {

namespace {

// The model at `path` with its decode state, or nothing after saying why.
std::shared_ptr<Recognizer> load_recognizer(const EngineState& st, const std::string& path) {
    auto model = asr::load_speech_model(path, st.logger);
    if (!model) {
        st.error(fmt::format("models: {}", model.error().display()));
        return nullptr;
    }
    auto state = asr::create_whisper_state(*model);
    if (!state) {
        st.error(fmt::format("asr: no decode state ({})", state.error().display()));
        return nullptr;
    }
    return std::make_shared<WhisperRecognizer>(std::move(*model), std::move(*state));
}

}  // namespace

void emit_models(const EngineState& st) { st.emit(models_view(st)); }

events::Models models_view(const EngineState& st) {
    events::Models e;
    static_cast<events::ModelsStatus&>(e) =
        models::models_status(st.model_text, st.pending_model, st.downloads.manifest);
    return e;
}

void handle_download_models(EngineState& st) {
    models::DownloadEvents events;
    events.log = [&st](const std::string& m) { st.log(m); };
    events.progress = [&st](const models::ModelProgress& p) { st.emit(p); };
    const models::DownloadReport report = models::models_download_command(st.pending_model, st.downloads, events);
    for (const std::string& failure : report.failed) st.error(fmt::format("models: {}", failure));
    if (!report.fetched.empty()) st.log(fmt::format("models: fetched {}", fmt::join(report.fetched, ", ")));
    load_models_on_disk(st);
    st.emit(models_view(st));
    emit_config(st);
}

void load_models_on_disk(EngineState& st) {
    const models::Manifest manifest = st.downloads.manifest;
    // A pending choice now on disk replaces the model in use; a failure keeps the old one.
    if (const auto choice = models::dictation_choice(st.pending_model)) {
        const models::ModelSpec* spec = models::spec_by_id(choice->spec, manifest);
        const std::string path = spec ? models::resolve_model_path(*spec, manifest).string() : std::string();
        if (spec && models::is_model_complete(path, manifest)) {
            if (auto loaded = load_recognizer(st, path)) {
                st.recognizer = std::move(loaded);
                st.model_text = display_path(path);
                st.log(fmt::format("models: {} downloaded — dictating with it now", choice->label));
                st.pending_model.clear();
            }
        }
    }
    if (!st.recognizer && models::is_model_complete(st.model_text, manifest)) {
        if (auto loaded = load_recognizer(st, st.model_text)) {
            st.recognizer = std::move(loaded);
            st.log("models: speech model loaded — dictation is available");
        }
    }
}

namespace {

// Why the path holds no model file although something is there (a FIFO, a device, a folder) or
// it cannot be looked at; nothing when it is simply missing, or a regular file.
std::optional<std::string> not_a_model_file(const std::string& path) {
    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    if (ec) return ec == std::errc::no_such_file_or_directory ? std::nullopt : std::optional(ec.message());
    if (std::filesystem::is_directory(st)) return std::make_error_code(std::errc::is_a_directory).message();
    if (!std::filesystem::exists(st) || std::filesystem::is_regular_file(st)) return std::nullopt;
    return "not a regular file";
}

}  // namespace

void report_no_speech_model(const EngineState& st) {
    if (const auto wrong = models::model_size_mismatch(st.model_text, st.downloads.manifest))
        st.error(
            fmt::format("models: {} is there but is not the published speech model ({} bytes, expected {}) — "
                        "dictation is unavailable until it is downloaded again",
                        st.model_text, wrong->size, wrong->expected));
    else if (const auto why = not_a_model_file(st.model_text))
        st.error(fmt::format("models: no speech model at {} ({}) — dictation is unavailable until it is downloaded",
                             st.model_text, *why));
    else
        st.log(fmt::format("models: no speech model at {} — dictation is unavailable until it is downloaded",
                           st.model_text));
}

void recheck_models(EngineState& st) {
    load_models_on_disk(st);
    if (!st.recognizer) report_no_speech_model(st);
    st.emit(models_view(st));
}

}  // namespace zorvik::engine
