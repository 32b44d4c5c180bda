#pragma once
// The scratchpad's remembered size ("scratchpad.json" beside ui-prefs.json), and the memory
// that turns a burst of resizes into one save.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "windows/placement.h"
#include "zorvik/common/result.h"

namespace zorvik::shell {

// The size to open with: the file's when it reads and is usable, else 520 × 420.
LogicalSize load_scratchpad_size(const std::filesystem::path& file);
Status save_scratchpad_size(const std::filesystem::path& file, double width, double height);

class ScratchpadSizeMemory {
public:
    // A resize in logical pixels; the ticket the caller's delayed save carries, or nothing when
    // the size is not one worth keeping.
    std::optional<std::uint64_t> note(double width, double height);
    // After the delay: the size to save when `ticket` is still the latest resize.
    std::optional<LogicalSize> due(std::uint64_t ticket);

private:
    std::mutex mu_;
    std::optional<LogicalSize> pending_;
    std::atomic<std::uint64_t> ticket_{0};
};

}  // namespace zorvik::shell
