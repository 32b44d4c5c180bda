#include "engine/meeting_commands.h"

#include <fmt/format.h>

#include <iostream>

#include "audio/cues.h"
#include "engine/jobs.h"
#include "engine/ordered_work.h"
#include "meeting/finish.h"
#include "meeting/notes.h"
#include "meeting/sessions.h"
#include "models/models.h"
#include "zorvik/common/thread.h"

namespace zorvik::engine {

namespace {

constexpr std::string_view kNoModel = "no speech model yet — open Zorvik and download it before dictating";

std::function<Result<meeting::Decoder>()> decoder_factory(const std::shared_ptr<Recognizer>& recognizer) {
    return [recognizer]() -> Result<meeting::Decoder> { return meeting_decoder(recognizer); };
}

}  // namespace

Result<meeting::Decoder> meeting_decoder(const std::shared_ptr<Recognizer>& recognizer) {
    auto* whisper = dynamic_cast<const WhisperRecognizer*>(recognizer.get());
    if (whisper == nullptr) return fail("failed to create meeting whisper state");
    auto state = asr::create_meeting_whisper_state(whisper->model());
    if (!state) return std::unexpected(state.error());
    return meeting::whisper_decoder(std::make_shared<asr::DecodeState>(std::move(*state)));
}

void on_start_meeting(EngineState& st, const cmd::StartMeeting& c) {
    if (st.meeting) {
        st.error("meeting: already recording — stop it before starting another");
        return;
    }
    if (!st.recognizer) {
        st.error(std::string(kNoModel));
        return;
    }
    meeting::MeetingDeps deps;
    deps.audio = st.facilities.audio;
    deps.audio_state = st.microphone.status;
    deps.make_decoder = decoder_factory(st.recognizer);
    deps.prompt = st.prompt_line;
    deps.dictionary = st.dictionary;
    deps.dictation_busy = st.busy;
    deps.input_device = config::effective_input_device(st.config);
    deps.ipc = st.ipc;
    deps.model_text = st.model_text;
    deps.emit = st.emit;
    deps.diag = st.logger;
    auto handle = meeting::start_meeting(std::move(deps), c.mic_only);
    if (!handle) {
        st.error(fmt::format("meeting: could not start ({})", handle.error().display()));
        return;
    }
    if (st.facilities.cues) audio::play_cue(audio::SoundCue::Start, *st.microphone.status, *st.facilities.cues);
    st.log(fmt::format("meeting: recording{} — {}+M (or the UI) stops it", c.mic_only ? " (mic only)" : "",
                       st.dictation_binding.display));
    st.meeting = std::move(*handle);
}

void on_stop_meeting(EngineState& st) {
    if (!st.meeting) {
        st.log("meeting: nothing is recording");
        return;
    }
    std::unique_ptr<meeting::MeetingHandle> handle = std::move(st.meeting);
    if (st.facilities.cues) audio::play_cue(audio::SoundCue::Stop, *st.microphone.status, *st.facilities.cues);
    meeting::finish_meeting(std::move(handle), st.config, st.facilities.secrets, {}, begin_job(st));
}

// Listing, loading and the check of a named folder read the disk: off the loop, which keeps
// answering meanwhile, on the meetings' queue, so they answer (refusals included) in the order
// they were asked.
void on_list_meetings(EngineState& st, const cmd::ListMeetings& c) {
    run_in_order(st, Data::Meetings, false, [emit = st.emit, limit = meeting::listing_limit(c.limit)]() -> LoopStep {
        meeting::Refusals refused;
        auto sessions = meeting::list_sessions(limit, meeting::sessions_dir(), &refused);
        for (const std::string& r : refused) emit(events::Error{fmt::format("meeting: cannot read {}", r)});
        emit(events::Meetings{std::move(sessions)});
        return {};
    });
}

void on_get_meeting(EngineState& st, const cmd::GetMeeting& c) {
    run_in_order(st, Data::Meetings, false, [emit = st.emit, dir = c.dir]() -> LoopStep {
        auto folder = meeting::validate_session_dir(dir);
        if (!folder) {
            emit(events::Error{fmt::format("meeting: {}", folder.error().display())});
            return {};
        }
        meeting::MeetingView view = meeting::load_meeting_view(*folder);
        for (const std::string& r : view.refused) emit(events::Error{fmt::format("meeting: cannot read {}", r)});
        emit(events::MeetingTranscript{dir, std::move(view.turns), std::move(view.notes), view.truncated});
        return {};
    });
}

// The folder is judged in its turn; the notes request, which waits on the service, then runs on a
// thread of its own so the meetings page is not held up meanwhile.
void on_regenerate_notes(EngineState& st, const cmd::RegenerateNotes& c) {
    run_in_order(st, Data::Meetings, false,
                 [settings = st.config, secrets = st.facilities.secrets, dir = c.dir, emit = st.emit,
                  job = begin_job(st)]() -> LoopStep {
                     auto folder = meeting::validate_session_dir(dir);
                     if (!folder) {
                         emit(events::Error{fmt::format("notes: {}", folder.error().display())});
                         return {};
                     }
                     auto started = spawn_detached([settings, secrets, folder = *folder, dir, emit, job] {
                         auto notes = meeting::meeting_notes(folder, settings, *secrets);
                         if (notes)
                             emit(events::MeetingNotes{dir, *notes});
                         else
                             emit(events::Error{
                                 fmt::format("notes: {} — the transcript is unchanged", notes.error().display())});
                     });
                     if (!started) emit(events::Error{fmt::format("notes: {}", started.error().display())});
                     return {};
                 });
}

void abandon_running_meeting(EngineState& st) {
    if (!st.meeting) return;
    meeting::abandon_meeting(*st.meeting);
    st.meeting.reset();
}

}  // namespace zorvik::engine
