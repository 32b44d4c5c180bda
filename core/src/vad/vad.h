#pragma once
// Cutting long audio into chunks for the recogniser: by voice activity when the Silero
// model loads, otherwise every 28 s at the quietest tenth of a second near the limit.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "zorvik/common/logger.h"

struct whisper_vad_context;

namespace zorvik::vad {

constexpr std::uint64_t kSampleRate = 16000;
constexpr std::size_t kMaxWindow = 448000;  // 28 s

// 16 kHz mono samples with their absolute offset, in samples, from the first sample fed.
struct Chunk {
    std::vector<float> samples;
    std::uint64_t start = 0;
};

enum class ChunkingMode { Vad, FixedWindow };
std::string_view to_string(ChunkingMode mode);  // "Vad" / "FixedWindow"

// What detection found in the buffer: start and end in centiseconds, in time order.
struct SpeechSegment {
    float t0 = 0;
    float t1 = 0;
};

struct VadContextDeleter {
    void operator()(whisper_vad_context* ctx) const;
};

struct Chunker {
    std::unique_ptr<whisper_vad_context, VadContextDeleter> context;  // absent: fixed windows
    std::vector<float> buffer;
    std::uint64_t consumed = 0;
    bool fixed_window = true;
    Logger log = quiet_logger();  // load failures and detection failures

    ChunkingMode mode() const { return fixed_window ? ChunkingMode::FixedWindow : ChunkingMode::Vad; }
};

// Never fails: without a loadable model the chunker cuts fixed windows (and says so once).
// The chunker keeps `log` for what it has to say later.
Chunker load_vad_chunker(Logger log);

std::vector<Chunk> chunk_by_vad(Chunker& c, bool final);
std::vector<Chunk> chunk_by_energy(Chunker& c, bool final);
// The last chunks once the audio has ended.
std::vector<Chunk> flush_chunks(Chunker& c);

// The cutting rule of chunk_by_vad over segments already detected; detection failure is
// handled by the caller. Exposed so the rule can be driven with scripted segments.
std::vector<Chunk> take_segments(Chunker& c, const std::vector<SpeechSegment>& segments, bool final);

}  // namespace zorvik::vad
