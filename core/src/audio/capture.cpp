#include "audio/capture.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <fmt/format.h>

#include "zorvik/common/text.h"

namespace zorvik::audio {

namespace {

float to_f32(float v) { return v; }
float to_f32(std::int16_t v) { return float(v) / 32768.0f; }

// Mixes, filters and appends each frame; returns the block's peak. The caller holds the lock.
template <typename T, typename PerSample>
float mix_into(std::span<const T> block, std::uint16_t channels, CueFilter& filter, std::vector<float>& out,
               PerSample&& per_sample) {
    float peak = 0.0f;
    const float c = float(channels);
    for (std::size_t i = 0; i < block.size(); i += channels) {
        std::size_t end = std::min(i + channels, block.size());
        float sum = 0.0f;
        for (std::size_t j = i; j < end; ++j) sum += to_f32(block[j]);
        float y = filter.apply(sum / c);
        per_sample(y);
        out.push_back(y);
        float a = std::fabs(y);
        if (a > peak) peak = a;
    }
    return peak;
}

void raise_peak(std::atomic<std::uint32_t>& cell, float peak) {
    std::uint32_t bits = std::bit_cast<std::uint32_t>(peak);
    std::uint32_t cur = cell.load();
    while (cur < bits && !cell.compare_exchange_weak(cur, bits)) {}
}

bool transient(platform::StreamErrorKind k) {
    using K = platform::StreamErrorKind;
    return k == K::DeviceChanged || k == K::RealtimeDenied || k == K::Xrun;
}

}  // namespace

float take_level_peak(std::atomic<std::uint32_t>& peak) { return std::bit_cast<float>(peak.exchange(0)); }

MicCallback::MicCallback(AudioState& st, Capturing capturing, SharedBuffer buffer, LevelPeak peak, std::uint32_t rate,
                         std::uint16_t channels)
    : st_(st),
      capturing_(std::move(capturing)),
      buffer_(std::move(buffer)),
      peak_(std::move(peak)),
      channels_(channels),
      filter_(CueFilter::for_rate(rate)) {}

void MicCallback::operator()(const platform::AudioBlock& block) {
    std::visit([this](auto span) { process(span); }, block);
}

template <typename T>
void MicCallback::process(std::span<const T> block) {
    if (!capturing_->load()) {
        started_ = false;
        return;
    }
    if (channels_ == 0) return;
    std::uint64_t now = st_.now();
    std::uint64_t mute = st_.mute_until_us.load();
    if (mute != 0 && now < mute) return;
    filter_.begin_block(st_.filter_until_us.load(), now);
    if (!started_) {
        started_ = true;
        sum_squares_ = 0.0;
        frames_ = 0;
    }
    std::lock_guard lk(buffer_->mu);
    float peak = mix_into(block, channels_, filter_, buffer_->samples,
                          [this](float y) { sum_squares_ += double(y) * double(y); });
    frames_ += block.size() / channels_;
    if (frames_ > 0) {
        st_.mic_rms.store(float(std::sqrt(sum_squares_ / double(frames_))));
        st_.set_state(MicState::Measured);
    }
    if (peak_ && std::isfinite(peak)) raise_peak(*peak_, peak);
}

LoopbackCallback::LoopbackCallback(AudioState& st, Capturing capturing, SharedBuffer buffer, std::uint32_t rate,
                                   std::uint16_t channels)
    : st_(st),
      capturing_(std::move(capturing)),
      buffer_(std::move(buffer)),
      channels_(channels),
      filter_(CueFilter::for_rate(rate)) {}

void LoopbackCallback::operator()(const platform::AudioBlock& block) {
    std::visit([this](auto span) { process(span); }, block);
}

template <typename T>
void LoopbackCallback::process(std::span<const T> block) {
    if (!capturing_->load() || channels_ == 0) return;
    std::uint64_t now = st_.now();
    std::uint64_t mute = st_.mute_until_us.load();
    if (mute != 0 && now < mute) return;
    filter_.begin_block(st_.filter_until_us.load(), now);
    std::lock_guard lk(buffer_->mu);
    if (buffer_->samples.size() >= kLoopbackCap) return;
    mix_into(block, channels_, filter_, buffer_->samples, [](float) {});
}

std::vector<std::string> list_input_devices(platform::AudioHost& host) {
    std::vector<std::string> names;
    auto devices = host.input_devices();
    if (!devices) return names;
    for (auto& d : *devices)
        if (d.name) names.push_back(*d.name);
    return names;
}

Result<OpenedStream> open_microphone(platform::AudioHost& host, Capturing capturing, SharedBuffer buffer,
                                     LevelPeak level_peak, std::optional<std::string_view> device_name,
                                     events::Emit emit, Logger log, AudioState& st) {
    st.stop_notice_sent.store(false);

    std::optional<platform::AudioDevice> device;
    if (device_name && !device_name->empty()) {
        if (auto devices = host.input_devices()) {
            for (auto& d : *devices) {
                if (d.name && ascii_iequal(*d.name, *device_name)) {
                    device = d;
                    break;
                }
            }
        }
        if (!device) log(fmt::format("input: configured device {} not found — using the system default", *device_name));
    }

    auto failed = [&st](Error e) -> Result<OpenedStream> {
        st.set_state(MicState::Unavailable);
        return std::unexpected(std::move(e));
    };

    if (!device) device = host.default_input_device();
    if (!device) return failed(Error("no default input device — is a microphone connected?"));

    auto config = host.default_input_config(*device);
    if (!config) return failed(config.error());

    std::string name = device->name.value_or("unknown");
    log(fmt::format("input: {} @ {} Hz, {} ch, {}", name, config->rate, config->channels,
                    platform::sample_format_name(config->format)));

    MicCallback data(st, std::move(capturing), std::move(buffer), std::move(level_peak), config->rate,
                     config->channels);
    auto on_error = [&st, emit = std::move(emit), log](const platform::StreamError& e) {
        log(fmt::format("audio stream error: {}", e.message));
        if (st.close_guard.load()) return;
        if (transient(e.kind)) return;
        st.set_state(MicState::Unavailable);
        if (st.stop_notice_sent.exchange(true)) return;
        std::string msg = fmt::format(
            "input: the microphone stream stopped ({}) — nothing can be recorded until it is reopened; choose the "
            "microphone again in Settings to do that",
            e.message);
        emit(events::Error{std::move(msg)});
    };
    auto stream = host.build_input_stream(*device, *config, std::move(data), std::move(on_error));
    if (!stream) return failed(stream.error());

    st.set_state(MicState::Untested);
    return OpenedStream{std::move(*stream), config->rate, std::move(name)};
}

Result<OpenedStream> open_loopback(platform::AudioHost& host, Capturing capturing, SharedBuffer buffer, Logger log,
                                   AudioState& st) {
    auto device = host.default_output_device();
    if (!device) return fail("no default output device — nothing to capture loopback from");
    std::string name = device->name.value_or("unknown");

    auto config = host.default_output_config(*device);
    if (!config) {
        auto ranges = host.supported_output_configs(*device);
        if (ranges.empty()) return failf("loopback: {} offered no output config ({})", name, config.error().display());
        const auto& r = ranges.front();
        config = platform::StreamConfig{r.max_rate, r.channels, r.format};
    }
    log(fmt::format("loopback: {} @ {} Hz, {} ch, {}", name, config->rate, config->channels,
                    platform::sample_format_name(config->format)));

    LoopbackCallback data(st, std::move(capturing), std::move(buffer), config->rate, config->channels);
    auto on_error = [log](const platform::StreamError& e) { log(fmt::format("loopback stream error: {}", e.message)); };
    auto stream = host.build_loopback_stream(*device, *config, std::move(data), std::move(on_error));
    if (!stream) return std::unexpected(stream.error());
    if (auto started = (*stream)->start(); !started)
        return std::unexpected(Error("loopback stream would not start", started.error()));
    return OpenedStream{std::move(*stream), config->rate, std::move(name)};
}

}  // namespace zorvik::audio
