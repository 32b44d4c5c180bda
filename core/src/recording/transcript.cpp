#include "recording/transcript.h"

#include <fmt/format.h>

#include <cmath>
#include <system_error>
#include <thread>

#include "config/accessors.h"
#include "handsfree/wav.h"
#include "meeting/sessions.h"
#include "meeting/transcript.h"
#include "recording/chapters.h"
#include "recording/sidecar.h"
#include "recording/titles.h"
#include "zorvik/common/fs.h"
#include "zorvik/platform/env.h"
#include "zorvik/common/text.h"

namespace zorvik::recording {
namespace fs = std::filesystem;

std::array<fs::path, 3> recording_folders() {
    const fs::path base = platform::data_dir();
    return {base / "recordings", base / "screenshots", base / "captures"};
}

Result<fs::path> check_recording_path(std::string_view text, const std::array<fs::path, 3>& folders) {
    if (trim(text).empty()) return fail("no recording given");
    if (Status nul = refuse_nul_in_path(text); !nul) return std::unexpected(nul.error());
    if (char_count(text) > 1024) return fail("that path is implausibly long for a recording");
    const fs::path given{std::string(text)};
    if (!given.is_absolute()) return failf("{} is not an absolute path", text);
    std::error_code ec;
    const fs::path canon = fs::canonical(given, ec);
    if (ec) return failf("cannot open {} ({})", text, ec.message());
    bool inside = false;
    for (const fs::path& folder : folders) {
        const fs::path root = fs::canonical(folder, ec);
        if (ec) continue;
        if (path_starts_with(canon, root)) {
            inside = true;
            break;
        }
    }
    if (!inside) return failf("{} is outside the recordings and screenshots folders", text);
    if (!fs::is_regular_file(canon, ec)) return failf("{} is not a file", text);
    return canon;
}

// The audio beside a recording is read as its sidecars are: the user's own regular file, never
// through a link.
Result<std::vector<float>> read_recording_audio(const fs::path& wav) {
    return handsfree::read_wav_16k(wav, ReadOptions{.own_only = true, .follow_links = false});
}

Result<TrackLines> transcribe_recording(const Decoding& dec, const fs::path& wav, const Progress& progress) {
    auto samples = read_recording_audio(wav);
    if (!samples) return std::unexpected(samples.error());
    TrackLines out;
    out.audio_secs = static_cast<double>(samples->size()) / 16000.0;
    std::vector<vad::Chunk> chunks = meeting::track_chunks(std::move(*samples), dec.diag);
    const std::uint64_t total = chunks.size();
    progress.emit(events::CaptureProgress{progress.video, events::CapturePhase::Transcribing, 0, total});

    const fs::path jsonl = sidecar_path(wav, "transcript.jsonl");
    std::error_code ec;
    fs::remove(jsonl, ec);
    const std::string src = wav.has_filename() ? to_valid_utf8(wav.filename().string()) : std::string();
    std::uint64_t k = 0;
    for (vad::Chunk& c : chunks) {
        ++k;
        while (dec.dictation_busy && dec.dictation_busy->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        meeting::TrackChunk chunk{std::move(c), "me", "capture", k};
        const auto t = std::chrono::steady_clock::now();
        std::vector<meeting::Line> lines =
            meeting::decode_segment(dec.decode, dec.prompt, *dec.dictionary, chunk, dec.diag);
        out.decode_time += std::chrono::steady_clock::now() - t;
        for (meeting::Line& l : lines) l.src = src;
        meeting::append_lines(
            jsonl, lines,
            [&](const fs::path& p) {
                progress.emit(events::Error{fmt::format("recording: cannot append to {}", display_path(p))});
            },
            [&](const Error& e) {
                progress.emit(events::Error{fmt::format("recording: a line would not serialise ({})", e.display())});
            });
        for (meeting::Line& l : lines) out.lines.push_back(std::move(l));
        progress.emit(events::CaptureProgress{progress.video, events::CapturePhase::Transcribing, k, total});
    }
    return out;
}

std::string audio_length_text(double audio_secs) {
    const double whole = std::floor(audio_secs);
    const std::uint64_t s = !(whole > 0.0) ? 0 : whole >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(whole);
    if (s < 3600) return fmt::format("{}:{:02} of audio", s / 60, s % 60);
    return fmt::format("{}:{:02}:{:02} of audio", s / 3600, s / 60 % 60, s % 60);
}

std::string render_recording_transcript(const fs::path& recording, const std::vector<TranscriptTurn>& turns,
                                        const std::vector<Chapter>& chapters, double audio_secs,
                                        const std::optional<std::string>& titles_label, std::string_view model_text) {
    const std::string stem = to_valid_utf8(recording.has_filename() ? recording.stem().string() : std::string());
    const std::string name = to_valid_utf8(recording.has_filename() ? recording.filename().string() : std::string());
    std::string out = fmt::format("# Recording {}\n\n", meeting::stamp_to_iso(stem));
    out += fmt::format("<!-- {} · whisper {} · chapter titles: {} -->\n\n", meeting::kAppText, model_text,
                       titles_source_label(titles_label));
    out += fmt::format("{} · {}\n\n", name, audio_length_text(audio_secs));
    if (turns.empty()) {
        out += kNoSpeechMarkdown;
        return out;
    }
    if (!chapters.empty()) {
        out += "## Chapters\n\n";
        out += render_chapter_list(chapters);
        out += "\n";
    }
    out += "## Transcript\n\n";
    bool one_speaker = true;
    for (const TranscriptTurn& t : turns) one_speaker = one_speaker && t.speaker == turns.front().speaker;
    for (const TranscriptTurn& t : turns) {
        if (one_speaker)
            out += fmt::format("{} {}\n\n", meeting::turn_stamp(t.t0), t.text);
        else
            out += fmt::format("{} {}: {}\n\n", meeting::turn_stamp(t.t0), meeting::speaker_label(t.speaker), t.text);
    }
    return out;
}

Result<RecordingTranscript> write_recording_sidecars(const fs::path& recording, const std::vector<meeting::Line>& lines,
                                                     double audio_secs, std::chrono::nanoseconds decode_time,
                                                     const config::Config& config, const events::Emit& emit,
                                                     const SidecarOptions& options) {
    RecordingTranscript r;
    r.video = recording;
    r.audio_secs = audio_secs;
    r.decode_time = decode_time;
    r.turns = meeting::build_turns(lines);
    r.chapters = build_chapters(r.turns);
    if (!r.chapters.empty() && config::local_model(config)) {
        auto named = name_chapters(r.chapters, r.turns, config, options.chat_timeout);
        if (named) {
            for (std::size_t i = 0; i < r.chapters.size() && i < named->titles.size(); ++i)
                r.chapters[i].title = std::move(named->titles[i]);
            r.titles_backend = std::move(named->label);
        } else {
            emit(events::Log{
                fmt::format("recording: chapter titles stayed as spoken ({}) — the transcript is unaffected",
                            named.error().display())});
        }
    }
    r.markdown = sidecar_path(recording, "transcript.md");
    const std::string text =
        render_recording_transcript(recording, r.turns, r.chapters, audio_secs, r.titles_backend, options.model_text);
    if (Status w = write_file_atomic(r.markdown, text, WriteOptions{.follow_links = false}); !w)
        return std::unexpected(w.error().context(fmt::format("failed to write {}", display_path(r.markdown))));
    auto notes = read_notes_meta(recording);
    if (!notes) {
        emit(events::Log{
            fmt::format("recording: the notes sidecar was left as it is ({}) — the transcript is unaffected",
                        notes.error().display())});
        return r;
    }
    notes->v = 1;
    notes->audio_secs = audio_secs;
    notes->turns = r.turns.size();
    notes->chapters = r.chapters.size();
    notes->titles_backend = titles_source_label(r.titles_backend);
    if (auto w = write_notes_meta(recording, *notes); !w)
        emit(events::Log{fmt::format("recording: the notes sidecar was not written ({}) — the transcript is unaffected",
                                     w.error().display())});
    return r;
}

Result<RecordingTranscript> transcribe_recording_file(const Decoding& dec, const config::Config& config,
                                                      const fs::path& recording, const Progress& progress,
                                                      const SidecarOptions& options) {
    fs::path wav = recording;
    wav.replace_extension("wav");
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(wav, ec)))
        return failf(
            "there is no audio beside {} — a recording is silent unless a microphone is chosen, and only the audio "
            "can be transcribed",
            display_path(recording));
    // A planted link or pipe in a sidecar's place is refused before any work is done.
    for (std::string_view name : {"transcript.md", "transcript.jsonl", "notes.json"})
        if (Status place = check_sidecar_place(sidecar_path(recording, name)); !place)
            return std::unexpected(place.error());
    auto track = transcribe_recording(dec, wav, progress);
    if (!track) return std::unexpected(track.error());
    return write_recording_sidecars(recording, track->lines, track->audio_secs, track->decode_time, config,
                                    progress.emit, options);
}

}  // namespace zorvik::recording
