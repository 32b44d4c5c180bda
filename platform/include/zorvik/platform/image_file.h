#pragma once
// PNG bytes (a clipboard image, a screenshot) decoded into RGBA pixels.
#include <string_view>

#include "zorvik/common/result.h"
#include "zorvik/platform/ocr.h"  // Image

namespace zorvik::platform {

// Larger images are refused rather than decoded: a hostile header cannot demand gigabytes.
inline constexpr int kMaxDecodedSide = 16384;
inline constexpr std::size_t kMaxDecodedBytes = 256u << 20;

Result<Image> decode_png(std::string_view bytes);

}  // namespace zorvik::platform
