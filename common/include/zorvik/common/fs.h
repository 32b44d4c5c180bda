#pragma once
// File helpers: whole-file reads and the ".tmp" sibling + rename rewrite.
#include <filesystem>
#include <string>
#include <string_view>

#include "zorvik/common/result.h"

namespace zorvik {

Result<std::string> read_file(const std::filesystem::path& path);

struct WriteOptions {
    bool owner_only = false;  // create readable by the owner only (0600)
};

// Writes to "<path>.tmp", flushes it to disk, then renames it over `path`.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, WriteOptions opts = {});

// The path as shown to users in messages.
std::string display_path(const std::filesystem::path& path);

}  // namespace zorvik
