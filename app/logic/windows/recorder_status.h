#pragma once
// What the tray and the screen recorder share about a recording: its status, the time recorded
// without pauses, and the names and list of the parts a paused recording sets aside. The
// recorder owns the recording; these helpers read or change only the fields below.
#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

namespace zorvik::shell {

enum class RecorderStatus { Recording, Paused, Idle };

struct RecordingTimes {
    std::chrono::steady_clock::time_point started_at;
    std::chrono::steady_clock::duration paused_total{};
    std::optional<std::chrono::steady_clock::time_point> paused_since;  // set while a pause runs
    bool operator==(const RecordingTimes&) const = default;
};

struct RecordingParts {
    std::filesystem::path output;           // the final video file
    std::filesystem::path current_segment;  // what the running or last encoder wrote
    std::vector<std::filesystem::path> parts;
};

// Time recorded up to `now`, a running pause counted as paused; zero when the pauses add up to
// more than the clock says.
std::chrono::steady_clock::duration recording_elapsed(const RecordingTimes& t,
                                                      std::chrono::steady_clock::time_point now);
// "<stem>.partNN.<ext>" beside the output (at least two digits; "mp4" without an extension).
std::filesystem::path segment_path(const std::filesystem::path& output, unsigned n);
// Appends `path` to the parts and makes it the current segment.
void push_segment(RecordingParts& r, const std::filesystem::path& path);

}  // namespace zorvik::shell
