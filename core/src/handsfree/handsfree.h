#pragma once
// Hands-free use without the desktop: notes from WAV files and live listening that prints
// each chunk it hears.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "asr/asr.h"
#include "dictionary/dictionary.h"
#include "events/emit.h"
#include "vad/vad.h"
#include "zorvik/common/logger.h"
#include "zorvik/common/result.h"
#include "zorvik/platform/audio.h"

namespace zorvik::handsfree {

inline constexpr std::size_t kCutAbove = 24000;  // 1.5 s at 16 kHz pending before cutting

// What a run prints goes to `out`; the recogniser's reasons go to `log`; events to `emit`.
struct Output {
    std::ostream& out;
    events::Emit emit;
    Logger log;
};

struct HandsFreeNote {
    std::filesystem::path path;
    std::string text;
    std::uint64_t decode_ms = 0;
    std::uint64_t chunks = 0;
    double audio_secs = 0;
    vad::ChunkingMode mode = vad::ChunkingMode::FixedWindow;
};

// The note file's whole content.
std::string note_content(std::string_view stamp, const HandsFreeNote& note);

// A note in `notes_dir` from the WAV file; nothing when no speech was found. When the note
// cannot be written the cleaned text is printed to `out` before the error returns, so it is
// never lost.
Result<std::optional<HandsFreeNote>> handsfree_note(asr::DecodeState& state, std::string_view prompt,
                                                    const dictionary::Dictionary& dict,
                                                    const std::filesystem::path& wav,
                                                    const std::filesystem::path& notes_dir, const Output& o);

// The engine's summary of a note (or of none).
void print_note_summary(std::ostream& out, const std::optional<HandsFreeNote>& note);

void headless_chunk_report(std::string_view prompt, const dictionary::Dictionary& dict, asr::DecodeState& state,
                           vad::Chunk chunk, std::uint64_t& counter, const Output& o);

// Blocks until `seconds` have passed, or for ever without them.
Status handsfree_listen(asr::DecodeState& state, std::string_view prompt, const dictionary::Dictionary& dict,
                        platform::AudioHost& host, std::optional<std::string> device,
                        std::optional<std::uint64_t> seconds, const Output& o);

// "+12" and "12" give 12; anything else is absent.
std::optional<std::uint64_t> parse_seconds(std::string_view text);

}  // namespace zorvik::handsfree
