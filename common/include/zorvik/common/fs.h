#pragma once
// File helpers: whole-file reads and the ".tmp" sibling + rename rewrite.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "zorvik/common/result.h"

namespace zorvik {

// A C stream that is closed when it goes out of scope.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct ReadOptions {
    std::uintmax_t max_bytes = UINTMAX_MAX;  // a larger file is refused unread
    bool own_only = false;                   // refuse a file that belongs to another user
    bool follow_links = true;                // false: a link in the file's place is refused
};

// The whole file. It is opened without waiting (a FIFO or device never blocks the caller) and
// read only when it, or the file a link names, is a regular file. Errors are the reason alone
// ("not a regular file", "No such file or directory"); callers name the file.
Result<std::string> read_file(const std::filesystem::path& path, ReadOptions opts = {});

// A stream on the file with the checks of `read_file` (`own_only` always for writing modes);
// `mode` is one of "rb", "r+b", "ab", "a+b" (the last two create a missing file, 0600).
Result<File> open_regular_file(const std::filesystem::path& path, const char* mode, ReadOptions opts = {});

// What `read_file` checks, for readers that open the file themselves.
Status check_readable_file(const std::filesystem::path& path, ReadOptions opts = {});

// For a file about to be replaced: nothing there, or (itself or the file a link names) a
// regular file of this user. A link to nothing, a folder, a FIFO, a device or someone else's
// file is refused with the reason alone.
Status check_replaceable_file(const std::filesystem::path& path);

struct WriteOptions {
    bool owner_only = true;    // readable by the owner only (0600); false keeps an existing file's permissions
    bool follow_links = true;  // false: a link in the file's place is refused ("it is a link")
};

// Writes to an unpredictable "<name>.tmp-…" sibling created exclusively (never through a link),
// flushes it, then renames it over `path`. A `path` that is a symbolic link is saved at the
// file the link names, and stays a link. What `check_replaceable_file` refuses is left untouched.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, WriteOptions opts = {});

// Truncates the file and writes `bytes` into it where it stands, for files that are rewritten in
// place rather than replaced. Never through a link, and only into a regular file of this user
// (created when missing). The error is the reason alone; callers name the file.
Status write_file_in_place(const std::filesystem::path& path, std::string_view bytes);

// A new file for writing, created exclusively (0600): nothing that is already there, a link
// included, is opened or written through. The error is the reason alone.
Result<File> create_exclusive_file(const std::filesystem::path& path);

// Removes the temporary siblings of `target` that a killed run left behind.
void remove_leftover_temps(const std::filesystem::path& target);

// Creates the folder (and its parents) and makes it the owner's alone (0700 when new); the
// owner's own bits of an existing folder are left as they are.
Status make_private_dir(const std::filesystem::path& dir);

// A log file opened for appending (emptied first with `fresh`), since logs hold what the user
// said: in a folder made the owner's alone, never through a link, only a regular file of this
// user, readable by the owner alone (0600); opening never waits on a FIFO. The reason alone.
Result<File> open_private_log(const std::filesystem::path& path, bool fresh);

// The folder itself (not a link) belongs to this user and is theirs alone; the reason otherwise.
Status check_private_dir(const std::filesystem::path& dir);

// Gives the file a second name, `kept`, holding its bytes as they are now (a hard link, else
// a copy), readable by the owner only.
Status keep_aside(const std::filesystem::path& path, const std::filesystem::path& kept);

// True when `path` begins, component by component, with `base` (both already canonical).
// A regular file (or a link to one) is there; any error reading it is a no.
bool is_file(const std::filesystem::path& path);

bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& base);

// A path text with a NUL in it is refused ("the path holds a NUL character"): the system would
// end it at the NUL and act on another file.
Status refuse_nul_in_path(std::string_view text);

// The path as shown to users in messages.
std::string display_path(const std::filesystem::path& path);

}  // namespace zorvik
