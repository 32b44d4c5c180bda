#pragma once
// The dictation recogniser as the main loop uses it: a loaded model with its decoding state.
// Tests put a recogniser with scripted segments in its place.
#include <memory>
#include <vector>

#include "asr.h"

namespace zorvik::engine {

class Recognizer {
public:
    virtual ~Recognizer() = default;
    virtual Status decode(const RecogniserParams& params, const std::vector<float>& samples) = 0;
    virtual std::vector<Segment> segments() const = 0;
};

class WhisperRecognizer : public Recognizer {
public:
    WhisperRecognizer(SpeechModel model, DecodeState state) : model_(std::move(model)), state_(std::move(state)) {}
    Status decode(const RecogniserParams& params, const std::vector<float>& samples) override {
        return state_.decode(params, samples);
    }
    std::vector<Segment> segments() const override { return state_.segments(); }
    const SpeechModel& model() const { return model_; }

private:
    SpeechModel model_;
    DecodeState state_;
};

}  // namespace zorvik::engine
