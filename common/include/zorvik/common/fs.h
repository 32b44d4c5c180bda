#pragma once
// The file facility: every file the programs read, write, append to or create goes through
// here, under one of a few named policies:
//  - private data (`private_file`, `private_write`): what lives under the data folder, the
//    runtime folder and ~/.zorvik. Only this user's own regular files, in folders of this
//    user's own; a link is followed only when what it reaches is this user's own (a settings
//    file kept in a dotfiles folder, a recordings folder moved to a larger disk), and a write
//    replaces the target, leaving the link in place.
//  - named by the user (`named_file`, `named_write`): a path the user gave (an environment
//    variable, a setting, a file the user opens). Read whoever owns it, when it is a regular
//    file within the bound; written only when it is the user's own.
//  - append logs and exports (`open_private_log`, `create_exclusive_file`): never through a
//    link, never waiting on a FIFO, created 0600 in a folder of this user's.
// Every read has a size bound, checked on the open descriptor before reading. Files are
// rewritten beside and renamed in, with the file and its folder flushed to disk. A folder of
// another user is refused, never chmod-ed.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "zorvik/common/result.h"

namespace zorvik {

// A C stream that is closed when it goes out of scope.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct ReadOptions {
    std::uintmax_t max_bytes = UINTMAX_MAX;  // a larger file is refused unread
    bool own_only = false;                   // refuse a file, or a folder holding it, of another user
    bool follow_links = true;                // false: a link in the file's place is refused
};

// Private data: this user's own regular file in this user's own folder, links followed only
// to this user's own, at most `max_bytes`.
constexpr ReadOptions private_file(std::uintmax_t max_bytes) { return {.max_bytes = max_bytes, .own_only = true}; }

// Named by the user: any user's regular file, at most `max_bytes`.
constexpr ReadOptions named_file(std::uintmax_t max_bytes) { return {.max_bytes = max_bytes}; }

// The whole file. It is opened without waiting (a FIFO or device never blocks the caller) and
// read only when it, or the file a link names, is a regular file. Errors are the reason alone
// ("not a regular file", "No such file or directory"); callers name the file.
Result<std::string> read_file(const std::filesystem::path& path, ReadOptions opts = {});

// A stream on the file with the checks of `read_file` (`own_only` always for writing modes);
// `mode` is one of "rb", "r+b", "ab", "a+b" (the last two create a missing file, 0600).
Result<File> open_regular_file(const std::filesystem::path& path, const char* mode, ReadOptions opts = {});

// The file as a standard input stream, with the checks of `read_file`: for readers that stream a
// large file (a store, an upload, a package) rather than hold it whole. `max_bytes` is checked
// when it is opened.
Result<std::unique_ptr<std::istream>> open_input_stream(const std::filesystem::path& path, ReadOptions opts = {});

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

// Private data: created or replaced 0600.
constexpr WriteOptions private_write() { return {.owner_only = true}; }

// Named by the user: the file keeps its permissions (a shared file stays shared). It is still
// written only when it, and the folder it is in, are the user's own.
constexpr WriteOptions named_write() { return {.owner_only = false}; }

// Writes to an unpredictable "<name>.tmp-…" sibling created exclusively (never through a link),
// flushes it to disk, renames it over `path` and flushes the folder: a failure (a full disk)
// leaves the old file whole and no sibling behind. A `path` that is a symbolic link is saved at
// the file the link names, and stays a link. What `check_replaceable_file` refuses, and a
// folder of another user, are left untouched.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, WriteOptions opts = {});

// A new file for writing (an export, a download, a new note), created exclusively (0600) in a
// folder of this user's: nothing that is already there, a link included, is opened or written
// through. The error is the reason alone.
Result<File> create_exclusive_file(const std::filesystem::path& path);

// Writes `bytes` to the stream, flushes it to disk and closes it; on any failure the file is
// removed, so nothing half-written is left at `path`.
Status finish_new_file(File file, const std::filesystem::path& path, std::string_view bytes);

// Removes the temporary siblings of `target` that a killed run left behind.
void remove_leftover_temps(const std::filesystem::path& target);

