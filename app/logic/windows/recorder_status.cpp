#include "windows/recorder_status.h"

#include <fmt/format.h>

namespace zorvik::shell {

std::chrono::steady_clock::duration recording_elapsed(const RecordingTimes& t,
                                                      std::chrono::steady_clock::time_point now) {
    auto paused = t.paused_total;
    if (t.paused_since) paused += now - *t.paused_since;
    const auto total = now - t.started_at;
    return paused > total ? std::chrono::steady_clock::duration{} : total - paused;
}

std::filesystem::path segment_path(const std::filesystem::path& output, unsigned n) {
    std::string ext = output.has_extension() ? output.extension().string().substr(1) : "mp4";
    if (ext.empty()) ext = "mp4";
    const std::string stem = output.has_stem() ? output.stem().string() : "";
    const std::string name = fmt::format("{}.part{:02}.{}", stem, n, ext);
    return output.has_parent_path() ? output.parent_path() / name : std::filesystem::path(name);
}

void push_segment(RecordingParts& r, const std::filesystem::path& path) {
    r.parts.push_back(path);
    r.current_segment = path;
}

}  // namespace zorvik::shell
