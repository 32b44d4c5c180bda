#pragma once
// ffmpeg as the recorder uses it: finding it, the one-time encoder probe, a recording run
// (x11grab, and PulseAudio for the microphone), stopping a run with "q", and joining parts.
// Every command line is an argument list passed to the program directly, never a shell.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorvik/platform/process.h"

namespace zorvik::shell {

// What every run of one recording captures: a rectangle of the X display (physical pixels,
// even sizes of at least 2) and, optionally, a PulseAudio source.
struct RecordingRegion {
    std::optional<std::string> microphone;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

using Spawner = platform::ProcessLauncher;
using Env = std::function<std::optional<std::string>(std::string_view)>;

// ZORVIK_FFMPEG when it names a file (else an error), then exe_dir/ffmpeg/ffmpeg, else the
// bare "ffmpeg" found on PATH.
std::expected<std::filesystem::path, std::string> find_ffmpeg(const Env& env,
                                                              const std::optional<std::filesystem::path>& exe_dir);
// "libopenh264", else "libx264", from `-encoders`; nothing when neither or ffmpeg cannot run.
// The first answer is kept for the life of the process.
std::optional<std::string> probe_h264_encoder(const Spawner& spawn, const std::filesystem::path& program);
// The encoder named in an `-encoders` listing (exposed for its tests).
std::optional<std::string> encoder_in_listing(std::string_view listing);

// height × width × 30 × 0.07, kept between 1 and 12 Mbit/s.
std::uint64_t video_bit_rate(std::uint32_t width, std::uint32_t height);
// The arguments of a recording run into `output` (and its .wav beside it with a microphone).
// `display` is the X display name (":0"); the region is its "+x,y" offset. Every output starts
// at the screen's first frame; with a microphone the sound is opened first, so that frame
// comes once the sound delivers, and the sound before it is cut.
std::vector<std::string> recording_args(const std::string& encoder, const RecordingRegion& r,
                                        const std::filesystem::path& output, std::string_view display);

// What a recording run's messages tell of its start: when the screen's first frame was grabbed
// (the wall clock, as ffmpeg stamps it) and, with a microphone, whether the sound was timed
// against it.
struct RunReport {
    int input = -1;  // the input whose description is being read
    std::optional<std::chrono::system_clock::time_point> screen_began;
    std::optional<bool> sound_timed;
};
// Reads one line of a recording run's messages into `report`; `screen_input` is the index of
// the screen among the run's inputs.
void read_run_line(std::string_view line, int screen_input, RunReport& report);

// A recording run that is writing its part, and the moment the part begins (the screen's first
// frame, on the steady clock).
struct RecordingRun {
    std::unique_ptr<platform::ChildProcess> child;
    std::chrono::steady_clock::time_point began;
};
// Starts a recording run (standard input piped for the stop) and waits, up to 10 s, until it
// writes its file and has said when its part begins.
std::expected<RecordingRun, std::string> start_ffmpeg(const Spawner& spawn, const std::filesystem::path& program,
                                                      const std::string& encoder, const RecordingRegion& r,
                                                      const std::filesystem::path& output, std::string_view display);
// Asks the run to end with "q" and waits up to 10 s (stretched by `slow`), then kills it.
// `path` is the file being written, for the message.
std::expected<void, std::string> stop_ffmpeg(platform::ChildProcess& child, const std::filesystem::path& path);
// Stream-copies `parts` into `destination` through a concat list in the temporary folder.
std::expected<void, std::string> concat_segments(const Spawner& spawn, const std::filesystem::path& program,
                                                 const std::vector<std::filesystem::path>& parts,
                                                 const std::filesystem::path& destination);
// The concat list's text for `parts` (exposed for its tests).
std::string concat_list_text(const std::vector<std::filesystem::path>& parts);

// The default microphone: the PulseAudio default source when `pactl` names one that is in its
// source list, else the first source listed; nothing when pactl cannot run or lists none.
std::optional<std::string> default_microphone(const Spawner& spawn);
// The source names of `pactl list short sources` (index, name, driver, ... by tabs).
std::vector<std::string> pulse_source_names(std::string_view listing);

}  // namespace zorvik::shell
