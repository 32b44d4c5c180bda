#pragma once
// Files kept beside a screen recording, named after it, and the notes sidecar among them:
// a small JSON record that is read before every write and never overwritten when it cannot
// be understood.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zorvik/common/result.h"

namespace zorvik::recording {

// The recording's stem, a dot and `name`, in the recording's folder.
std::filesystem::path sidecar_path(const std::filesystem::path& file, std::string_view name);
std::filesystem::path notes_meta_path(const std::filesystem::path& recording);

struct Notes {
    std::uint32_t v = 0;
    std::string title;
    std::string summary;
    std::string summary_reason;
    double audio_secs = 0.0;
    std::uint64_t turns = 0;
    std::uint64_t chapters = 0;
    std::string titles_backend;
    std::string notes_backend;
    std::string generated_at;
    bool renamed = false;
};

// The file's text: every member, one per line, and a final line break.
std::string notes_json_text(const Notes& notes);
// Any JSON object; absent members keep the empty record's values.
Result<Notes> parse_notes(std::string_view text);

// The largest notes sidecar that is read (a title and a short summary).
inline constexpr std::uintmax_t kMaxNotesMetaBytes = std::uintmax_t{1} << 20;

// A sidecar's text, read only when it is the user's own regular file in the recording's folder
// (never through a link), of at most `max_bytes`, UTF-8. Nothing when there is none; the
// error is the reason alone.
Result<std::optional<std::string>> read_sidecar(const std::filesystem::path& path, std::uintmax_t max_bytes);

// The empty record when there is no sidecar; a refusal when one is there but unreadable.
Result<Notes> read_notes_meta(const std::filesystem::path& recording);
// Through "<sidecar>.tmp", moved over the sidecar.
// Nothing, or a regular file of this user, in a sidecar's place; a link, a FIFO or a folder
// there is refused ("… is a link — refusing rather than writing through it").
Status check_sidecar_place(const std::filesystem::path& path);

Status write_notes_meta(const std::filesystem::path& recording, const Notes& notes);

}  // namespace zorvik::recording
