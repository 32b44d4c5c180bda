#pragma once
// WAV files read into 32-bit float samples: integer PCM of 8 to 32 bits and 32-bit float,
// plain or in the extensible container.
#include <array>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zorvik/common/fs.h"
#include "zorvik/common/result.h"

namespace zorvik::handsfree {

enum class WavFormat { Int, Float };

// Headers outside these are refused: a rate of 1 Hz would ask the resampler for gigabytes.
inline constexpr std::uint32_t kMinWavRate = 4000;
inline constexpr std::uint32_t kMaxWavRate = 768000;
inline constexpr std::uint16_t kMaxWavChannels = 64;
// The longest recording read, in seconds (its 16 kHz samples fill under a gigabyte).
inline constexpr std::uint64_t kMaxWavSeconds = 4 * 3600;

struct WavHeader {
    WavFormat format = WavFormat::Int;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits_per_sample = 0;
    std::uint64_t data_bytes = 0;  // as the header states; reading also stops at the end of the file
};

// Positioned at the first sample of the data chunk; reads through an 8 KiB buffer.
class WavReader {
public:
    const WavHeader& header() const { return header_; }
    // The next sample's raw bytes (bits_per_sample / 8 of them); false at the end.
    bool next_sample(std::span<std::uint8_t> bytes);
    // Sample bytes still to come: the header's count, cut to what the file holds.
    std::uint64_t bytes_left() const { return left_; }

private:
    friend Result<WavReader> open_wav_bytes_reader(std::unique_ptr<std::istream> in);
    friend Result<WavReader> open_wav_reader(const std::filesystem::path& path, ReadOptions opts);
    std::unique_ptr<std::istream> in_;
    WavHeader header_;
    std::uint64_t left_ = 0;
};

// Opened with the checks of `read_file` under `opts`.
Result<WavReader> open_wav_reader(const std::filesystem::path& path, ReadOptions opts = {});
// The same over any stream (tests and the fuzzer hand in memory).
Result<WavReader> open_wav_bytes_reader(std::unique_ptr<std::istream> in);

// For float files.
std::vector<float> wav_samples_f32(WavReader& reader);
// Integer samples scaled into -1..1 by 2^(bits-1); 8-bit samples are unsigned, as WAV stores them.
std::vector<float> wav_samples_int(WavReader& reader, std::uint16_t bits);
// One averaged sample per frame; a short last frame is still divided by the full count.
std::vector<float> downmix_to_mono(std::span<const float> samples, std::uint16_t channels);

// All samples of a reader as mono floats at the file's rate.
std::vector<float> read_mono(WavReader& reader);
// A whole file as 16 kHz mono, read and resampled a piece at a time; "failed to open <path>"
// with the reader's error, and a recording over kMaxWavSeconds is refused by its length before
// anything is read.
Result<std::vector<float>> read_wav_16k(const std::filesystem::path& path, ReadOptions opts = {});
Result<std::vector<float>> read_reader_16k(WavReader& reader);

}  // namespace zorvik::handsfree
