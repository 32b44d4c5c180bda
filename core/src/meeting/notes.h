#pragma once
// Notes of a transcript from the cleanup service's summarising route, and the meeting's
// notes.md and view.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/config.h"
#include "events/records.h"
#include "meeting/records.h"
#include "zorvik/common/result.h"
#include "zorvik/platform/secret.h"

namespace zorvik::meeting {

enum class NotesKind { MeetingNotes, RecordingNotes };
std::string_view wire_name(NotesKind kind);  // "meeting_notes", "recording_notes"

struct NotesReply {
    std::string text;
    std::string model;
    std::string provider;
};

struct UnknownTask {
    std::string detail;
    NotesKind task = NotesKind::RecordingNotes;
};
// UnknownTask or any other error.
using NotesFailure = std::variant<UnknownTask, Error>;
std::string failure_message(const NotesFailure& f);

inline constexpr std::size_t kNotesCapBytes = 524'288;

// A transcript to be summarised: refused by its size before it is read when it is over the
// summarisation cap, then read as every session file is. The cap's refusal says all there is
// to say and stands alone; any other failure is given `unreadable` as its context.
Result<std::string> read_transcript_for_notes(const std::filesystem::path& md, std::string unreadable);

struct NotesTimeouts {
    std::chrono::milliseconds total{90'000};
    std::chrono::milliseconds connect{3'000};
};

// The endpoint text, or why there is no backend for notes.
Result<std::string> check_notes_backend(const config::Config& config);
bool has_notes_backend(const config::Config& config);
// Trailing slashes and one "/cleanup" off, "/summarize" on.
std::string summarize_address(std::string_view endpoint);

// `secrets` opens a stored cleanup token.
std::expected<NotesReply, NotesFailure> request_notes(const std::string& transcript, const config::Config& config,
                                                      platform::SecretProtector& secrets, NotesKind kind,
                                                      NotesTimeouts timeouts = {});

// notes.md of the folder.
std::filesystem::path notes_md_path(const std::filesystem::path& folder);
std::string notes_md_text(const NotesReply& reply, std::string_view utc_stamp);
// Writes notes.md from transcript.md; returns the notes. Runs for one folder at a time.
Result<std::string> meeting_notes(const std::filesystem::path& folder, const config::Config& config,
                                  platform::SecretProtector& secrets, NotesTimeouts timeouts = {});
// notes.md for display: empty when unreadable, cut to 64 KiB on a character boundary + "…".
std::string read_notes_md(const std::filesystem::path& folder, Refusals* refused = nullptr);

struct MeetingView {
    std::vector<events::TranscriptTurn> turns;
    std::string notes;
    bool truncated = false;
    Refusals refused;  // files there but not read, said in an error event
};
MeetingView load_meeting_view(const std::filesystem::path& folder);

}  // namespace zorvik::meeting
