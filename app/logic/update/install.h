#pragma once
// Laying a verified package out over the program's folder.
#include <filesystem>
#include <vector>

#include "update/package.h"
#include "zorvik/common/result.h"

namespace zorvik::shell::update {

// Fails with "cannot write to <dir>: <reason>" when files cannot be put in the folder.
Status check_install_dir(const std::filesystem::path& dir);

// Writes every file of the package into a private folder inside `dir`, then renames each over
// its place (one atomic step per file, the old file kept aside under a second name). When one
// cannot be put in place, those already moved are put back and the folders made are removed.
// Nothing outside `dir` is touched: an existing step of a name that is not a real folder (a
// link, a file) refuses the package.
Status install_package(const std::filesystem::path& package, const std::vector<PackageEntry>& entries,
                       const std::filesystem::path& dir);

}  // namespace zorvik::shell::update
