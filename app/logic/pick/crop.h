#pragma once
// What a completed pick keeps: the element cut out of its monitor's picture and saved beside
// the free-mode session's other references as "ref-<n>.png".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "payload/records.h"
#include "shell/window_host.h"
#include "zorvik/common/result.h"
#include "zorvik/platform/screen_grab.h"

namespace zorvik::shell {

// The element's rectangle in the picture of the monitor at (monitor_x, monitor_y), in image
// pixels: its left and top clamped to the picture (without shortening it), its width and height
// cut at the picture's right and bottom. Nothing when no pixel of it is left.
std::optional<Rect> element_crop(const Picked& e, std::int32_t monitor_x, std::int32_t monitor_y, std::uint32_t image_w,
                                 std::uint32_t image_h);

// One more than the largest n of the folder's "ref-<n>.png" entries (n an unsigned 32-bit
// decimal, a leading "+" allowed); 1 when none matches or the folder cannot be read.
std::uint64_t next_ref_number(const std::filesystem::path& folder);

// Cuts the element out of a picture of the monitor under its centre and saves it in `assets`
// (the free session's folder; none: no session is open) as the next "ref-<n>.png". Returns the
// file's path.
Result<std::string> save_picked_element(platform::ScreenGrab& grab, const Picked& e,
                                        const std::optional<std::string>& assets);

// The pick diagnostics: on when ZORVIK_PICK_PROBE is set to anything but "0" (read once).
// Lines go to standard error and to zorvik-pick-probe.log beside the shell's probe log.
bool pick_probe_enabled();
void pick_probe_log(std::string_view line);

}  // namespace zorvik::shell
