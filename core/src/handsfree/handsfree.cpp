#include "handsfree/handsfree.h"

#include <charconv>
#include <thread>

#include <fmt/format.h>

#include "audio/capture.h"
#include "audio/resample.h"
#include "audio/state.h"
#include "cleanup/cleanup.h"
#include "handsfree/wav.h"
#include "history/notes.h"
#include "zorvik/common/text.h"

namespace zorvik::handsfree {
namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string clean_rules_only(std::string_view raw, const dictionary::Dictionary& dict, const Logger& log) {
    return cleanup::clean_transcript(raw, uia::FocusContext{}, nullptr, dict, config::EscalationMode::Never, log).text;
}

asr::DiscardedSink discarded_to(const events::Emit& emit) {
    return [emit](const events::Discarded& d) {
        if (emit) emit(d);
    };
}

std::uint64_t whole_ms(std::chrono::nanoseconds d) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

std::optional<std::uint64_t> parse_seconds(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || p != text.data() + text.size()) return std::nullopt;
    return v;
}

std::string note_content(std::string_view stamp, const HandsFreeNote& note) {
    return fmt::format("---\nrecorded: {}Z\naudio_seconds: {:.1f}\nchunks: {}\nvad: {}\n---\n\n{}\n", stamp,
                       note.audio_secs, note.chunks, vad::to_string(note.mode), note.text);
}

Result<std::optional<HandsFreeNote>> handsfree_note(asr::DecodeState& state, std::string_view prompt,
                                                    const dictionary::Dictionary& dict,
                                                    const std::filesystem::path& wav,
                                                    const std::filesystem::path& notes_dir, const Output& o) {
    auto read = read_wav_16k(wav);
    if (!read) return std::unexpected(read.error());
    std::vector<float> samples = std::move(*read);

    HandsFreeNote note;
    note.audio_secs = static_cast<double>(samples.size()) / 16000.0;
    vad::Chunker chunker = vad::load_vad_chunker(o.log);
    note.mode = chunker.mode();
    chunker.buffer = std::move(samples);
    std::vector<vad::Chunk> chunks;
    auto cut = [&](bool final) {
        return chunker.fixed_window ? vad::chunk_by_energy(chunker, final) : vad::chunk_by_vad(chunker, final);
    };
    if (chunker.buffer.size() >= kCutAbove) chunks = cut(false);
    for (vad::Chunk& c : vad::flush_chunks(chunker)) chunks.push_back(std::move(c));

    std::vector<std::string> kept;
    std::chrono::nanoseconds decode{0};
    for (vad::Chunk& c : chunks) {
        ++note.chunks;
        o.out << fmt::format("  chunk {}: {:.1f}s at {:.1f}s\n", note.chunks,
                             static_cast<double>(c.samples.size()) / 16000.0, static_cast<double>(c.start) / 16000.0)
              << std::flush;
        auto r = asr::decode_and_clean_chunk(state, prompt, std::move(c), "hands-free", discarded_to(o.emit), o.log);
        if (!r) continue;
        decode += r->decode_time;
        if (!r->text.empty()) kept.push_back(std::move(r->text));
    }
    note.decode_ms = whole_ms(decode);
    std::string joined;
    for (const std::string& t : kept) {
        if (!joined.empty()) joined += ' ';
        joined += t;
    }
    note.text = std::string(trimmed(clean_rules_only(joined, dict, o.log)));
    if (note.text.empty()) return std::optional<HandsFreeNote>{};

    auto path = history::write_new_note(notes_dir, [&](std::string_view stamp) { return note_content(stamp, note); });
    if (!path) {
        // The recognised text is the user's; show it before reporting the failure.
        o.out << "\n  -> " << note.text << "\n" << std::flush;
        return std::unexpected(path.error());
    }
    note.path = *path;
    return std::optional<HandsFreeNote>{std::move(note)};
}

void print_note_summary(std::ostream& out, const std::optional<HandsFreeNote>& note) {
    if (!note) {
        out << "\nno speech found — no note written\n";
        return;
    }
    out << fmt::format("\n{:.1f}s audio | {} chunks | decode {} ms | vad {}\n  -> {}\n  saved {}\n", note->audio_secs,
                       note->chunks, note->decode_ms, vad::to_string(note->mode), note->text, note->path.string());
}

void headless_chunk_report(std::string_view prompt, const dictionary::Dictionary& dict, asr::DecodeState& state,
                           vad::Chunk chunk, std::uint64_t& counter, const Output& o) {
    ++counter;
    const double start = static_cast<double>(chunk.start) / 16000.0;
    const double length = static_cast<double>(chunk.samples.size()) / 16000.0;
    auto r = asr::decode_and_clean_chunk(state, prompt, std::move(chunk), "headless", discarded_to(o.emit), o.log);
    if (!r) return;
    const std::string text = clean_rules_only(r->text, dict, o.log);
    o.out << fmt::format("  chunk {} at {:.1f}s ({:.1f}s audio, decoded in {} ms)\n", counter, start, length,
                         whole_ms(r->decode_time));
    const std::string_view t = trimmed(text);
    o.out << "  -> " << (t.empty() ? std::string_view("(nothing spoken)") : t) << "\n" << std::flush;
}

Status handsfree_listen(asr::DecodeState& state, std::string_view prompt, const dictionary::Dictionary& dict,
                        platform::AudioHost& host, std::optional<std::string> device,
                        std::optional<std::uint64_t> seconds, const Output& o) {
    audio::AudioState audio_state;
    auto capturing = std::make_shared<std::atomic<bool>>(false);
    auto buffer = std::make_shared<audio::CaptureBuffer>();
    auto peak = std::make_shared<std::atomic<std::uint32_t>>(0);
    std::optional<std::string_view> name;
    if (device) name = *device;
    auto opened = audio::open_microphone(host, capturing, buffer, peak, name, o.emit, o.log, audio_state);
    if (!opened) return std::unexpected(opened.error());
    if (auto s = opened->stream->start(); !s)
        return std::unexpected(s.error().context("microphone stream would not start"));

    vad::Chunker chunker = vad::load_vad_chunker(o.log);
    o.out << "vad: " << vad::to_string(chunker.mode()) << "\n";
    if (seconds)
        o.out << fmt::format("listening for {}s — speak\n", *seconds);
    else
        o.out << "listening — speak; Ctrl+C to stop\n";
    o.out << std::flush;
    capturing->store(true);
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (seconds) deadline = std::chrono::steady_clock::now() + std::chrono::seconds(*seconds);

    std::uint64_t counter = 0;
    auto drain = [&](bool final_pass) {
        std::vector<float> got = buffer->take();
        if (!got.empty()) {
            std::vector<float> s16 = audio::resample_to_16k(got, opened->rate);
            chunker.buffer.insert(chunker.buffer.end(), s16.begin(), s16.end());
        }
        if (chunker.buffer.size() >= kCutAbove) {
            auto chunks =
                chunker.fixed_window ? vad::chunk_by_energy(chunker, false) : vad::chunk_by_vad(chunker, false);
            for (vad::Chunk& c : chunks) headless_chunk_report(prompt, dict, state, std::move(c), counter, o);
        }
        if (final_pass)
            for (vad::Chunk& c : vad::flush_chunks(chunker))
                headless_chunk_report(prompt, dict, state, std::move(c), counter, o);
    };
    for (;;) {
        if (deadline && std::chrono::steady_clock::now() >= *deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        drain(false);
    }
    capturing->store(false);
    drain(true);
    o.out << fmt::format("\n{} chunk(s) decoded\n", counter) << std::flush;
    return {};
}

}  // namespace zorvik::handsfree
