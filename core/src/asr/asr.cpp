#include "asr/asr.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "zorvik/common/chars.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/text.h"
#include "zorvik/common/time.h"
#include "zorvik/platform/env.h"
#include "zorvik/platform/processors.h"

namespace zorvik::asr {

const std::vector<std::string_view> kNonSpeechLabels = {
    "blank",     "music",       "sound",       "noise",         "sounds",         "static",           "silence",
    "no speech", "inaudible",   "laughter",    "indistinct",    "laughs",         "applause",         "clapping",
    "coughs",    "coughing",    "sighs",       "breathing",     "typing",         "clicking",         "beep",
    "pause",     "blank_audio", "blank audio", "music playing", "unintelligible", "background noise",
};

const std::vector<std::string_view> kStockPhrases = {
    "um",
    "uh",
    "mm",
    "hmm",
    "amen",
    "bye bye",
    "goodbye",
    "thank you",
    "thanks a lot",
    "thank you all",
    "please subscribe",
    "thank you so much",
    "see you next time",
    "like and subscribe",
    "thank you very much",
    "thanks for watching",
    "thanks for listening",
    "thank you for watching",
    "i ll see you next time",
    "thank you for listening",
    "subscribe to my channel",
    "dont forget to subscribe",
    "see you in the next video",
    "thank you for your attention",
    "thanks for watching this video",
    "i ll see you in the next video",
    "thank you for watching this video",
};

namespace {

std::u32string to_u32(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) out.push_back(next_scalar(s, i));
    return out;
}

std::string to_u8(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) append_utf8(out, c);
    return out;
}

bool is_space(char32_t c) { return chars::is_white_space(c); }
bool is_alnum(char32_t c) { return chars::is_alphanumeric(c); }

bool is_ascii_punct(char32_t c) { return c < 0x80 && std::ispunct(static_cast<int>(c)); }

std::u32string_view trim_u32(std::u32string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Full lower-case mapping of one character, without context.
void append_lower(std::u32string& out, char32_t c) {
    const std::string lower = chars::full_lower(c);
    for (std::size_t i = 0; i < lower.size();) out.push_back(next_scalar(lower, i));
}

char32_t closer_of(char32_t opener) {
    switch (opener) {
        case U'[': return U']';
        case U'(': return U')';
        case U'*': return U'*';
        default: return 0;
    }
}

bool is_capitalised_tag(std::u32string_view label) {
    bool capital = false, separator = false;
    for (char32_t c : label) {
        if (c >= U'A' && c <= U'Z')
            capital = true;
        else if (c == U' ' || c == U'_')
            separator = true;
        else if (!(c >= U'0' && c <= U'9') && c != U'-')
            return false;
    }
    return capital && separator;
}

bool is_non_speech_label(std::u32string_view label) {
    std::string lower;
    for (char32_t c : label) append_utf8(lower, (c >= U'A' && c <= U'Z') ? c + 32 : c);
    return std::find(kNonSpeechLabels.begin(), kNonSpeechLabels.end(), lower) != kNonSpeechLabels.end();
}

// The text's alphanumeric characters lower-cased, runs of anything else between them
// turned into one space.
std::string normalise(std::string_view text) {
    std::u32string out;
    bool gap = false;
    for (char32_t c : to_u32(text)) {
        if (is_alnum(c)) {
            if (gap && !out.empty()) out.push_back(U' ');
            gap = false;
            append_lower(out, c);
        } else {
            gap = true;
        }
    }
    return to_u8(out);
}

}  // namespace

// ---- model and state ----

namespace {

// The largest published model is about 3 GiB.
constexpr std::uintmax_t kMaxModelBytes = std::uintmax_t{8} << 30;

// whisper.cpp reads the model through these, from a file the facility opened: a path the user
// named is read whoever owns it, but never a FIFO, a device or a file past the bound.
whisper_model_loader stream_loader(std::FILE* f) {
    whisper_model_loader loader{};
    loader.context = f;
    loader.read = [](void* ctx, void* out, std::size_t n) {
        return std::fread(out, 1, n, static_cast<std::FILE*>(ctx));
    };
    loader.eof = [](void* ctx) { return std::feof(static_cast<std::FILE*>(ctx)) != 0; };
    loader.close = [](void*) {};  // the File closes it
    return loader;
}

}  // namespace

