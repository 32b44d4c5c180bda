#pragma once
// The notes store: one Markdown note per file in the notes folder, with an optional front
// matter block. Every note path that comes from outside passes `check_note_path` first.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "events/records.h"  // NoteEntry
#include "zorvik/common/result.h"
#include "zorvik/platform/recycle.h"

namespace zorvik::history {

inline constexpr std::size_t kNoteTextLimit = 200'000;  // characters: saving, reading, export
inline constexpr std::size_t kNoteListLimit = 4000;     // characters of each listed note
inline constexpr std::size_t kNotePathLimit = 1024;     // characters of a note path
inline constexpr std::uint64_t kNoteReadBytes = 1'048'576;

// "notes" in the data folder.
std::filesystem::path notes_dir();

struct FrontMatter {
    bool present = false;
    std::vector<std::pair<std::string, std::string>> pairs;  // in file order
    std::size_t body_start = 0;                              // byte offset of the body
};
FrontMatter parse_front_matter(std::string_view text);

// "2026-03-01T09-15-02Z" and "2026-03-01T09-15-02" both give "2026-03-01T09:15:02Z".
std::string note_time_text(std::string_view text);

// The canonical path of a note inside the notes folder, or why it is refused.
Result<std::filesystem::path> check_note_path(const std::filesystem::path& dir, std::string_view text);
Result<std::filesystem::path> resolve_note_path(const std::filesystem::path& dir, const std::filesystem::path& name);

// Never fails: an unreadable note reads as empty.
events::NoteEntry read_note_file(const std::filesystem::path& path, std::size_t limit);

// Newest names first; `limit` counts names, even those the path check drops. A missing folder
// has no notes; one that cannot be read is an error naming it ("cannot read {} ({})").
Result<std::vector<events::NoteEntry>> list_notes(const std::filesystem::path& dir, std::size_t limit);
Result<std::uint64_t> count_notes(const std::filesystem::path& dir);

Result<events::NoteEntry> load_note(const std::filesystem::path& dir, std::string_view path);
// A new note when `path` is absent; an edit keeps the note's front matter.
Result<events::NoteEntry> save_note(const std::filesystem::path& dir, const std::optional<std::string>& path,
                                    std::string_view text);

// A new note file named by the current UTC stamp (with "-N" when that name is taken),
// written exclusively; `content` gets the stamp. Returns the file's path.
Result<std::filesystem::path> write_new_note(const std::filesystem::path& dir,
                                             const std::function<std::string(std::string_view stamp)>& content);

struct RecycledNote {
    std::string path;  // as shown to the user
    bool recycled = false;
};
Result<RecycledNote> recycle_note(platform::Recycler& recycler, const std::filesystem::path& dir,
                                  std::string_view path);

struct ClearNotesSummary {
    std::vector<std::string> errors;  // the first five, in the order met
    std::uint64_t moved_count = 0;
    std::uint64_t recycled_count = 0;
    std::uint64_t failed_count = 0;
};
// A folder that cannot be read is an error, and nothing is moved.
Result<ClearNotesSummary> clear_notes(platform::Recycler& recycler, const std::filesystem::path& dir);

// Removes the temporary files that saves killed mid-way left beside the notes.
void remove_leftover_note_temps(const std::filesystem::path& dir);

// True when the file name's extension is "md" in any ASCII case.
bool is_note_name(const std::filesystem::path& name);
// Names of the notes directly in the folder (valid UTF-8 only), sorted by their bytes; none
// when the folder is not there.
Result<std::vector<std::string>> note_names(const std::filesystem::path& dir);

}  // namespace zorvik::history
