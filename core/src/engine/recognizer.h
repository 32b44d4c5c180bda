#pragma once
// The dictation recogniser as the main loop uses it: a loaded model with its decoding state.
// Tests put a recogniser with scripted segments in its place.
#include <memory>
#include <vector>

#include "asr/asr.h"

namespace zorvik::engine {

class Recognizer {
public:
    virtual ~Recognizer() = default;
    virtual Status decode(const asr::RecogniserParams& params, const std::vector<float>& samples) = 0;
    virtual std::vector<asr::Segment> segments() const = 0;
    // A decoder with a state of its own, for a worker thread that decodes beside dictation.
    // "failed to create whisper state" when this recogniser cannot make one.
    virtual Result<std::shared_ptr<Recognizer>> fresh() const { return fail("failed to create whisper state"); }
};

class WhisperRecognizer : public Recognizer {
public:
    WhisperRecognizer(asr::SpeechModel model, asr::DecodeState state)
        : model_(std::move(model)), state_(std::move(state)) {}
    Status decode(const asr::RecogniserParams& params, const std::vector<float>& samples) override {
        return state_.decode(params, samples);
    }
    std::vector<asr::Segment> segments() const override { return state_.segments(); }
    Result<std::shared_ptr<Recognizer>> fresh() const override {
        auto state = asr::create_whisper_state(model_);
        if (!state) return std::unexpected(state.error());
        return std::make_shared<WhisperRecognizer>(model_, std::move(*state));
    }
    const asr::SpeechModel& model() const { return model_; }

private:
    asr::SpeechModel model_;
    asr::DecodeState state_;
};

}  // namespace zorvik::engine
