#pragma once
// Moving a user's file to the Recycle Bin: never a permanent delete.
#include <filesystem>
#include <string>

#include "zorvik/common/result.h"
#include "zorvik/platform/recycle.h"

namespace zorvik::recycle {

// A path as shown to the user: without the verbatim prefix before a drive letter.
std::string path_display_text(const std::filesystem::path& path);

// Moves the file on a short-lived worker thread and waits for it. True when a Recycle Bin
// entry was created; the refusal or failure text otherwise, with the file left in place.
Result<bool> recycle_path(platform::Recycler& recycler, const std::filesystem::path& path);

}  // namespace zorvik::recycle
