#include "vad/vad.h"

#include <fmt/format.h>
#include <whisper.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "zorvik/common/fs.h"
#include "zorvik/common/result.h"
#include "zorvik/common/text.h"
#include "zorvik/platform/env.h"

namespace zorvik::vad {
namespace {

constexpr const char* kDefaultModel = "models/ggml-silero-v5.1.2.bin";
constexpr std::size_t kDeferMargin = 6400;     // a segment ending this close to the end may still grow
constexpr std::size_t kTrimAbove = 80000;      // 5 s without speech ...
constexpr std::size_t kKeepAfterTrim = 16000;  // ... is cut back to its last second
constexpr std::size_t kSearchFrom = 432000;    // 27 s
constexpr std::size_t kWindow = 1600;          // 100 ms
constexpr std::size_t kHop = 800;

whisper_vad_params detection_params() {
    whisper_vad_params p = whisper_vad_default_params();
    p.threshold = 0.5f;
    p.min_speech_duration_ms = 250;
    p.min_silence_duration_ms = 700;
    p.max_speech_duration_s = 28.0f;
    p.speech_pad_ms = 200;
    p.samples_overlap = 0.1f;
    return p;
}

// Centiseconds to a sample index: negative gives 0, the cast saturates, then limited to d.
std::uint64_t to_sample(float cs, std::uint64_t d) {
    const float x = (cs / 100.0f) * 16000.0f;
    std::uint64_t s;
    if (!(x > 0.0f))
        s = 0;  // also NaN
    else if (x >= 18446744073709551615.0f)
        s = std::numeric_limits<std::uint64_t>::max();
    else
        s = static_cast<std::uint64_t>(x);
    return std::min(s, d);
}

// The published Silero file lists its STFT basis extents in the converter's order
// (258, 1, 256) while whisper.cpp wants ggml's order (256, 1, 258); the data itself is
// already laid out for ggml. Loading from memory with the header put right lets the
// published file load unchanged on disk. Every file goes this way: whisper.cpp does not free
// what it built when it refuses a tensor's shape, so the unfixed file is never offered to it.
// The published voice-activity models are a few MB.
constexpr std::uintmax_t kMaxVadModelBytes = std::uintmax_t{256} << 20;

struct MemoryReader {
    std::string bytes;
    std::size_t pos = 0;
};

whisper_vad_context* load_with_basis_header_fixed(const std::string& path, whisper_vad_context_params cp) {
    // A model file the user named: read whoever owns it, a regular file within the bound.
    auto bytes = read_file(path, named_file(kMaxVadModelBytes));
    if (!bytes) return nullptr;
    MemoryReader r;
    r.bytes = std::move(*bytes);
    static constexpr std::string_view name = "_model.stft.forward_basis_buffer";
    if (const std::size_t at = r.bytes.find(name); at != std::string::npos && at >= 12) {
        std::int32_t ne[3];
        std::memcpy(ne, r.bytes.data() + at - 12, 12);
        if (ne[0] == 258 && ne[1] == 1 && ne[2] == 256) {
            std::swap(ne[0], ne[2]);
            std::memcpy(r.bytes.data() + at - 12, ne, 12);
        }
    }
    whisper_model_loader loader{};
    loader.context = &r;
    loader.read = [](void* ctx, void* out, std::size_t n) -> std::size_t {
        auto* m = static_cast<MemoryReader*>(ctx);
        const std::size_t k = std::min(n, m->bytes.size() - m->pos);
        std::memcpy(out, m->bytes.data() + m->pos, k);
        m->pos += k;
        return k;
    };
    loader.eof = [](void* ctx) -> bool {
        auto* m = static_cast<MemoryReader*>(ctx);
        return m->pos >= m->bytes.size();
    };
    loader.close = [](void*) {};
    return whisper_vad_init_with_params(&loader, cp);
}

Chunk take_front(Chunker& c, std::size_t n) {
    Chunk out;
    out.start = c.consumed;
    out.samples.assign(c.buffer.begin(), c.buffer.begin() + static_cast<std::ptrdiff_t>(n));
    c.buffer.erase(c.buffer.begin(), c.buffer.begin() + static_cast<std::ptrdiff_t>(n));
    c.consumed += n;
    return out;
}

void drop_front(Chunker& c, std::size_t n) {
    c.buffer.erase(c.buffer.begin(), c.buffer.begin() + static_cast<std::ptrdiff_t>(n));
    c.consumed += n;
}

}  // namespace

std::string_view to_string(ChunkingMode mode) { return mode == ChunkingMode::Vad ? "Vad" : "FixedWindow"; }

void VadContextDeleter::operator()(whisper_vad_context* ctx) const { whisper_vad_free(ctx); }

Chunker load_vad_chunker(Logger log) {
    std::string path = kDefaultModel;
    if (auto v = platform::env_text("ZORVIK_VAD_MODEL")) path = *v;
    whisper_vad_context_params cp = whisper_vad_default_context_params();
    cp.n_threads = 2;
    cp.use_gpu = false;
    cp.gpu_device = 0;
    Chunker c;
    c.log = std::move(log);
    c.context.reset(load_with_basis_header_fixed(path, cp));
    if (c.context) {
        c.fixed_window = false;
    } else {
        const Error e(fmt::format("failed to load VAD model at {}", path));
        c.log(fmt::format("vad: {} - falling back to fixed {}s windows", e.message(), 28));
    }
    return c;
}

std::vector<Chunk> take_segments(Chunker& c, const std::vector<SpeechSegment>& segments, bool final) {
    std::vector<Chunk> out;
    const std::uint64_t d = c.buffer.size();
    if (segments.empty()) {
        if (final)
            drop_front(c, c.buffer.size());
        else if (d > kTrimAbove)
            drop_front(c, c.buffer.size() - kKeepAfterTrim);
        return out;
    }
    const std::uint64_t base = c.consumed;
    std::uint64_t dropped = 0;  // samples already removed from the front during this call
    for (const auto& seg : segments) {
        const std::uint64_t s = to_sample(seg.t0, d);
        const std::uint64_t e = to_sample(seg.t1, d);
        if (s >= e) continue;
        if (!final && e + kDeferMargin > d) break;
        // A segment reaching back into audio already handed out keeps only its new part.
        const std::uint64_t from = std::max(s, dropped);
        if (from >= e) continue;
        Chunk chunk;
        chunk.start = base + from;
        chunk.samples.assign(c.buffer.begin() + static_cast<std::ptrdiff_t>(from - dropped),
                             c.buffer.begin() + static_cast<std::ptrdiff_t>(e - dropped));
        out.push_back(std::move(chunk));
        drop_front(c, static_cast<std::size_t>(e - dropped));
        dropped = e;
    }
    return out;
}

std::vector<Chunk> chunk_by_vad(Chunker& c, bool final) {
    if (!c.context) return {};
    whisper_vad_segments* found = whisper_vad_segments_from_samples(c.context.get(), detection_params(),
                                                                    c.buffer.data(), static_cast<int>(c.buffer.size()));
    if (found == nullptr) {
        c.log(fmt::format("vad: detection failed ({}) - emitting buffered audio unsplit",
                          "the detector returned no result"));
        std::vector<Chunk> out;
        out.push_back(take_front(c, c.buffer.size()));
        return out;
    }
    std::vector<SpeechSegment> segments;
    const int n = whisper_vad_segments_n_segments(found);
    for (int i = 0; i < n; ++i)
        segments.push_back(
            {whisper_vad_segments_get_segment_t0(found, i), whisper_vad_segments_get_segment_t1(found, i)});
    whisper_vad_free_segments(found);
    return take_segments(c, segments, final);
}

std::vector<Chunk> chunk_by_energy(Chunker& c, bool final) {
    std::vector<Chunk> out;
    while (c.buffer.size() >= kMaxWindow) {
        std::size_t cut = kMaxWindow;
        float best = FLT_MAX;
        for (std::size_t k = 0; k < 20; ++k) {
            const std::size_t from = kSearchFrom + kHop * k;
            // The last window reaches 50 ms past 28 s: with fewer samples buffered it cannot win.
            if (from + kWindow > c.buffer.size()) break;
            float energy = 0.0f;
            for (std::size_t i = from; i < from + kWindow; ++i) energy += c.buffer[i] * c.buffer[i];
            if (energy < best) {  // an infinite or NaN energy never wins
                best = energy;
                cut = from + kWindow / 2;
            }
        }
        out.push_back(take_front(c, cut));
    }
    if (final && !c.buffer.empty()) out.push_back(take_front(c, c.buffer.size()));
    return out;
}

std::vector<Chunk> flush_chunks(Chunker& c) {
    if (c.buffer.empty()) return {};
    auto out = c.fixed_window ? chunk_by_energy(c, true) : chunk_by_vad(c, true);
    if (!c.buffer.empty()) out.push_back(take_front(c, c.buffer.size()));
    return out;
}

}  // namespace zorvik::vad
