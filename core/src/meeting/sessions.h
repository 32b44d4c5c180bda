#pragma once
// The sessions folder, meeting folder names, the check of a folder named from outside and
// the listing behind `list_meetings`.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "events/records.h"
#include "meeting/records.h"
#include "zorvik/common/result.h"

namespace zorvik::meeting {

// ".zorvik/sessions" in the profile folder; neither made canonical nor created.
std::filesystem::path sessions_dir();

// "2026-03-02T14-05-09" (also with a suffix or a trailing Z) -> "2026-03-02T14:05:09Z";
// anything else comes back trimmed, without trailing Zs.
std::string stamp_to_iso(std::string_view text);

// The canonical meeting folder, or the refusal text.
Result<std::filesystem::path> validate_session_dir(std::string_view text,
                                                   const std::filesystem::path& sessions = sessions_dir());

std::vector<events::SessionEntry> list_sessions(std::size_t limit,
                                                const std::filesystem::path& sessions = sessions_dir(),
                                                Refusals* refused = nullptr);
events::SessionEntry session_entry_for(const std::filesystem::path& folder, Refusals* refused = nullptr);

// The count `list_meetings` asks for: 50 when absent, clamped to 1..200.
std::size_t listing_limit(std::optional<std::uint32_t> limit);

struct NewFolder {
    std::filesystem::path path;
    std::string id;  // the folder's name
};
// Creates a fresh meeting folder named `stamp`; one that already exists is never reused:
// the name then gets "-2", "-3", … so two meetings started in the same second stay apart.
Result<NewFolder> create_meeting_folder(const std::string& stamp,
                                        const std::filesystem::path& sessions = sessions_dir());

}  // namespace zorvik::meeting
