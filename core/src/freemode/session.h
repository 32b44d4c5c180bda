#pragma once
// A free-mode session: the microphone records in the background while a worker cuts the
// audio into chunks by voice activity, transcribes and cleans each one and keeps the pieces
// with their times. The main loop owns the session; the worker owns only what it is handed.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "asr/asr.h"
#include "audio/capture.h"
#include "dictionary/dictionary.h"
#include "events/emit.h"
#include "freemode/refs.h"
#include "vad/vad.h"
#include "zorvik/common/channel.h"
#include "zorvik/common/clock.h"
#include "zorvik/common/logger.h"
#include "zorvik/common/result.h"

namespace zorvik::freemode {

inline constexpr auto kFreePoll = std::chrono::milliseconds(400);
inline constexpr std::size_t kFreeCutSamples = 24'000;  // 1.5 s at 16 kHz
inline constexpr auto kFreeJoinTimeout = std::chrono::seconds(90);
inline constexpr std::string_view kFreeLabel = "free";

// One decode of one 16 kHz chunk, filtered: nothing for chunks under 0.6 s, failed decodes
// and invented text. Runs on the worker only.
using ChunkDecoder = std::function<std::optional<asr::DecodedChunk>(vad::Chunk)>;

struct FreePiece {
    std::string text;  // as the cleanup returned it, not trimmed
    double t0 = 0.0;   // seconds on the worker's 16 kHz stream
    double t1 = 0.0;
};

struct FreeCapture {
    unsigned __int128 decode_ms = 0;
    std::vector<FreePiece> pieces;
    double audio_secs = 0.0;
    std::uint64_t chunks = 0;
    vad::ChunkingMode mode = vad::ChunkingMode::FixedWindow;
};

// The worker's right to the microphone's shared buffer and capture flag. Revoked when the
// worker is abandoned, so a late worker can never stop or drain a later recording.
class CaptureLease {
public:
    CaptureLease(audio::SharedBuffer buffer, audio::Capturing capturing)
        : buffer_(std::move(buffer)), capturing_(std::move(capturing)) {}
    // Everything captured so far; nothing once revoked.
    std::optional<std::vector<float>> take();
    // Lowers the capture flag unless revoked.
    void lower();
    // From now on take() gives nothing and lower() does nothing. With `stop`, lowers the flag
    // first on the worker's behalf.
    void revoke(bool stop);
    bool valid() const;

private:
    mutable std::mutex mu_;
    bool valid_ = true;
    audio::SharedBuffer buffer_;
    audio::Capturing capturing_;
};

// What a session is started with.
struct FreeStart {
    ChunkDecoder decode;
    std::shared_ptr<const dictionary::Dictionary> dictionary;
    audio::SharedBuffer buffer;
    audio::Capturing capturing;
    std::uint32_t sample_rate = 16000;
    events::Emit emit;
    Logger log = quiet_logger();
    std::filesystem::path data_dir;  // the notes live below it
    std::shared_ptr<Clock> clock = steady_clock();
    std::function<vad::Chunker()> load_chunker;  // absent: the voice-activity chunker
    std::chrono::milliseconds poll = kFreePoll;
    std::chrono::milliseconds join_timeout = kFreeJoinTimeout;
};

// The outcome the worker sends; an error when it failed.
using CaptureResult = Result<FreeCapture>;

struct FreeSession {
    Receiver<CaptureResult> result;
    std::string stamp;
    std::filesystem::path assets_dir;
    std::filesystem::path notes_dir;
    std::vector<FreeRef> refs;
    Clock::TimePoint started;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<std::atomic<bool>> finish = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> discard = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<CaptureLease> lease;
    std::chrono::milliseconds join_timeout = kFreeJoinTimeout;
    Logger log = quiet_logger();  // refs.json trouble, which never stops a finish
    std::thread worker;

    FreeSession() = default;
    FreeSession(FreeSession&&) = default;
    FreeSession& operator=(FreeSession&&) = default;
    ~FreeSession();  // a worker still running is told to drop its audio and left to end
};

// Creates the assets folder, empties the buffer, raises the capture flag and starts the
// worker. "failed to create {assets_dir}" when the folder cannot be made; then nothing runs.
Result<std::unique_ptr<FreeSession>> start_free_session(FreeStart start);

void signal_free_finish(FreeSession& s);
// Drop the audio not transcribed yet, then finish.
void signal_free_cancel(FreeSession& s);
// Ends the session without a note; removes an empty assets folder. The worker's failure, if any.
Status stop_free_session(std::unique_ptr<FreeSession> s);
Clock::Duration free_session_elapsed(const FreeSession& s);
double free_session_secs(const FreeSession& s);
// Waits (bounded) for the worker's capture. A worker that misses the deadline is left
// running with its lease revoked.
Result<FreeCapture> join_free_worker(FreeSession& s);

// The worker's body, exposed for tests.
struct WorkerContext {
    ChunkDecoder decode;
    std::shared_ptr<const dictionary::Dictionary> dictionary;
    std::shared_ptr<CaptureLease> lease;
    std::uint32_t sample_rate = 16000;
    std::shared_ptr<std::atomic<bool>> finish;
    std::shared_ptr<std::atomic<bool>> discard;
    events::Emit emit;
    Logger log = quiet_logger();
    std::shared_ptr<Clock> clock = steady_clock();
    std::function<vad::Chunker()> load_chunker;
    std::chrono::milliseconds poll = kFreePoll;
};
FreeCapture free_capture_worker(WorkerContext ctx);

// "free: captured {audio}s of audio -> {chunks} chunks, {pieces} pieces (vad {mode})"
std::string capture_log_line(const FreeCapture& c);

}  // namespace zorvik::freemode

namespace zorvik::freemode {

// Waits for the worker, weaves the note, writes refs.json and "{stamp}.md". Nothing when
// there was neither speech nor a reference (the empty assets folder is removed).
Result<std::optional<FreeNote>> finish_free_session(std::unique_ptr<FreeSession> s);

}  // namespace zorvik::freemode
