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
};

class WhisperRecognizer : public Recognizer {
public:
    WhisperRecognizer(asr::SpeechModel model, asr::DecodeState state)
        : model_(std::move(model)), state_(std::move(state)) {}
    Status decode(const asr::RecogniserParams& params, const std::vector<float>& samples) override {
        return state_.decode(params, samples);
    }
    std::vector<asr::Segment> segments() const override { return state_.segments(); }
    const asr::SpeechModel& model() const { return model_; }

private:
    asr::SpeechModel model_;
    asr::DecodeState state_;
};

}  // namespace zorvik::engine
