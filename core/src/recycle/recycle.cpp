#include "recycle/recycle.h"

#include <exception>
#include <fmt/format.h>
#include <optional>
#include <thread>

namespace zorvik::recycle {

std::string path_display_text(const std::filesystem::path& path) {
    std::string text = path.string();
    if (text.starts_with("\\\\?\\") && text.size() > 5 && text[5] == ':') text.erase(0, 4);
    return text;
}

Result<bool> recycle_path(platform::Recycler& recycler, const std::filesystem::path& path) {
    const std::string shown = path_display_text(path);
    std::optional<Result<bool>> outcome;
    try {
        std::thread worker([&] {
            try {
                outcome = recycler.recycle(std::filesystem::path(shown));
            } catch (...) { outcome.reset(); }
        });
        worker.join();
    } catch (const std::exception&) {
        // No worker could be started: nothing was moved.
    }
    if (!outcome) return failf("the delete of {} failed unexpectedly", shown);
    return std::move(*outcome);
}

}  // namespace zorvik::recycle
