#include "meeting/finish.h"

#include <fmt/format.h>

#include <thread>

#include "zorvik/common/thread.h"

#include "config/accessors.h"
#include "meeting/sessions.h"
#include "meeting/transcript.h"
#include "zorvik/common/time.h"

namespace zorvik::meeting {

void finish_meeting(std::unique_ptr<MeetingHandle> handle, config::Config settings,
                    std::shared_ptr<platform::SecretProtector> secrets, NotesTimeouts timeouts,
                    std::shared_ptr<void> hold) {
    const double elapsed = handle->elapsed_secs();
    events::Meeting e;
    e.phase = events::MeetingPhase::Finalizing;
    e.elapsed_secs = elapsed;
    e.segments = handle->lines->load();
    e.dir = handle->dir_text();
    handle->emit(e);
    const events::Emit emit = handle->emit;
    auto ctx = std::make_shared<FinishContext>(
        FinishContext{std::move(handle), std::move(settings), std::move(secrets), elapsed, timeouts, std::move(hold)});
    if (auto s = spawn_detached([ctx] { finish_meeting_thread(std::move(*ctx)); }); !s) {
        // Without its finishing thread the meeting is left as engine exit leaves it: closed
        // segments and meta.json, ready for --transcribe.
        emit(events::Error{fmt::format("meeting-auto: {}", s.error().display())});
        abandon_meeting(*ctx->handle);
    }
}

void finish_meeting_thread(FinishContext ctx) {
    MeetingHandle& h = *ctx.handle;
    const events::Emit emit = h.emit;
    const std::string dir = h.dir_text();
    h.stop->store(true);
    for (std::thread& t : h.recorders)
        if (t.joinable()) t.join();
    if (h.transcriber.joinable()) h.transcriber.join();

    Meta& m = h.meta;
    if (auto slot = h.loopback ? h.loopback->take() : std::nullopt) {
        if (auto* failure = std::get_if<std::string>(&*slot)) {
            m.mode = "mic-only";
            m.loopback_error = *failure;
        } else {
            m.streams["sys"] = std::get<StreamMeta>(*slot);
        }
    }
    m.ended_at = stamp_to_iso(utc_file_stamp_now());
    if (auto s = write_meta_json(m, h.folder); !s)
        emit(events::Error{fmt::format("meeting-auto: {}", s.error().display())});

    const std::uint64_t lines = h.lines->load();
    if (auto turns = write_meeting_transcript(h.folder); turns)
        emit(events::Log{fmt::format("meeting: transcript written — {} turns, {} lines", turns->size(), lines)});
    else
        emit(events::Error{fmt::format("meeting-auto: {}", turns.error().display())});

    // The transcript is on disk before the notes are asked for: a failed or stalled notes
    // request can only leave notes.md missing.
    const int backend = config::cleanup_backend(ctx.settings);
    if (backend != 0) {
        auto notes = meeting_notes(h.folder, ctx.settings, *ctx.secrets, ctx.notes_timeouts);
        if (notes) {
            emit(events::MeetingNotes{dir, *notes});
        } else if (backend == 2) {
            emit(events::Error{fmt::format("notes-auto: {} — the transcript is safe.", notes.error().display())});
        } else {
            emit(
                events::Error{fmt::format("notes-auto: {} — the transcript is safe; re-run with `zorvik-core --notes "
                                          "{}` or the Regenerate button",
                                          notes.error().display(), dir)});
        }
    }

    events::Meeting e;
    e.phase = events::MeetingPhase::Stopped;
    e.elapsed_secs = ctx.elapsed_secs;
    e.segments = h.lines->load();
    e.dir = dir;
    emit(e);
    emit(events::Log{fmt::format("meeting: session saved to {}", dir)});
}

}  // namespace zorvik::meeting
