#pragma once
// Text recognition from an image. On Linux, tesseract with its English data.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "zorvik/common/result.h"

namespace zorvik::platform {

// 8-bit RGBA, rows top to bottom, no padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // Recognised lines joined by "\n"; "" when the image holds no text. Blocks the caller,
    // at most `kOcrTimeout`; safe to call from several threads (calls take turns).
    virtual Result<std::string> recognize(const Image& image) = 0;
    // The same for a PNG or JPEG file; "could not open {path}" when it cannot be read.
    virtual Result<std::string> recognize_file(const std::filesystem::path& path) = 0;
};

// Larger images are scaled down to this side before recognition.
inline constexpr int kOcrMaxImageSide = 2600;
// Recognition that runs longer is cut off with an error.
inline constexpr std::chrono::seconds kOcrTimeout{30};

// The system's recogniser, or why it cannot start (no language data).
Result<std::shared_ptr<TextRecognizer>> open_text_recognizer();

}  // namespace zorvik::platform
