#include "meeting/transcribe.h"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>
#include <thread>

#include "meeting/segments.h"
#include "meeting/transcript.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/text.h"

namespace zorvik::meeting {
namespace fs = std::filesystem;

Decoder whisper_decoder(std::shared_ptr<asr::DecodeState> state) {
    return [state](const asr::RecogniserParams& p,
                   const std::vector<float>& samples) -> Result<std::vector<asr::Segment>> {
        if (auto s = state->decode(p, samples); !s) return std::unexpected(s.error());
        return state->segments();
    };
}

std::string chunk_src(std::string_view source, std::uint64_t start) {
    return fmt::format("audio/{}-{:04}.wav", source, start / SEGMENT_SAMPLES + 1);
}

std::vector<Line> lines_from_segments(const std::vector<asr::Segment>& segments, const dictionary::Dictionary& dict,
                                      const TrackChunk& chunk) {
    std::vector<Line> out;
    const double offset = static_cast<double>(chunk.chunk.start) / 16000.0;
    const std::string src = chunk_src(chunk.source, chunk.chunk.start);
    for (const asr::Segment& s : segments) {
        if (s.no_speech_prob > asr::kNoSpeechThreshold) continue;
        if (!s.valid_text) continue;
        std::string text = dictionary::apply_replacements(dict, asr::strip_non_speech(trim(s.text)));
        if (trim(text).empty()) continue;
        Line l;
        l.t0 = static_cast<double>(s.t0) / 100.0 + offset;
        l.t1 = static_cast<double>(s.t1) / 100.0 + offset;
        l.speaker = chunk.speaker;
        l.text = std::move(text);
        l.no_speech = s.no_speech_prob;
        l.chunk = chunk.seq;
        l.src = src;
        out.push_back(std::move(l));
    }
    return out;
}

std::vector<Line> decode_segment(const Decoder& decode, std::string_view prompt, const dictionary::Dictionary& dict,
                                 const TrackChunk& chunk, const Diag& diag) {
    const double duration = static_cast<double>(chunk.chunk.samples.size()) / 16000.0;
    if (chunk.chunk.samples.size() < kMinChunkSamples) return {};
    asr::RecogniserParams params = asr::asr_params(duration, prompt);
    params.n_threads = kMeetingThreads;
    auto segments = decode(params, chunk.chunk.samples);
    if (!segments) {
        diag(fmt::format("meeting: decode failed for {} chunk {} at {:.1f}s", chunk.source, chunk.seq,
                         static_cast<double>(chunk.chunk.start) / 16000.0));
        return {};
    }
    return lines_from_segments(*segments, dict, chunk);
}

void append_lines(const fs::path& file, const std::vector<Line>& lines,
                  const std::function<void(const fs::path&)>& cannot_open,
                  const std::function<void(const Error&)>& bad_line) {
    if (lines.empty()) return;
    // Only a regular file of this user, never through a link planted in its place.
    auto opened = open_regular_file(file, "ab", ReadOptions{.follow_links = false});
    if (!opened) {
        cannot_open(file);
        return;
    }
    File f = std::move(*opened);
    std::string block;
    for (const Line& l : lines) {
        auto text = serialize_line(l);
        if (!text) {
            bad_line(text.error());
            continue;
        }
        block += *text;
        block += '\n';
    }
    // One write per chunk, so a reader sees whole lines as far as it can.
    (void)std::fwrite(block.data(), 1, block.size(), f.get());
    (void)std::fflush(f.get());
}

void append_transcript_line(const fs::path& folder, std::string_view source, const std::vector<Line>& lines,
                            const Diag& diag) {
    append_lines(
        folder / transcript_file_name(source), lines,
        [&](const fs::path& path) { diag(fmt::format("meeting: cannot append to {}", display_path(path))); },
        [&](const Error& e) { diag(fmt::format("meeting: line would not serialise ({})", e.display())); });
}

void run_meeting_transcriber(TranscriberContext ctx, Receiver<TrackChunk> chunks) {
    while (auto chunk = chunks.recv()) {
        while (ctx.dictation_busy && ctx.dictation_busy->load() && !ctx.abandoned->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (ctx.abandoned->load()) return;
        std::vector<Line> lines = decode_segment(ctx.decode, ctx.prompt, *ctx.dictionary, *chunk, ctx.diag);
        ctx.lines->fetch_add(lines.size());
        append_transcript_line(ctx.folder, chunk->source, lines, ctx.diag);
    }
}

namespace {
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
}  // namespace

Result<std::vector<float>> read_segment_samples(std::span<const std::uint8_t> wav) {
    if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(wav.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF WAVE file");
    std::size_t pos = 12;
    bool have_fmt = false;
    while (pos + 8 <= wav.size()) {
        const std::uint8_t* id = wav.data() + pos;
        const std::uint64_t size = le32(id + 4);
        const std::size_t body = pos + 8;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (size < 16 || body + 16 > wav.size()) return fail("the format chunk is cut short");
            const std::uint16_t format = le16(wav.data() + body);
            const std::uint16_t channels = le16(wav.data() + body + 2);
            const std::uint16_t bits = le16(wav.data() + body + 14);
            if (format != 1 || bits != 16 || channels != 1) return fail("not 16-bit mono PCM");
            have_fmt = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!have_fmt) return fail("data before the format chunk");
            // A segment left open by a crash still says 0 here: it yields no samples.
            const std::size_t bytes = static_cast<std::size_t>(std::min<std::uint64_t>(size, wav.size() - body));
            std::vector<float> out(bytes / 2);
            for (std::size_t i = 0; i < out.size(); ++i)
                out[i] = static_cast<float>(static_cast<std::int16_t>(le16(wav.data() + body + 2 * i))) / 32767.0f;
            return out;
        }
        if (size > wav.size() - body) break;
        pos = body + static_cast<std::size_t>(size) + (size & 1);
    }
    return fail(have_fmt ? "no data chunk" : "no format chunk");
}

std::vector<vad::Chunk> cut_chunks(vad::Chunker& chunker) {
    return chunker.fixed_window ? vad::chunk_by_energy(chunker, false) : vad::chunk_by_vad(chunker, false);
}

std::vector<vad::Chunk> track_chunks(std::vector<float> samples, const Diag& diag) {
    vad::Chunker chunker = vad::load_vad_chunker(diag);
    chunker.buffer = std::move(samples);
    std::vector<vad::Chunk> chunks;
    if (chunker.buffer.size() >= 24'000) chunks = cut_chunks(chunker);
    for (vad::Chunk& c : vad::flush_chunks(chunker)) chunks.push_back(std::move(c));
    return chunks;
}

Result<TranscribeResult> transcribe_session(const Decoder& decode, std::string_view prompt,
                                            const dictionary::Dictionary& dict, const fs::path& folder,
                                            std::string_view source, std::string_view speaker, const Diag& diag) {
    const fs::path audio = folder / "audio";
    std::error_code ec;
    fs::directory_iterator it(audio, ec);
    if (ec)
        return std::unexpected(
            Error(ec.message()).context(fmt::format("no audio directory at {}", display_path(audio))));
    std::vector<std::pair<std::string, fs::path>> files;
    const std::string prefix = std::string(source) + "-";
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (!is_valid_utf8(name) || !name.starts_with(prefix) || !name.ends_with(".wav")) continue;
        files.emplace_back(name, it->path());
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) return TranscribeResult{};

    std::vector<float> samples;
    for (const auto& [name, path] : files) {
        // A minute's segment is a few MiB; a larger file, or a link, is not one of ours.
        auto bytes = read_file(
            path, ReadOptions{.max_bytes = kMaxSessionFileBytes * 2, .own_only = true, .follow_links = false});
        if (!bytes) {
            diag(fmt::format("meeting: skipping torn segment {} ({})", display_path(path), bytes.error().display()));
            continue;
        }
        auto s = read_segment_samples(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        if (!s) {
            diag(fmt::format("meeting: skipping torn segment {} ({})", display_path(path), s.error().display()));
            continue;
        }
        samples.insert(samples.end(), s->begin(), s->end());
    }
    TranscribeResult result;
    result.audio_seconds = static_cast<double>(samples.size()) / 16000.0;

    std::vector<vad::Chunk> chunks = track_chunks(std::move(samples), diag);

    fs::remove(folder / transcript_file_name(source), ec);
    std::uint64_t seq = 0;
    for (vad::Chunk& c : chunks) {
        TrackChunk tc{std::move(c), std::string(speaker), std::string(source), ++seq};
        const auto t = std::chrono::steady_clock::now();
        std::vector<Line> lines = decode_segment(decode, prompt, dict, tc, diag);
        result.decode_time += std::chrono::steady_clock::now() - t;
        append_transcript_line(folder, source, lines, diag);
        result.lines += lines.size();
    }
    return result;
}

Status transcribe_meeting_dir(const Decoder& decode, std::string_view prompt, const dictionary::Dictionary& dict,
                              const fs::path& folder, std::ostream& out, const Diag& diag) {
    for (auto [source, speaker] : {std::pair{"mic", "me"}, std::pair{"sys", "them"}}) {
        auto r = transcribe_session(decode, prompt, dict, folder, source, speaker, diag);
        if (!r) return std::unexpected(r.error());
        if (r->audio_seconds == 0.0) {
            out << source << ": no audio\n";
        } else {
            const double secs = std::chrono::duration<double>(r->decode_time).count();
            out << fmt::format("{}: {:.1f}s audio -> {} lines in {:.1f}s (RTF {:.2f})\n", source, r->audio_seconds,
                               r->lines, secs, secs / r->audio_seconds);
        }
        out.flush();
    }
    auto turns = write_meeting_transcript(folder);
    if (!turns) return std::unexpected(turns.error());
    out << fmt::format("merged: {} turns -> {}\n", turns->size(), display_path(folder / "transcript.md"));
    out.flush();
    return {};
}

}  // namespace zorvik::meeting
