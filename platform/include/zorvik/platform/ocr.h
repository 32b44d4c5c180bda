#pragma once
// Text recognition from an image.
#include <cstdint>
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
    // Recognised lines joined by "\n"; "" when the image holds no text.
    virtual Result<std::string> recognize(const Image& image) = 0;
};

}  // namespace zorvik::platform
