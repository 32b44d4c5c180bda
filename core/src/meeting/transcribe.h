#pragma once
// Meeting chunks become transcript lines: live while a meeting records, and again offline
// from a folder's WAV segments.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "asr/asr.h"
#include "dictionary/dictionary.h"
#include "meeting/records.h"
#include "vad/vad.h"
#include "zorvik/common/channel.h"
#include "zorvik/common/logger.h"
#include "zorvik/common/result.h"

namespace zorvik::meeting {

// Diagnostic lines for standard error.
using Diag = Logger;

struct TrackChunk {
    vad::Chunk chunk;
    std::string speaker;  // "me", "them"
    std::string source;   // "mic", "sys", "capture"
    std::uint64_t seq = 0;
};

// One full recognition: the segments in the recogniser's order, or its failure. One thread
// at a time; the engine hands in a whisper decoding state, tests a script.
using Decoder =
    std::function<Result<std::vector<asr::Segment>>(const asr::RecogniserParams&, const std::vector<float>&)>;
Decoder whisper_decoder(std::shared_ptr<asr::DecodeState> state);

inline constexpr std::size_t kMinChunkSamples = 9'600;
inline constexpr int kMeetingThreads = 4;

// "audio/mic-0001.wav" for the segment file holding the chunk's first sample.
std::string chunk_src(std::string_view source, std::uint64_t start);
// Kept segments of one decode as lines.
std::vector<Line> lines_from_segments(const std::vector<asr::Segment>& segments, const dictionary::Dictionary& dict,
                                      const TrackChunk& chunk);
std::vector<Line> decode_segment(const Decoder& decode, std::string_view prompt, const dictionary::Dictionary& dict,
                                 const TrackChunk& chunk, const Diag& diag);
void append_transcript_line(const std::filesystem::path& folder, std::string_view source,
                            const std::vector<Line>& lines, const Diag& diag);
// Appends one chunk's lines to a JSONL file in one write. `cannot_open` gets the file's path,
// `bad_line` the serialiser's error of a line that is skipped.
void append_lines(const std::filesystem::path& file, const std::vector<Line>& lines,
                  const std::function<void(const std::filesystem::path&)>& cannot_open,
                  const std::function<void(const Error&)>& bad_line);

struct TranscriberContext {
    Decoder decode;
    std::string prompt;
    std::shared_ptr<const dictionary::Dictionary> dictionary;
    std::filesystem::path folder;
    std::shared_ptr<std::atomic<bool>> dictation_busy;
    std::shared_ptr<std::atomic<std::uint64_t>> lines;
    Diag diag;
    // Set at engine exit: no new chunk is decoded (the segments keep the audio).
    std::shared_ptr<std::atomic<bool>> abandoned = std::make_shared<std::atomic<bool>>(false);
};
// Decodes chunks in arrival order until the channel is closed and drained, or until the
// meeting is abandoned.
void run_meeting_transcriber(TranscriberContext ctx, Receiver<TrackChunk> chunks);

// 16 kHz samples of one segment file (16-bit PCM), or why it cannot be read.
Result<std::vector<float>> read_segment_samples(std::span<const std::uint8_t> wav);

struct TranscribeResult {
    std::uint64_t lines = 0;
    double audio_seconds = 0.0;
    std::chrono::nanoseconds decode_time{0};
};
// Re-transcribes one source from its segment files, replacing its transcript file.
Result<TranscribeResult> transcribe_session(const Decoder& decode, std::string_view prompt,
                                            const dictionary::Dictionary& dict, const std::filesystem::path& folder,
                                            std::string_view source, std::string_view speaker, const Diag& diag);
// Both sources, then transcript.md; progress lines go to `out`.
Status transcribe_meeting_dir(const Decoder& decode, std::string_view prompt, const dictionary::Dictionary& dict,
                              const std::filesystem::path& folder, std::ostream& out, const Diag& diag);

// The chunker's cut in its own mode.
std::vector<vad::Chunk> cut_chunks(vad::Chunker& chunker);
// A whole track's chunks: what is ready once at least 1.5 s is buffered, then the flush.
std::vector<vad::Chunk> track_chunks(std::vector<float> samples, const Diag& diag);

}  // namespace zorvik::meeting
