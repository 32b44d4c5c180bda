#pragma once
// Moving a file to the user's trash ("Recycle Bin"); never a permanent delete.
//
// Contract:
// - `recycle` moves the file into the trash of the volume it lives on and leaves what a
//   desktop needs to restore it (on Linux a ".trashinfo" record naming the original path and
//   the deletion time). The entry's name never replaces another trashed file.
// - When the file could only be deleted for good (no trash can be used on its volume), it is
//   refused and the file stays where it is. A move is never a copy followed by a delete.
// - Blocks until the move is done; safe to call from any thread, one file per call.
#include <filesystem>
#include <memory>

#include "zorvik/common/result.h"

namespace zorvik::platform {

// The refusal text when a move to the trash would be a permanent delete; `{}` is the path.
inline constexpr std::string_view kPermanentDeleteRefusal =
    "{} cannot be moved to the Recycle Bin from where it is (a network location, or a drive whose Recycle Bin "
    "is switched off), so it has been left alone \u2014 deleting it would have been permanent";

class Recycler {
public:
    virtual ~Recycler() = default;
    // True when a trash entry was created for the file. Refuses, leaving the file in
    // place, when the file could only be deleted for good.
    virtual Result<bool> recycle(const std::filesystem::path& path) = 0;
};

// The desktop's trash: on Linux the freedesktop.org trash of the file's own volume (the home
// trash under XDG_DATA_HOME, else "$topdir/.Trash/$uid" or "$topdir/.Trash-$uid").
std::shared_ptr<Recycler> system_recycler();

}  // namespace zorvik::platform
