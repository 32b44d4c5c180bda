#pragma once
// An audio host that tests drive: they set up the devices, feed blocks into the streams
// that the code under test built, raise stream errors and read back what was played.
#include <mutex>

#include "zorvik/platform/audio.h"

namespace zorvik::platform::fake {

class FakeAudioHost final : public AudioHost {
public:
    struct Stream {
        bool loopback = false;
        AudioDevice device;
        StreamConfig config;
        DataCallback data;
        ErrorCallback error;
        bool started = false;
        bool dropped = false;
    };

    // Set these before use.
    std::optional<std::vector<AudioDevice>> inputs = std::vector<AudioDevice>{};  // nullopt: enumeration fails
    std::optional<AudioDevice> default_input;
    std::optional<AudioDevice> default_output;
    Result<StreamConfig> input_config = StreamConfig{48000, 1, SampleFormat::F32};
    Result<StreamConfig> output_config = StreamConfig{48000, 2, SampleFormat::F32};
    std::vector<ConfigRange> output_ranges;
    std::optional<Error> build_error;
    std::optional<Error> start_error;
    // Runs at the start of each play_wav, outside the host's lock (a test may block in it).
    std::function<void()> on_play;

    Result<std::vector<AudioDevice>> input_devices() override;
    std::optional<AudioDevice> default_input_device() override { return default_input; }
    std::optional<AudioDevice> default_output_device() override { return default_output; }
    Result<StreamConfig> default_input_config(const AudioDevice& d) override;
    Result<StreamConfig> default_output_config(const AudioDevice&) override { return output_config; }
    std::vector<ConfigRange> supported_output_configs(const AudioDevice&) override { return output_ranges; }
    Result<std::unique_ptr<CaptureStream>> build_input_stream(const AudioDevice& d, const StreamConfig& config,
                                                              DataCallback data, ErrorCallback error) override;
    Result<std::unique_ptr<CaptureStream>> build_loopback_stream(const AudioDevice& d, const StreamConfig& config,
                                                                 DataCallback data, ErrorCallback error) override;
    Status play_wav(std::span<const std::uint8_t> wav) override;

    // The streams built so far, in order; a dropped stream stays listed with `dropped` set.
    std::size_t stream_count() const;
    Stream stream(std::size_t i) const;
    // Delivers a block to stream i (ignored once it is dropped).
    void feed(std::size_t i, std::span<const float> samples);
    void feed(std::size_t i, std::span<const std::int16_t> samples);
    void raise_error(std::size_t i, StreamErrorKind kind, std::string message);

    std::vector<std::vector<std::uint8_t>> played() const;
    // The id of the device each default_input_config call was asked about.
    std::vector<std::string> config_requests() const;

private:
    friend class FakeStream;
    Result<std::unique_ptr<CaptureStream>> build(bool loopback, const AudioDevice& d, const StreamConfig& config,
                                                 DataCallback data, ErrorCallback error);
    mutable std::mutex mu_;
    std::vector<std::shared_ptr<Stream>> streams_;
    std::vector<std::vector<std::uint8_t>> played_;
    std::vector<std::string> config_requests_;
};

}  // namespace zorvik::platform::fake
