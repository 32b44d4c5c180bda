#include "engine/recording_commands.h"

#include <fmt/format.h>

#include <optional>

#include "engine/jobs.h"
#include "engine/meeting_commands.h"
#include "meeting/notes.h"
#include "models/models.h"
#include "recording/notes.h"
#include "recording/transcript.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/thread.h"

namespace zorvik::engine {
namespace fs = std::filesystem;

namespace {

// A job's failure is that job's error, never the engine's end. The body returns the job's last
// event, which is written only once the body and what it holds (the recording's claim) are
// gone: a command sent on that event finds the recording free. The engine's stop waits for the
// ticket, which goes only after that event.
template <typename F>
auto guarded(const events::Emit& emit, JobTicket ticket, F body) {
    return [emit, ticket = std::move(ticket), body = std::move(body)]() mutable {
        std::optional<F> job(std::move(body));
        std::optional<events::Event> last;
        try {
            last = (*job)();
        } catch (const std::exception& e) {
            last = events::Error{fmt::format("recording: the job stopped ({})", e.what())};
        } catch (...) { last = events::Error{"recording: the job stopped (an unknown failure)"}; }
        job.reset();
        if (last) emit(*last);
    };
}

constexpr std::string_view kNoModel = "no speech model yet — open Zorvik and download it before dictating";

}  // namespace

void on_capture_transcript(EngineState& st, const cmd::CaptureTranscript& c) {
    auto path = recording::check_recording_path(c.path);
    if (!path) {
        st.error(fmt::format("recording: {}", path.error().display()));
        return;
    }
    auto decoder = st.recognizer ? meeting_decoder(st.recognizer) : Result<meeting::Decoder>(fail(""));
    if (!decoder) {
        st.error(std::string(kNoModel));
        return;
    }
    std::shared_ptr<recording::JobClaim> claim = recording::claim_recording_job(st.recordings_in_progress, *path);
    if (!claim) {
        st.error(fmt::format("recording: {} is already being transcribed — that job is still running", c.path));
        return;
    }
    recording::Decoding dec{std::move(*decoder), st.prompt_line, st.dictionary, st.busy, st.logger};
    auto started = spawn_detached(guarded(
        st.emit, begin_job(st),
        [claim, dec = std::move(dec), config = st.config, secrets = st.facilities.secrets, video = c.path,
         recording = *path, emit = st.emit] {
            recording::SidecarOptions options;
            options.model_text = models::model_path_text(models::model_manifest().front());
            auto r =
                recording::transcribe_recording_file(dec, config, recording, recording::Progress{video, emit}, options);
            if (!r) return events::Event{events::Error{fmt::format("recording: {}", r.error().display())}};
            events::Event done{events::CaptureTranscript{video, display_path(r->markdown), r->turns.size(), r->chapters,
                                                         r->audio_secs}};
            if (!meeting::has_notes_backend(config) || !secrets) return done;
            emit(done);
            return recording_notes_outcome(config, *secrets, video, recording, emit);
        }));
    if (!started) st.error(fmt::format("recording: {}", started.error().display()));
}

void on_recording_notes(EngineState& st, const cmd::RecordingNotes& c) {
    auto path = recording::check_recording_path(c.path);
    if (!path) {
        st.error(fmt::format("recording: {}", path.error().display()));
        return;
    }
    std::shared_ptr<recording::JobClaim> claim = recording::claim_recording_job(st.recordings_in_progress, *path);
    if (!claim) {
        st.error(fmt::format("recording: {} is already being worked on — that job is still running", c.path));
        return;
    }
    if (!st.facilities.secrets) {
        st.error("recording: the secret store is not open — the transcript is unaffected");
        return;
    }
    auto started = spawn_detached(
        guarded(st.emit, begin_job(st),
                [claim, config = st.config, secrets = st.facilities.secrets, video = c.path, recording = *path,
                 emit = st.emit] { return recording_notes_outcome(config, *secrets, video, recording, emit); }));
    if (!started) st.error(fmt::format("recording: {}", started.error().display()));
}

void on_rename_recording(EngineState& st, const cmd::RenameRecording& c) {
    auto path = recording::check_recording_path(c.path);
    if (!path) {
        st.error(fmt::format("recording: {}", path.error().display()));
        return;
    }
    auto claim = recording::claim_recording_job(st.recordings_in_progress, *path);
    if (!claim) {
        st.error(
            fmt::format("recording: {} is already being worked on — rename it once that job has finished", c.path));
        return;
    }
    auto notes = recording::rename_recording(*path, c.title);
    if (!notes) {
        st.error(fmt::format("recording: {}", notes.error().display()));
        return;
    }
    st.emit(events::RecordingNotes{c.path, notes->title, notes->summary, notes->notes_backend});
}

events::Event recording_notes_outcome(const config::Config& config, platform::SecretProtector& secrets,
                                      const std::string& video, const fs::path& recording, const events::Emit& emit) {
    emit(events::CaptureProgress{video, events::CapturePhase::Summarising, 0, 0});
    auto notes = recording::recording_notes(recording, config, secrets);
    if (!notes)
        return events::Error{fmt::format("recording: {} — the transcript is unaffected", notes.error().display())};
    return events::RecordingNotes{video, notes->title, notes->summary, notes->notes_backend};
}

void recording_notes_step(const config::Config& config, platform::SecretProtector& secrets, const std::string& video,
                          const fs::path& recording, const events::Emit& emit) {
    emit(recording_notes_outcome(config, secrets, video, recording, emit));
}

}  // namespace zorvik::engine
