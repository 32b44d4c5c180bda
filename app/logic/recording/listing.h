#pragma once
// The recordings listing: every MP4 and PNG of the media folders with what the library shows of
// it (time, size, duration and picture size read from the file itself, transcript and notes).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvik::shell {

// One ISO box: its type and its payload's bytes.
struct Box {
    std::string_view type;
    std::string_view payload;
};
std::vector<Box> parse_boxes(std::string_view bytes);

struct MovieInfo {
    std::optional<std::uint64_t> duration_ms;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
};
// From a "moov" payload.
MovieInfo movie_info_of_moov(std::string_view moov);
// From the file: its top-level boxes are walked, the "moov" (up to 64 MiB) read whole.
MovieInfo movie_info(const std::filesystem::path& mp4);

std::string format_size_label(std::uint64_t bytes);
std::string duration_label(std::uint64_t ms);
// "YYYY-MM-DDTHH:MM:SSZ" from a stamped stem ("2024-05-01T09-30-00", optionally "-N"); nothing
// for any other name.
std::optional<std::string> stamp_time(std::string_view stem);

// The listing's JSON: the folders of `data_dir`, then the recordings and the screenshots,
// newest first. The part files of `live` (the running recording) are left out.
std::string list_recordings_json(const std::filesystem::path& data_dir,
                                 const std::optional<std::filesystem::path>& live);

}  // namespace zorvik::shell
