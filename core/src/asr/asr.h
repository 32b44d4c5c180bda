#pragma once
// Speech recognition with whisper.cpp and the filters that remove what it invents
// when nobody speaks.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <whisper.h>

#include "events/emit.h"
#include "events/engine_kinds.h"
#include "vad/vad.h"
#include "zorvik/common/result.h"

namespace zorvik::asr {

constexpr float kNoSpeechThreshold = 0.6f;
constexpr double kMinDecodeSeconds = 0.6;
constexpr int kDefaultThreads = 12;

extern const std::vector<std::string_view> kNonSpeechLabels;
extern const std::vector<std::string_view> kStockPhrases;

// A loaded model, shared read-only between pipelines.
class SpeechModel {
public:
    whisper_context* context() const { return ctx_.get(); }
    const std::string& path() const { return path_; }

private:
    friend Result<SpeechModel> load_speech_model(std::string_view path, const Logger& log);
    std::shared_ptr<whisper_context> ctx_;
    std::string path_;
};

struct Segment {
    std::string text;
    std::int64_t t0 = 0;  // centiseconds
    std::int64_t t1 = 0;
    float no_speech_prob = 0;
    bool valid_text = true;  // false when the recogniser's text was not UTF-8
};

// One pipeline's decoding state; used by one thread at a time.
class DecodeState {
public:
    // Runs one full decode; the segments stay until the next decode.
    Status decode(const struct RecogniserParams& params, const std::vector<float>& samples);
    std::vector<Segment> segments() const;
    whisper_state* raw() const { return state_.get(); }

private:
    friend Result<DecodeState> make_state(const SpeechModel& model, std::string_view failure);
    std::shared_ptr<whisper_context> ctx_;  // keeps the model alive as long as the state
    std::shared_ptr<whisper_state> state_;
};

// The full-decode parameters of one decode. Holds the prompt the parameters point at.
struct RecogniserParams {
    int n_threads = kDefaultThreads;
    int audio_ctx = 256;
    std::string prompt;
    // The whisper.cpp parameters; valid while this object lives.
    whisper_full_params get() const;
};

// Load time and the build line go to `log`.
Result<SpeechModel> load_speech_model(std::string_view path, const Logger& log);
Result<DecodeState> create_whisper_state(const SpeechModel& model);
Result<DecodeState> create_meeting_whisper_state(const SpeechModel& model);

// Without a setting: 12, but never more compute threads than processors this process may
// run on, since each waits for the others at every step.
int default_thread_count(int usable_processors);
// ZORVIK_THREADS read as a signed decimal; absent, anything else or a value below 1 is no setting.
std::optional<int> thread_setting(const std::optional<std::string>& value);
// The setting, else the default.
int thread_count_from(const std::optional<std::string>& value, int usable_processors);
// The count for one decode, from the default (`configured`) and the processors free just now:
// the free ones, but at least half the default. Threads that meet at every step lose time
// waiting for one another on processors other programs hold; with fewer, a busy machine does
// as well and its other work gets the rest.
int fitted_thread_count(int configured, int free_processors);
// For the decode about to start: the user's ZORVIK_THREADS as given, else the default fitted
// to the processors free now.
int thread_count();
int audio_context(double duration_seconds);
RecogniserParams asr_params(double duration_seconds, std::string_view prompt);

std::string strip_non_speech(std::string_view text);
bool is_hallucination(std::string_view text, double duration_seconds, float max_no_speech);
std::optional<std::string> collapse_repetition_loop(std::string_view text, double duration_seconds);

struct DecodedChunk {
    std::string text;
    std::chrono::nanoseconds decode_time{0};
};

// Receives the `discarded` event of a dropped stock phrase.
using DiscardedSink = std::function<void(const events::Discarded&)>;

// The filtering half of decode_and_clean_chunk: joins the segments and applies the filters.
// Log lines go to `log`.
std::optional<DecodedChunk> clean_segments(const std::vector<Segment>& segments, double duration,
                                           std::uint64_t chunk_start, std::string_view label,
                                           std::chrono::nanoseconds decode_time, const DiscardedSink& discarded,
                                           const Logger& log);

// Decodes one chunk and cleans its text. Nothing for chunks under 0.6 s, failed decodes
// and dropped stock phrases.
std::optional<DecodedChunk> decode_and_clean_chunk(DecodeState& state, std::string_view prompt, vad::Chunk chunk,
                                                   std::string_view label, const DiscardedSink& discarded,
                                                   const Logger& log);
// The same over any recogniser: `decode` runs one full decode and gives its segments.
using SegmentDecoder = std::function<Result<std::vector<Segment>>(const RecogniserParams&, const std::vector<float>&)>;
std::optional<DecodedChunk> decode_and_clean_chunk(const SegmentDecoder& decode, std::string_view prompt,
                                                   vad::Chunk chunk, std::string_view label,
                                                   const DiscardedSink& discarded, const Logger& log);

}  // namespace zorvik::asr