Result<SpeechModel> load_speech_model(std::string_view path, const Logger& log) {
    const auto start = std::chrono::steady_clock::now();
    const std::string p(path);
    const auto failed = [&](std::string why) {
        return std::unexpected(Error(fmt::format("failed to load model at {}", p), Error(std::move(why))));
    };
    auto file = open_regular_file(p, "rb", named_file(kMaxModelBytes));
    if (!file) return failed(file.error().display());
    whisper_context_params cp = whisper_context_default_params();
    cp.use_gpu = false;
    cp.flash_attn = false;
    cp.dtw_token_timestamps = false;
    whisper_model_loader loader = stream_loader(file->get());
    whisper_context* ctx = whisper_init_with_params(&loader, cp);
    if (ctx == nullptr) return failed("whisper.cpp could not read it as a model");
    SpeechModel m;
    m.ctx_ = std::shared_ptr<whisper_context>(ctx, whisper_free);
    m.path_ = p;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    log(fmt::format("model loaded in {} ms ({})", ms, p));
    log(fmt::format("whisper build: {}", whisper_print_system_info()));
    return m;
}

Result<DecodeState> make_state(const SpeechModel& model, std::string_view failure) {
    whisper_state* st = model.context() ? whisper_init_state(model.context()) : nullptr;
    if (st == nullptr)
        return std::unexpected(Error(std::string(failure), Error("whisper.cpp could not allocate a state")));
    DecodeState s;
    s.ctx_ = std::shared_ptr<whisper_context>(model.context(), [keep = model](whisper_context*) {});
    s.state_ = std::shared_ptr<whisper_state>(st, whisper_free_state);
    return s;
}

Result<DecodeState> create_whisper_state(const SpeechModel& model) {
    return make_state(model, "failed to create whisper state");
}

Result<DecodeState> create_meeting_whisper_state(const SpeechModel& model) {
    return make_state(model, "failed to create meeting whisper state");
}

Status DecodeState::decode(const RecogniserParams& params, const std::vector<float>& samples) {
    const whisper_full_params p = params.get();
    const int rc =
        whisper_full_with_state(ctx_.get(), state_.get(), p, samples.data(), static_cast<int>(samples.size()));
    if (rc != 0) return failf("whisper.cpp decode returned {}", rc);
    return {};
}

std::vector<Segment> DecodeState::segments() const {
    std::vector<Segment> out;
    const int n = whisper_full_n_segments_from_state(state_.get());
    for (int i = 0; i < n; ++i) {
        Segment s;
        const char* text = whisper_full_get_segment_text_from_state(state_.get(), i);
        s.text = text ? text : "";
        s.valid_text = is_valid_utf8(s.text);
        s.t0 = whisper_full_get_segment_t0_from_state(state_.get(), i);
        s.t1 = whisper_full_get_segment_t1_from_state(state_.get(), i);
        s.no_speech_prob = whisper_full_get_segment_no_speech_prob_from_state(state_.get(), i);
        out.push_back(std::move(s));
    }
    return out;
}

// ---- parameters ----

int default_thread_count(int usable_processors) { return std::clamp(usable_processors, 1, kDefaultThreads); }

