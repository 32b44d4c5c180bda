#pragma once
// Moving a file to the user's trash ("Recycle Bin"); never a permanent delete.
#include <filesystem>
#include <memory>

#include "zorvik/common/result.h"

namespace zorvik::platform {

class Recycler {
public:
    virtual ~Recycler() = default;
    // True when a trash entry was created for the file. Refuses, leaving the file in
    // place, when the file could only be deleted for good.
    virtual Result<bool> recycle(const std::filesystem::path& path) = 0;
};

}  // namespace zorvik::platform
