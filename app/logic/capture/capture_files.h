#pragma once
// Capture and recording pieces the command bodies call: the frozen-capture slot, the reopen of
// an annotated screenshot, the recordings folders and their path guard.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "capture/annotation_file.h"
#include "capture/state.h"
#include "surface/surface.h"

namespace zorvik::shell {

struct SelectionFrame {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t image_width = 0;
    std::uint32_t image_height = 0;
};
std::optional<SelectionFrame> take_selection_frame(App& app);
// Hides "capture" and releases the held capture.
void hide_capture_window(App& app);
// Clears selection_pending; reports a selection that came too late.
void start_recording(Surface& s, Rect region);
// The region rule of record_region: the dragged rectangle clamped to the picture, rounded and
// cut to even sizes; nothing when it is too small to record.
std::optional<Rect> region_from_selection(double x, double y, double w, double h, std::uint32_t fw, std::uint32_t fh,
                                          std::int32_t ox, std::int32_t oy);

Reply capture_reopen(Surface& s, const std::string& path);
Reply frozen_frame_meta(Surface& s, std::optional<std::uint64_t> switch_to);
Reply frozen_frame_png(CaptureState& st);
Reply capture_copy(SurfaceFacilities& f, const std::string& png_base64);
// Saves a page's PNG as a screenshot named by `stamp` (UTC "%Y-%m-%dT%H-%M-%S"), or as the
// next reference image while free mode records; answers its path.
Reply capture_save(Surface& s, const std::string& png_base64, const std::optional<std::string>& annotation_file,
                   std::string_view stamp);
// "{stamp}.png", else "{stamp}-1.png", "{stamp}-2.png", ...: the first free one in `dir`.
std::string next_screenshot_name(const std::filesystem::path& dir, std::string_view stamp);
// "ref-{n}.png" with n one above the largest reference number in `dir` (1 when none).
std::string next_reference_name(const std::filesystem::path& dir);
Reply list_recordings(const std::filesystem::path& data_dir, const std::optional<std::filesystem::path>& live);

// Resolves `path` (it must exist) and accepts it inside the recordings, screenshots or captures
// folder of `data_dir`.
std::expected<std::filesystem::path, std::string> guard_recordings_path(const std::filesystem::path& data_dir,
                                                                        std::string_view path);
// guard_recordings_path, and then only a recording or a screenshot (mp4 or png, any case).
std::expected<std::filesystem::path, std::string> guard_media_path(const std::filesystem::path& data_dir,
                                                                   std::string_view path);
// A transcript's extension: md or jsonl, any case.
bool is_transcript(const std::filesystem::path& p);

}  // namespace zorvik::shell
