#pragma once
// File helpers: whole-file reads and the ".tmp" sibling + rename rewrite.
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

Result<std::string> read_file(const std::filesystem::path& path);

struct WriteOptions {
    bool owner_only = true;  // readable by the owner only (0600); false keeps an existing file's permissions
};

// Writes to an unpredictable "<name>.tmp-…" sibling created exclusively (never through a link),
// flushes it, then renames it over `path`. A `path` that is a symbolic link is saved at the
// file the link names, and stays a link.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, WriteOptions opts = {});

// Truncates the file and writes `bytes` into it where it stands, for files that are rewritten in
// place rather than replaced. The error is the system's reason alone; callers name the file.
Status write_file_in_place(const std::filesystem::path& path, std::string_view bytes);

// Removes the temporary siblings of `target` that a killed run left behind.
void remove_leftover_temps(const std::filesystem::path& target);

// Creates the folder (and its parents) and makes it the owner's alone (0700).
Status make_private_dir(const std::filesystem::path& dir);

// Gives the file a second name, `kept`, holding its bytes as they are now (a hard link, else
// a copy), readable by the owner only.
Status keep_aside(const std::filesystem::path& path, const std::filesystem::path& kept);

// True when `path` begins, component by component, with `base` (both already canonical).
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& base);

// The path as shown to users in messages.
std::string display_path(const std::filesystem::path& path);

}  // namespace zorvik
