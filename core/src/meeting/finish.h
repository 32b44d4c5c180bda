#pragma once
// The end of a meeting: the tracks and the transcriber finish, meta.json is completed,
// transcript.md and the notes are written, and the meeting reports itself stopped.
#include <memory>

#include "config/config.h"
#include "meeting/notes.h"
#include "meeting/recorder.h"

namespace zorvik::meeting {

struct FinishContext {
    std::unique_ptr<MeetingHandle> handle;
    config::Config settings;
    std::shared_ptr<platform::SecretProtector> secrets;
    double elapsed_secs = 0.0;
    NotesTimeouts notes_timeouts;
    std::shared_ptr<void> hold;  // dropped when the finish has ended
};

// Emits `meeting` "finalizing" and finishes on a thread of its own, which holds `hold` until
// the meeting has reported itself stopped.
void finish_meeting(std::unique_ptr<MeetingHandle> handle, config::Config settings,
                    std::shared_ptr<platform::SecretProtector> secrets, NotesTimeouts timeouts = {},
                    std::shared_ptr<void> hold = {});
void finish_meeting_thread(FinishContext ctx);

}  // namespace zorvik::meeting
