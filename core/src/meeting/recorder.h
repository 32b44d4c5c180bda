#pragma once
// A meeting: the microphone and the system's output on one timeline, each track writing
// its WAV segments and cutting chunks for one live transcriber.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "config/config.h"
#include "dictionary/dictionary.h"
#include "audio/state.h"
#include "events/emit.h"
#include "meeting/records.h"
#include "meeting/transcribe.h"
#include "vad/vad.h"
#include "zorvik/common/clock.h"
#include "zorvik/common/result.h"
#include "zorvik/platform/audio.h"

namespace zorvik::meeting {

inline constexpr auto kTick = std::chrono::milliseconds(400);
inline constexpr auto kReadyTimeout = std::chrono::seconds(5);
inline constexpr auto kProgressInterval = std::chrono::seconds(5);
inline constexpr std::uint64_t kGapThresholdSamples = 4'000;  // 0.25 s
inline constexpr std::uint64_t kPadLogInterval = 960'000;

// What became of the system-audio track: nothing yet, its stream, or why it is missing.
class LoopbackSlot {
public:
    void set(std::variant<StreamMeta, std::string> v) {
        std::lock_guard lk(mu_);
        value_ = std::move(v);
    }
    std::optional<std::variant<StreamMeta, std::string>> take() {
        std::lock_guard lk(mu_);
        return std::exchange(value_, std::nullopt);
    }

private:
    std::mutex mu_;
    std::optional<std::variant<StreamMeta, std::string>> value_;
};

// Everything a meeting takes from the engine.
struct MeetingDeps {
    std::shared_ptr<platform::AudioHost> audio;
    // The microphone's status and cue windows, shared with the engine's own capture.
    std::shared_ptr<audio::AudioState> audio_state = std::make_shared<audio::AudioState>();
    // A fresh decoding state for this meeting's transcriber.
    std::function<Result<Decoder>()> make_decoder;
    std::string prompt;
    std::shared_ptr<const dictionary::Dictionary> dictionary;
    std::shared_ptr<std::atomic<bool>> dictation_busy;
    std::optional<std::string> input_device;  // none: the system default
    bool ipc = false;
    std::string model_text;
    events::Emit emit;
    Diag diag;
    std::shared_ptr<Clock> clock = steady_clock();
    std::filesystem::path sessions;
    std::function<vad::Chunker()> load_chunker;  // absent: the voice-activity chunker or fixed windows
};

// Signalled when the transcriber thread has ended.
class Done {
public:
    void set() {
        {
            std::lock_guard lk(mu_);
            done_ = true;
        }
        cv_.notify_all();
    }
    bool wait_for(std::chrono::milliseconds d) {
        std::unique_lock lk(mu_);
        return cv_.wait_for(lk, d, [&] { return done_; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool done_ = false;
};

// How long engine exit waits for a decode already under way.
inline constexpr auto kAbandonDecodeWait = std::chrono::seconds(10);

struct MeetingHandle {
    std::filesystem::path folder;
    std::vector<std::thread> recorders;  // microphone first
    Meta meta;
    Clock::TimePoint start;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<std::atomic<bool>> stop;
    std::thread transcriber;
    std::shared_ptr<Done> transcriber_done = std::make_shared<Done>();
    std::shared_ptr<std::atomic<bool>> abandoned = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<std::uint64_t>> lines;
    std::shared_ptr<LoopbackSlot> loopback;
    events::Emit emit;

    MeetingHandle() = default;
    MeetingHandle(MeetingHandle&&) = default;
    ~MeetingHandle();

    double elapsed_secs() const;
    std::string dir_text() const;
};

Result<std::unique_ptr<MeetingHandle>> start_meeting(MeetingDeps deps, bool mic_only);

// Engine exit: the tracks close their segments; the transcriber decodes nothing more and
// only a decode already under way is waited for (bounded), so the process never ends in
// the middle of one. No file is written.
void abandon_meeting(MeetingHandle& handle);

// "silero" when voice activity cut the chunks, else "fixed-window".
std::string_view vad_text(vad::ChunkingMode mode);

}  // namespace zorvik::meeting