std::optional<int> thread_setting(const std::optional<std::string>& value) {
    if (!value || !is_valid_utf8(*value)) return std::nullopt;
    std::string_view s(*value);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t parsed = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        parsed = parsed * 10 + (c - '0');
        if (parsed > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) parsed = -parsed;
    if (parsed > std::numeric_limits<std::int32_t>::max() || parsed < std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    // A count below one would leave whisper.cpp without a worker; take the default instead.
    if (parsed < 1) return std::nullopt;
    return static_cast<int>(parsed);
}

int thread_count_from(const std::optional<std::string>& value, int usable_processors) {
    return thread_setting(value).value_or(default_thread_count(usable_processors));
}

int fitted_thread_count(int configured, int free_processors) {
    const int most = std::max(configured, 1);
    // Measured under a full run queue, with the short spin in effect: half the threads decode
    // about as fast as all of them, a quarter or one thread two to four times slower (the
    // scheduler still shares each processor with us). So never below half.
    return std::clamp(free_processors, std::max(most / 2, 1), most);
}

int thread_count() {
    if (auto given = thread_setting(platform::env_raw("ZORVIK_THREADS"))) return *given;
    return fitted_thread_count(default_thread_count(platform::usable_processor_count()),
                               platform::free_processor_count());
}

int audio_context(double duration_seconds) {
    const double c = std::ceil(duration_seconds * 50.0);
    std::int64_t x;
    if (std::isnan(c))
        x = 0;
    else if (c >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        x = std::numeric_limits<std::int32_t>::max();
    else if (c <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        x = std::numeric_limits<std::int32_t>::min();
    else
        x = static_cast<std::int64_t>(c);
    return static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(x + 100, 256), 1500));
}

RecogniserParams asr_params(double duration_seconds, std::string_view prompt) {
    RecogniserParams p;
    p.n_threads = thread_count();
    p.audio_ctx = audio_context(duration_seconds);
    // whisper.cpp takes the prompt as a C string: a NUL ends it there.
    p.prompt = std::string(prompt.substr(0, prompt.find('\0')));
    return p;
}

whisper_full_params RecogniserParams::get() const {
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.greedy.best_of = 1;
    p.n_threads = n_threads;
    p.language = "en";
    p.translate = false;
    p.print_special = false;
    p.print_progress = false;
    p.print_realtime = false;
    p.print_timestamps = false;
    p.initial_prompt = prompt.c_str();
    p.audio_ctx = audio_ctx;
    p.no_context = true;
    p.vad = false;
    return p;
}

// ---- filters ----

std::string strip_non_speech(std::string_view text) {
    const std::u32string all = to_u32(text);
    {
        const auto t = trim_u32(all);
        if (!t.empty() && closer_of(t.front()) != 0) {
            const char32_t closer = closer_of(t.front());
            const auto rest = t.substr(1);
            if (!rest.empty() && rest.back() == closer) {
                const auto inner = rest.substr(0, rest.size() - 1);
                if (!trim_u32(inner).empty() && inner.find(closer) == std::u32string_view::npos) return {};
            }
        }
    }
    std::u32string out;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const char32_t c = all[i];
        const char32_t closer = closer_of(c);
        if (closer == 0 || i + 1 >= all.size()) {
            out.push_back(c);
            continue;
        }
        const std::size_t close = all.find(closer, i + 1);
        if (close == std::u32string::npos) {
            out.push_back(c);
            continue;
        }
        std::u32string_view label(all.data() + i + 1, close - i - 1);
        label = trim_u32(label);
        while (!label.empty() && is_ascii_punct(label.front())) label.remove_prefix(1);
        while (!label.empty() && is_ascii_punct(label.back())) label.remove_suffix(1);
        label = trim_u32(label);
        if (!label.empty() && (is_non_speech_label(label) || is_capitalised_tag(label))) {
            i = close;
            continue;
        }
        out.push_back(c);
    }
    std::u32string joined;
    bool any_alnum = false;
    for (std::size_t i = 0; i < out.size();) {
        while (i < out.size() && is_space(out[i])) ++i;
        if (i >= out.size()) break;
        if (!joined.empty()) joined.push_back(U' ');
        while (i < out.size() && !is_space(out[i])) {
            any_alnum = any_alnum || is_alnum(out[i]);
            joined.push_back(out[i++]);
        }
    }
    if (!any_alnum) return {};
    return to_u8(joined);
}

bool is_hallucination(std::string_view text, double duration_seconds, float max_no_speech) {
    if (duration_seconds > 1.5) return false;
    if (max_no_speech <= 0.6f) return false;
    const std::string n = normalise(text);
    if (n.empty()) return false;
    return std::find(kStockPhrases.begin(), kStockPhrases.end(), n) != kStockPhrases.end();
}

