#pragma once
// Sound in and out: capture from an input device or from a loopback copy of the default
// output, and playback of a WAV held in memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorvik/common/result.h"

namespace zorvik::platform {

enum class SampleFormat : std::uint8_t { F32, I16 };

// Short name used in log lines: "F32" or "I16".
std::string_view sample_format_name(SampleFormat f);

struct StreamConfig {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    SampleFormat format = SampleFormat::F32;
};

// A range of configurations a device says it supports.
struct ConfigRange {
    std::uint16_t channels = 0;
    std::uint32_t min_rate = 0;
    std::uint32_t max_rate = 0;
    SampleFormat format = SampleFormat::F32;
};

struct AudioDevice {
    std::string id;                   // backend's own handle
    std::optional<std::string> name;  // absent when it cannot be read
};

// One block of interleaved samples in the stream's format.
using AudioBlock = std::variant<std::span<const float>, std::span<const std::int16_t>>;

enum class StreamErrorKind : std::uint8_t {
    DeviceChanged,   // rerouted to another device
    RealtimeDenied,  // real-time scheduling refused for the audio thread
    Xrun,            // buffer underrun or overrun
    DeviceBusy,
    DeviceNotAvailable,
    HostNotAvailable,
    InvalidInput,
    PermissionDenied,
    ResourceExhausted,
    ConfigInvalidated,
    UnsupportedConfig,
    UnsupportedOperation,
    Backend,
    Other,
};

struct StreamError {
    StreamErrorKind kind = StreamErrorKind::Other;
    std::string message;
};

using DataCallback = std::function<void(const AudioBlock&)>;
using ErrorCallback = std::function<void(const StreamError&)>;

// Dropping the stream stops capture and releases the device; no callback runs after the
// destructor returns.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    virtual Status start() = 0;
};

class AudioHost {
public:
    virtual ~AudioHost() = default;

    virtual Result<std::vector<AudioDevice>> input_devices() = 0;
    virtual std::optional<AudioDevice> default_input_device() = 0;
    virtual std::optional<AudioDevice> default_output_device() = 0;
    virtual Result<StreamConfig> default_input_config(const AudioDevice& d) = 0;
    virtual Result<StreamConfig> default_output_config(const AudioDevice& d) = 0;
    virtual std::vector<ConfigRange> supported_output_configs(const AudioDevice& d) = 0;

    // Built, not started. Blocks arrive in `config.format`.
    virtual Result<std::unique_ptr<CaptureStream>> build_input_stream(const AudioDevice& d, const StreamConfig& config,
                                                                      DataCallback data, ErrorCallback error) = 0;
    // Captures what the output device `d` plays. Built, not started.
    virtual Result<std::unique_ptr<CaptureStream>> build_loopback_stream(const AudioDevice& d,
                                                                         const StreamConfig& config, DataCallback data,
                                                                         ErrorCallback error) = 0;

    // Plays a complete WAV file on the default output; returns without waiting for the sound.
    virtual Status play_wav(std::span<const std::uint8_t> wav) = 0;
};

// The PulseAudio host; it connects on first use and again after the server went away.
std::shared_ptr<AudioHost> make_pulse_audio_host();

// The process's own host, made on first use.
std::shared_ptr<AudioHost> system_audio();

// The PCM part of a WAV file: 16-bit integer or 32-bit float samples.
struct WavPcm {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    SampleFormat format = SampleFormat::I16;
    std::span<const std::uint8_t> data;
};
Result<WavPcm> parse_wav_pcm(std::span<const std::uint8_t> wav);

}  // namespace zorvik::platform
