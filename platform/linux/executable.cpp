#include "zorvik/platform/executable.h"

namespace zorvik::platform {

std::optional<std::filesystem::path> executable_dir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    return exe.parent_path();
}

}  // namespace zorvik::platform
