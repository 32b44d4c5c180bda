#pragma once
// Microphone and loopback capture: device frames become mono samples at the device's rate,
// pass the cue windows and land in a buffer that the stream's owner drains.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/cue_filter.h"
#include "audio/state.h"
#include "events/emit.h"
#include "zorvik/common/result.h"
#include "zorvik/platform/audio.h"

namespace zorvik::audio {

// Past this many samples (60 s at 48 kHz) loopback blocks are dropped until it is drained.
inline constexpr std::size_t kLoopbackCap = 2'880'000;

struct CaptureBuffer {
    std::mutex mu;
    std::vector<float> samples;

    // Everything captured so far; the buffer is left empty.
    std::vector<float> take() {
        std::lock_guard lk(mu);
        return std::exchange(samples, {});
    }
};

using Capturing = std::shared_ptr<std::atomic<bool>>;
using SharedBuffer = std::shared_ptr<CaptureBuffer>;
// Bit pattern of a non-negative f32: the largest |sample| since the meter last took it.
using LevelPeak = std::shared_ptr<std::atomic<std::uint32_t>>;

float take_level_peak(std::atomic<std::uint32_t>& peak);

struct OpenedStream {
    std::unique_ptr<platform::CaptureStream> stream;  // dropping it releases the device
    std::uint32_t rate = 0;
    std::string device_name;
};

// The microphone's data callback; one per stream, run on the audio layer's thread.
class MicCallback {
public:
    MicCallback(AudioState& st, Capturing capturing, SharedBuffer buffer, LevelPeak peak, std::uint32_t rate,
                std::uint16_t channels);
    void operator()(const platform::AudioBlock& block);

private:
    template <typename T>
    void process(std::span<const T> block);

    AudioState& st_;
    Capturing capturing_;
    SharedBuffer buffer_;
    LevelPeak peak_;
    std::uint16_t channels_;
    CueFilter filter_;
    double sum_squares_ = 0.0;
    std::uint64_t frames_ = 0;
    bool started_ = false;
};

class LoopbackCallback {
public:
    LoopbackCallback(AudioState& st, Capturing capturing, SharedBuffer buffer, std::uint32_t rate,
                     std::uint16_t channels);
    void operator()(const platform::AudioBlock& block);

private:
    template <typename T>
    void process(std::span<const T> block);

    AudioState& st_;
    Capturing capturing_;
    SharedBuffer buffer_;
    std::uint16_t channels_;
    CueFilter filter_;
};

// Built, not started: the caller starts it and keeps it while it wants the device open.
// An empty or absent device name means the system default. The one "stream stopped" notice
// of an opening goes to `emit` as an `error` event; device lines go to `log`.
Result<OpenedStream> open_microphone(platform::AudioHost& host, Capturing capturing, SharedBuffer buffer,
                                     LevelPeak level_peak, std::optional<std::string_view> device_name,
                                     events::Emit emit, Logger log, AudioState& st);

// Loopback of the default output device, built and started.
Result<OpenedStream> open_loopback(platform::AudioHost& host, Capturing capturing, SharedBuffer buffer, Logger log,
                                   AudioState& st);

// Readable input device names in the host's order; empty when they cannot be listed.
std::vector<std::string> list_input_devices(platform::AudioHost& host);

}  // namespace zorvik::audio
