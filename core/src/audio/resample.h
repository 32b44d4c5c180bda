#pragma once
// Converts one whole mono buffer to 16 kHz. Each call stands alone: a stream converted in
// pieces is converted with the edges of each piece.
#include <cstdint>
#include <span>
#include <vector>

namespace zorvik::audio {

inline constexpr std::uint32_t kTargetRate = 16000;

// `rate` must be positive.
std::vector<float> resample_to_16k(std::span<const float> samples, std::uint32_t rate);

}  // namespace zorvik::audio
