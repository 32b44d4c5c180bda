#pragma once
// Converts one whole mono buffer to 16 kHz. Each call stands alone: a stream converted in
// pieces is converted with the edges of each piece.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvik::audio {

inline constexpr std::uint32_t kTargetRate = 16000;

// `rate` must be positive.
std::vector<float> resample_to_16k(std::span<const float> samples, std::uint32_t rate);

// The same conversion fed piece by piece: after `finish` the output equals what
// `resample_to_16k` gives for all the pieces joined, while only a few taps of input are held.
class Resampler16k {
public:
    explicit Resampler16k(std::uint32_t rate);
    // Appends to `out` every output sample the input so far decides.
    void push(std::span<const float> samples, std::vector<float>& out);
    // Appends the rest, the last input sample repeated past the end as the whole-buffer call does.
    void finish(std::vector<float>& out);

private:
    void emit_ready(std::vector<float>& out, bool at_end);
    std::uint32_t rate_;
    double ratio_;
    std::vector<std::array<float, 32>> bank_;
    std::vector<float> held_;       // input from `held_start_` on
    std::uint64_t held_start_ = 0;  // index of held_[0] in the whole input
    std::uint64_t seen_ = 0;        // input samples pushed
    std::uint64_t next_ = 0;        // next output index
    float first_ = 0.0f;            // the first input sample, repeated before the start
    float sum_ = 0.0f;              // the block being averaged (whole multiples of 16 kHz)
    std::uint32_t in_block_ = 0;
};

}  // namespace zorvik::audio
