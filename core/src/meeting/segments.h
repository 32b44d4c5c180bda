#pragma once
// A track's raw audio as 60-second 16 kHz mono 16-bit WAV files: audio/mic-0001.wav, …
// A crash loses at most the segment being written.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "zorvik/common/result.h"

namespace zorvik::meeting {

inline constexpr std::uint64_t SEGMENT_SAMPLES = 960'000;

// "{prefix}-{:04}.wav"
std::string segment_file_name(std::string_view prefix, std::uint32_t number);
// 1.0 -> 32767, -1.0 -> -32767, NaN -> 0, beyond ±1 clipped.
std::int16_t to_pcm16(float sample);

class SegmentWriter {
public:
    SegmentWriter(SegmentWriter&&) noexcept = default;
    SegmentWriter& operator=(SegmentWriter&&) noexcept = default;
    ~SegmentWriter();

    // Appends samples, rolling to the next file every 960,000 samples.
    Status write(std::span<const float> samples);
    // Closes the open segment with its header sizes filled in.
    Status finalize_segment();

    std::uint64_t total_samples() const { return total_; }
    std::uint32_t segment_number() const { return number_; }
    bool has_open_segment() const { return file_ != nullptr; }

private:
    friend Result<SegmentWriter> segment_writer_new(const std::filesystem::path& folder, std::string prefix);
    SegmentWriter() = default;
    struct FileCloser {
        void operator()(std::FILE* f) const;
    };
    std::filesystem::path audio_dir_;
    std::string prefix_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::uint64_t in_segment_ = 0;
    std::uint64_t total_ = 0;
    std::uint32_t number_ = 0;
};

// Creates the folder "audio" of the meeting folder (and parents).
Result<SegmentWriter> segment_writer_new(const std::filesystem::path& folder, std::string prefix);

}  // namespace zorvik::meeting