// Removes, in `dir`, the temporary siblings a killed run left of every file whose name
// `is_target` accepts (files whose names change from run to run: notes, exports). Only regular
// files go; a link under such a name is left alone.
void remove_leftover_temps_in(const std::filesystem::path& dir, const std::function<bool(std::string_view)>& is_target);

// A new file (an export) that appears under its name only once it is whole: it is written to an
// unpredictable "<name>.tmp-…" sibling created exclusively (0600) in a folder of this user's,
// and `publish` gives it its name, never over anything already there. A run that fails removes
// the sibling; a killed one leaves it for `remove_leftover_temps_in`.
class PendingFile {
public:
    // Refused ("something is already there", "it is a link") when the name is taken already.
    // The error is the reason alone.
    static Result<PendingFile> create(const std::filesystem::path& path);

    PendingFile(PendingFile&& o) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();  // removes the sibling unless it was published

    std::FILE* get() const { return file_.get(); }

    // Flushes the file to disk and gives it its name; "something is already there" when the name
    // was taken meanwhile. On any failure the sibling is removed. The reason alone.
    Status publish();

private:
    PendingFile(File file, std::filesystem::path target, std::filesystem::path temp)
        : file_(std::move(file)), target_(std::move(target)), temp_(std::move(temp)) {}
    void discard();

    File file_;
    std::filesystem::path target_;
    std::filesystem::path temp_;  // empty once published or removed
};

// Empties this user's regular file where it is: the same file, with every other name it has and
// its permissions, under the checks of `open_regular_file` for writing (a link is followed only to
// this user's own file). Nothing is made where nothing is. The reason alone.
Status empty_file(const std::filesystem::path& path);

// Creates the folder (and its parents, 0700 when new). An existing folder must be this user's
// own (a link to a folder of this user's own is kept and followed); the others' access to it is
// taken away, the owner's own bits are left as they are. A folder of another user, or a link
// to one, is refused and never chmod-ed.
Status make_private_dir(const std::filesystem::path& dir);

// A folder the user named (a models folder, say): created with its missing parents (the user's
// usual permissions), each only inside a folder of this user's own or the system's, never inside
// another user's ("/srv/shared belongs to another user"). What already stands is left as it is;
// the files written in it are judged as they are written (`check_own_folder_for` judges first).
Status make_named_dir(const std::filesystem::path& dir);

// The folder a new file at `path` would be made in (links on the way followed, one at `path`
// itself not) belongs to this user: "its folder belongs to another user" otherwise, or why the
// folder cannot be reached.
Status check_own_folder_for(const std::filesystem::path& path);

// The folder (a link to one followed) exists and belongs to this user; the reason otherwise.
Status check_own_dir(const std::filesystem::path& dir);

// An advisory lock held while the value lives (released when the process ends, however it ends).
class FileLock {
public:
    FileLock() = default;
    explicit FileLock(int fd) : fd_(fd) {}
    FileLock(FileLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    FileLock& operator=(FileLock&& o) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    int fd_ = -1;
};

// Takes the exclusive lock on `path` (a private file, created when missing), trying again for up
// to `wait_ms`. The error is `kLockHeld` when another process holds it, else the reason alone.
inline constexpr std::string_view kLockHeld = "another process holds it";
Result<FileLock> lock_file(const std::filesystem::path& path, int wait_ms);

// A log file opened for appending (emptied first with `fresh`), since logs hold what the user
// said: in a folder made the owner's alone, never through a link, only a regular file of this
// user, readable by the owner alone (0600); opening never waits on a FIFO. The reason alone.
Result<File> open_private_log(const std::filesystem::path& path, bool fresh);

// A private file opened for writing from its start (created 0600, or emptied): a download's
// partial file, a recording's segment, a child's output log; the stream may seek. Never through
// a link, never waiting on a FIFO, only this user's regular file in a folder of this user's.
// The reason alone.
Result<File> open_private_output(const std::filesystem::path& path);

// The folder itself (not a link) belongs to this user and is theirs alone; the reason otherwise.
Status check_private_dir(const std::filesystem::path& dir);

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