std::optional<std::string> collapse_repetition_loop(std::string_view text, double duration_seconds) {
    if (!(duration_seconds > 0)) return std::nullopt;
    const std::u32string s = to_u32(text);
    const std::size_t n = s.size();
    if (n < 24) return std::nullopt;
    if (static_cast<double>(n) / duration_seconds <= 30.0) return std::nullopt;

    std::vector<std::size_t> pi(n, 0);
    for (std::size_t i = 1; i < n; ++i) {
        std::size_t k = pi[i - 1];
        while (k > 0 && s[i] != s[k]) k = pi[k - 1];
        if (s[i] == s[k]) ++k;
        pi[i] = k;
    }
    const std::size_t b = pi[n - 1];
    const std::size_t p = n - b;
    if (b > 0 && static_cast<double>(n) / static_cast<double>(p) >= 3.0) {
        const auto unit = trim_u32(std::u32string_view(s).substr(0, p));
        if (!unit.empty()) return to_u8(unit);
    }

    std::vector<std::u32string> pieces;
    std::size_t from = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const bool end_mark = s[i] == U'.' || s[i] == U'!' || s[i] == U'?';
        const bool run_ends = end_mark && (i + 1 == n || !(s[i + 1] == U'.' || s[i + 1] == U'!' || s[i + 1] == U'?'));
        if (run_ends) {
            const auto piece = trim_u32(std::u32string_view(s).substr(from, i + 1 - from));
            if (!piece.empty()) pieces.emplace_back(piece);
            from = i + 1;
        }
    }
    if (from < n) {
        const auto piece = trim_u32(std::u32string_view(s).substr(from));
        if (!piece.empty()) pieces.emplace_back(piece);
    }
    if (pieces.size() < 6) return std::nullopt;
    std::vector<std::u32string> distinct;
    for (const auto& p2 : pieces)
        if (std::find(distinct.begin(), distinct.end(), p2) == distinct.end()) distinct.push_back(p2);
    if (distinct.size() >= 1 && distinct.size() <= 3 &&
        static_cast<double>(pieces.size()) / static_cast<double>(distinct.size()) >= 3.0) {
        std::string out;
        for (const auto& d : distinct) {
            if (!out.empty()) out += ' ';
            out += to_u8(d);
        }
        return out;
    }
    return std::nullopt;
}

// ---- one chunk ----

std::optional<DecodedChunk> clean_segments(const std::vector<Segment>& segments, double duration,
                                           std::uint64_t chunk_start, std::string_view label,
                                           std::chrono::nanoseconds decode_time, const DiscardedSink& discarded,
                                           const std::function<void(std::string_view)>& log) {
    const double at = static_cast<double>(chunk_start) / 16000.0;
    float max_no_speech = 0.0f;
    std::string joined;
    for (const auto& s : segments) {
        max_no_speech = std::max(max_no_speech, s.no_speech_prob);
        if (s.no_speech_prob > kNoSpeechThreshold) continue;
        if (!s.valid_text) continue;
        joined += s.text;
    }
    const std::string cleaned = strip_non_speech(trim(joined));
    if (is_hallucination(cleaned, duration, max_no_speech)) {
        events::Discarded d;
        d.reason = events::DiscardReason::NoSpeech;
        d.audio_ms = whole_ms(duration);
        d.raw = cleaned;
        if (discarded) discarded(d);
        log(fmt::format("{}: dropped filler at {:.1f}s", label, at));
        return std::nullopt;
    }
    if (auto collapsed = collapse_repetition_loop(cleaned, duration)) {
        log(fmt::format("{}: collapsed a repetition loop at {:.1f}s ({} chars -> {} chars)", label, at,
                        char_count(cleaned), char_count(*collapsed)));
        return DecodedChunk{std::move(*collapsed), decode_time};
    }
    return DecodedChunk{cleaned, decode_time};
}

std::optional<DecodedChunk> decode_and_clean_chunk(DecodeState& state, std::string_view prompt, vad::Chunk chunk,
                                                   std::string_view label, const DiscardedSink& discarded,
                                                   const Logger& log) {
    const SegmentDecoder decode = [&state](const RecogniserParams& p,
                                           const std::vector<float>& samples) -> Result<std::vector<Segment>> {
        if (Status s = state.decode(p, samples); !s) return std::unexpected(s.error());
        return state.segments();
    };
    return decode_and_clean_chunk(decode, prompt, std::move(chunk), label, discarded, log);
}

std::optional<DecodedChunk> decode_and_clean_chunk(const SegmentDecoder& decode, std::string_view prompt,
                                                   vad::Chunk chunk, std::string_view label,
                                                   const DiscardedSink& discarded, const Logger& log) {
    const double duration = static_cast<double>(chunk.samples.size()) / 16000.0;
    if (duration < kMinDecodeSeconds) return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    const auto params = asr_params(duration, prompt);
    auto segments = decode(params, chunk.samples);
    if (!segments) {
        log(fmt::format("{}: decode failed for chunk at {:.1f}s", label, static_cast<double>(chunk.start) / 16000.0));
        return std::nullopt;
    }
    const auto decode_time = std::chrono::steady_clock::now() - start;
    return clean_segments(*segments, duration, chunk.start, label,
                          std::chrono::duration_cast<std::chrono::nanoseconds>(decode_time), discarded, log);
}

}  // namespace zorvik::asr
