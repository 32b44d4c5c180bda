#pragma once
// A recording's title and summary: asked of the local model or the cleanup service, or
// typed by the user, and kept in the notes sidecar and the transcript's heading.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/config.h"
#include "meeting/notes.h"
#include "recording/sidecar.h"
#include "recording/titles.h"
#include "zorvik/common/result.h"
#include "zorvik/platform/secret.h"

namespace zorvik::recording {

inline constexpr std::string_view kNoSpeechReason =
    "There is no speech in this recording, so there is nothing to summarise.";
extern const std::string_view kNotesSystemPrompt;

struct NotesTimeouts {
    std::chrono::milliseconds chat = kChatTimeout;
    meeting::NotesTimeouts service;
};

// The recording path has been checked by the caller.
Result<Notes> recording_notes(const std::filesystem::path& recording, const config::Config& config,
                              platform::SecretProtector& secrets, const NotesTimeouts& timeouts = {});
Result<Notes> rename_recording(const std::filesystem::path& recording, std::string_view typed_title);

std::string clean_title(std::string_view text);
std::string clean_summary(std::string_view text);
std::optional<std::pair<std::string, std::string>> parse_title_and_summary(std::string_view reply);
// The first chapter's title in a transcript file.
std::optional<std::string> title_from_transcript(std::string_view text);
// The transcript file with this heading and summary paragraph; running it twice changes nothing more.
std::string apply_title_and_summary(std::string_view text, std::string_view title, std::string_view summary);

}  // namespace zorvik::recording
