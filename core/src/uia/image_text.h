#pragma once
// Text from an image for the palette's "ocr" step: the clipboard's picture or, without
// one, the newest screenshot in the captures folder.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "zorvik/common/result.h"
#include "zorvik/platform/clipboard.h"
#include "zorvik/platform/ocr.h"

namespace zorvik::uia {

struct ClipboardBitmap {
    platform::Image image;
};
struct ClipboardImageFile {
    std::filesystem::path path;
};
using ClipboardImage = std::variant<ClipboardBitmap, ClipboardImageFile>;

// "png", "jpg" or "jpeg" in any ASCII case.
bool is_image_file(const std::filesystem::path& path);
// The image file with the latest write time; among equal times the one listed later.
std::optional<std::filesystem::path> newest_image_in(const std::filesystem::path& folder);

// Blocks while the clipboard is read (bounded by the clipboard's own timeouts).
Result<ClipboardImage> read_clipboard_image(platform::Clipboard* clipboard, const std::filesystem::path& folder);

// The image's text, trimmed and never empty. Blocks for as long as recognition takes
// (bounded by the recogniser); run it off the main loop.
Result<std::string> image_text(platform::TextRecognizer& ocr, const ClipboardImage& image);

// The process's recogniser, started on first use and shared by every caller; a failed start
// is retried on the next call.
Result<std::shared_ptr<platform::TextRecognizer>> shared_text_recognizer();

// The "ocr" step in one call: `read_clipboard_image` then `image_text` with the shared
// recogniser. `clipboard` may be null (no desktop: only the folder is looked at). Blocks for
// at most the clipboard's read timeouts plus `platform::kOcrTimeout`; call it from a run
// thread, never from the main loop.
Result<std::string> ocr_text(platform::Clipboard* clipboard, const std::filesystem::path& captures_folder);

}  // namespace zorvik::uia
