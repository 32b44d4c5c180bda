#pragma once
// The update package: a POSIX ustar archive of the program's files, relative to the folder the
// program lives in. Only regular files and folders are taken; a link, a device, an extended
// header, an absolute name, a ".." step, a backslash or a name given twice refuses the package.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "zorvik/common/result.h"

namespace zorvik::shell::update {

struct PackageEntry {
    std::string path;  // relative, "/"-separated, no "." or ".." steps, no trailing "/"
    bool directory = false;
    bool executable = false;
    std::uint64_t offset = 0;  // of the file's bytes in the archive
    std::uint64_t size = 0;
};

// Reads the archive's headers (skipping over file bytes) up to its end marker. A stream that
// ends first is a cut-short package.
Result<std::vector<PackageEntry>> read_package_index(std::istream& in);

}  // namespace zorvik::shell::update
