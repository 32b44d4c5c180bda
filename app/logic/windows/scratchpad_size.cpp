#include "windows/scratchpad_size.h"

#include "payload/records.h"
#include "zorvik/common/fs.h"

namespace zorvik::shell {

LogicalSize load_scratchpad_size(const std::filesystem::path& file) {
    auto text = read_file(file);
    if (!text) return {};
    auto size = read_size_text(*text);
    if (!size) return {};
    return usable_scratchpad_size(LogicalSize{size->width, size->height});
}

Status save_scratchpad_size(const std::filesystem::path& file, double width, double height) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return fail(ec.message());
    if (auto s = write_file_atomic(file, size_file_text(Size{width, height}), WriteOptions{.owner_only = false}); !s)
        return fail(s.error().display());
    return {};
}

std::optional<std::uint64_t> ScratchpadSizeMemory::note(double width, double height) {
    if (!scratchpad_size_acceptable(width, height)) return std::nullopt;
    {
        std::lock_guard l(mu_);
        pending_ = LogicalSize{width, height};
    }
    return ++ticket_;
}

std::optional<LogicalSize> ScratchpadSizeMemory::due(std::uint64_t ticket) {
    if (ticket_.load() != ticket) return std::nullopt;
    std::lock_guard l(mu_);
    return pending_;
}

}  // namespace zorvik::shell
