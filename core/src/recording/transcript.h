#pragma once
// A screen recording's transcript: its 16 kHz track decoded chunk by chunk into a JSONL
// sidecar, then speaker turns, chapters, a Markdown sidecar and the counts in the notes
// sidecar.
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "dictionary/dictionary.h"
#include "events/emit.h"
#include "events/events.h"
#include "events/records.h"
#include "meeting/records.h"
#include "meeting/transcribe.h"
#include "zorvik/common/logger.h"
#include "zorvik/common/result.h"

namespace zorvik::recording {

using events::Chapter;
using events::TranscriptTurn;

inline constexpr std::string_view kNoSpeechMarkdown =
    "_No speech was transcribed. The recording's audio track is silent or holds no speech._\n";

// recordings, screenshots, captures under the data folder; neither canonical nor created.
std::array<std::filesystem::path, 3> recording_folders();
// The canonical recording, or the refusal text.
Result<std::filesystem::path> check_recording_path(
    std::string_view text, const std::array<std::filesystem::path, 3>& folders = recording_folders());

// 16 kHz mono samples of a WAV file of any rate, width and channel count.
Result<std::vector<float>> read_recording_audio(const std::filesystem::path& wav);

// Where progress and the job's own problems go: the path as the caller gave it.
struct Progress {
    std::string video;
    events::Emit emit;
};

struct Decoding {
    meeting::Decoder decode;
    std::string prompt;
    std::shared_ptr<const dictionary::Dictionary> dictionary;
    std::shared_ptr<std::atomic<bool>> dictation_busy;  // decoding waits while it is set
    Logger diag;
};

struct TrackLines {
    std::vector<meeting::Line> lines;
    double audio_secs = 0.0;
    std::chrono::nanoseconds decode_time{0};
};
Result<TrackLines> transcribe_recording(const Decoding& dec, const std::filesystem::path& wav,
                                        const Progress& progress);

struct RecordingTranscript {
    std::filesystem::path video;
    std::filesystem::path markdown;
    std::vector<TranscriptTurn> turns;
    std::vector<Chapter> chapters;
    std::optional<std::string> titles_backend;
    std::chrono::nanoseconds decode_time{0};
    double audio_secs = 0.0;
};

struct SidecarOptions {
    std::chrono::milliseconds chat_timeout{60'000};
    std::string model_text;  // the speech model's path as shown in the Markdown header
};

Result<RecordingTranscript> write_recording_sidecars(const std::filesystem::path& recording,
                                                     const std::vector<meeting::Line>& lines, double audio_secs,
                                                     std::chrono::nanoseconds decode_time, const config::Config& config,
                                                     const events::Emit& emit, const SidecarOptions& options);

std::string render_recording_transcript(const std::filesystem::path& recording,
                                        const std::vector<TranscriptTurn>& turns, const std::vector<Chapter>& chapters,
                                        double audio_secs, const std::optional<std::string>& titles_label,
                                        std::string_view model_text);

// "9:05 of audio", "1:02:03 of audio".
std::string audio_length_text(double audio_secs);

// The whole job for one recording: its WAV beside it, then every sidecar.
Result<RecordingTranscript> transcribe_recording_file(const Decoding& dec, const config::Config& config,
                                                      const std::filesystem::path& recording, const Progress& progress,
                                                      const SidecarOptions& options);

}  // namespace zorvik::recording
