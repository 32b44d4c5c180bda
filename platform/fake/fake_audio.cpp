#include "fake_audio.h"

namespace zorvik::platform::fake {

class FakeStream final : public CaptureStream {
public:
    FakeStream(FakeAudioHost& host, std::shared_ptr<FakeAudioHost::Stream> s) : host_(host), s_(std::move(s)) {}
    ~FakeStream() override {
        std::lock_guard lk(host_.mu_);
        s_->dropped = true;
    }
    Status start() override {
        std::lock_guard lk(host_.mu_);
        if (host_.start_error) return std::unexpected(*host_.start_error);
        s_->started = true;
        return {};
    }

private:
    FakeAudioHost& host_;
    std::shared_ptr<FakeAudioHost::Stream> s_;
};

Result<std::vector<AudioDevice>> FakeAudioHost::input_devices() {
    if (!inputs) return fail("device enumeration failed");
    return *inputs;
}

Result<StreamConfig> FakeAudioHost::default_input_config(const AudioDevice& d) {
    std::lock_guard lk(mu_);
    config_requests_.push_back(d.id);
    return input_config;
}

Result<std::unique_ptr<CaptureStream>> FakeAudioHost::build(bool loopback, const AudioDevice& d,
                                                            const StreamConfig& config, DataCallback data,
                                                            ErrorCallback error) {
    if (build_error) return std::unexpected(*build_error);
    auto s = std::make_shared<Stream>(Stream{loopback, d, config, std::move(data), std::move(error)});
    {
        std::lock_guard lk(mu_);
        streams_.push_back(s);
    }
    return std::unique_ptr<CaptureStream>(std::make_unique<FakeStream>(*this, s));
}

Result<std::unique_ptr<CaptureStream>> FakeAudioHost::build_input_stream(const AudioDevice& d,
                                                                         const StreamConfig& config, DataCallback data,
                                                                         ErrorCallback error) {
    return build(false, d, config, std::move(data), std::move(error));
}

Result<std::unique_ptr<CaptureStream>> FakeAudioHost::build_loopback_stream(const AudioDevice& d,
                                                                            const StreamConfig& config,
                                                                            DataCallback data, ErrorCallback error) {
    return build(true, d, config, std::move(data), std::move(error));
}

Status FakeAudioHost::play_wav(std::span<const std::uint8_t> wav) {
    if (on_play) on_play();
    std::lock_guard lk(mu_);
    played_.emplace_back(wav.begin(), wav.end());
    return {};
}

std::size_t FakeAudioHost::stream_count() const {
    std::lock_guard lk(mu_);
    return streams_.size();
}

FakeAudioHost::Stream FakeAudioHost::stream(std::size_t i) const {
    std::lock_guard lk(mu_);
    return *streams_.at(i);
}

void FakeAudioHost::feed(std::size_t i, std::span<const float> samples) {
    std::shared_ptr<Stream> s;
    {
        std::lock_guard lk(mu_);
        s = streams_.at(i);
        if (s->dropped) return;
    }
    s->data(AudioBlock(samples));
}

void FakeAudioHost::feed(std::size_t i, std::span<const std::int16_t> samples) {
    std::shared_ptr<Stream> s;
    {
        std::lock_guard lk(mu_);
        s = streams_.at(i);
        if (s->dropped) return;
    }
    s->data(AudioBlock(samples));
}

void FakeAudioHost::raise_error(std::size_t i, StreamErrorKind kind, std::string message) {
    std::shared_ptr<Stream> s;
    {
        std::lock_guard lk(mu_);
        s = streams_.at(i);
        if (s->dropped) return;
    }
    s->error(StreamError{kind, std::move(message)});
}

std::vector<std::vector<std::uint8_t>> FakeAudioHost::played() const {
    std::lock_guard lk(mu_);
    return played_;
}

std::vector<std::string> FakeAudioHost::config_requests() const {
    std::lock_guard lk(mu_);
    return config_requests_;
}

}  // namespace zorvik::platform::fake
