// Writes whisper models in whisper.cpp's ggml format for tests and benchmarks.
//
//   gen_model --random OUT [--dims tiny|base.en] [--seed N]
//   gen_model --phrase "text" OUT [--dims tiny|base.en] [--vocab encoder.json]
//
// --random fills every weight with small random numbers: it loads and decodes (garbage).
// --phrase zeroes every attention and MLP weight so the decoder's residual stream is just
// the current token's embedding; the embeddings form a chain start -> phrase tokens -> end
// of text whose next link always wins, so any audio decodes to exactly the phrase.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "zorvik/common/json_reader.h"
#include "zorvik/common/text.h"

namespace {

constexpr int kVocab = 51864;       // English-only: no language or task tokens
constexpr int kTextTokens = 50256;  // ids the file names; the loader names the rest
constexpr int kEot = 50256;
constexpr int kSot = 50257;
constexpr int kNoTimestamps = 50362;

struct Dims {
    int state = 32;
    int heads = 2;
    int layers = 1;
};

uint16_t to_half(float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint32_t sign = (x >> 16) & 0x8000u;
    int32_t exp = static_cast<int32_t>((x >> 23) & 0xffu) - 127 + 15;
    uint32_t mant = x & 0x7fffffu;
    if (((x >> 23) & 0xffu) == 0xffu) return static_cast<uint16_t>(sign | 0x7c00u | (mant ? 0x200u : 0));
    if (exp >= 31) return static_cast<uint16_t>(sign | 0x7c00u);
    if (exp <= 0) {
        if (exp < -10) return static_cast<uint16_t>(sign);
        mant |= 0x800000u;
        const int shift = 14 - exp;
        uint32_t h = mant >> shift;
        if ((mant >> (shift - 1)) & 1u) ++h;  // round half up
        return static_cast<uint16_t>(sign | h);
    }
    uint32_t h = sign | (static_cast<uint32_t>(exp) << 10) | (mant >> 13);
    if (mant & 0x1000u) ++h;  // round half up; a carry into the exponent is still right
    return static_cast<uint16_t>(h);
}

class Writer {
public:
    explicit Writer(const std::string& path) : out_(path, std::ios::binary) {}
    bool ok() const { return static_cast<bool>(out_); }
    void i32(int32_t v) { out_.write(reinterpret_cast<const char*>(&v), 4); }
    void u32(uint32_t v) { out_.write(reinterpret_cast<const char*>(&v), 4); }
    void bytes(std::string_view s) { out_.write(s.data(), static_cast<std::streamsize>(s.size())); }
    void f32s(const std::vector<float>& v) {
        out_.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
    }
    void f16s(const std::vector<float>& v) {
        std::vector<uint16_t> h(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) h[i] = to_half(v[i]);
        out_.write(reinterpret_cast<const char*>(h.data()), static_cast<std::streamsize>(h.size() * 2));
    }
    bool close() {
        out_.close();
        return static_cast<bool>(out_);
    }

private:
    std::ofstream out_;
};

// How the values of each tensor are made.
enum class Fill { Zero, One, Random };

struct Model {
    Dims dims;
    bool phrase = false;
    std::vector<float> token_embedding;  // kVocab x state, row-major by token
    float final_ln_weight = 1.0f;
    std::mt19937 rng{1234};

    std::vector<float> values(std::size_t n, Fill fill) {
        std::vector<float> v(n, fill == Fill::One ? 1.0f : 0.0f);
        if (fill == Fill::Random) {
            std::normal_distribution<float> d(0.0f, 0.05f);
            for (auto& x : v) x = d(rng);
        }
        return v;
    }
};

void tensor(Writer& w, const std::string& name, std::vector<int> extents, bool half, const std::vector<float>& data) {
    w.i32(static_cast<int32_t>(extents.size()));
    w.i32(static_cast<int32_t>(name.size()));
    w.i32(half ? 1 : 0);
    for (int e : extents) w.i32(e);
    w.bytes(name);
    if (half)
        w.f16s(data);
    else
        w.f32s(data);
}

std::size_t product(const std::vector<int>& e) {
    std::size_t n = 1;
    for (int x : e) n *= static_cast<std::size_t>(x);
    return n;
}

// A weight matrix (f16): random, or zero in a phrase model.
void weight(Writer& w, Model& m, const std::string& name, std::vector<int> e) {
    tensor(w, name, e, true, m.values(product(e), m.phrase ? Fill::Zero : Fill::Random));
}
// A bias (f32): random, or zero in a phrase model.
void bias(Writer& w, Model& m, const std::string& name, std::vector<int> e) {
    tensor(w, name, e, false, m.values(product(e), m.phrase ? Fill::Zero : Fill::Random));
}
// Layer norm: weight 1, bias 0.
void layer_norm(Writer& w, Model& m, const std::string& prefix, int n, float weight_value = 1.0f) {
    std::vector<float> ones(static_cast<std::size_t>(n), weight_value);
    tensor(w, prefix + ".weight", {n}, false, ones);
    tensor(w, prefix + ".bias", {n}, false, m.values(static_cast<std::size_t>(n), Fill::Zero));
}

void attention(Writer& w, Model& m, const std::string& p, int s) {
    weight(w, m, p + ".query.weight", {s, s});
    bias(w, m, p + ".query.bias", {s});
    weight(w, m, p + ".key.weight", {s, s});
    weight(w, m, p + ".value.weight", {s, s});
    bias(w, m, p + ".value.bias", {s});
    weight(w, m, p + ".out.weight", {s, s});
    bias(w, m, p + ".out.bias", {s});
}

void mlp(Writer& w, Model& m, const std::string& p, int s) {
    layer_norm(w, m, p + ".mlp_ln", s);
    weight(w, m, p + ".mlp.0.weight", {s, 4 * s});
    bias(w, m, p + ".mlp.0.bias", {4 * s});
    weight(w, m, p + ".mlp.2.weight", {4 * s, s});
    bias(w, m, p + ".mlp.2.bias", {s});
}

// Splits the phrase into words, each keeping its leading space: "hello world" ->
// " hello", " world". A phrase too long for the chain becomes a single token.
std::vector<std::string> phrase_tokens(const std::string& phrase, int state) {
    std::vector<std::string> words;
    std::string cur;
    for (char c : phrase) {
        if (c == ' ' && !cur.empty() && cur != " ") {
            words.push_back(cur);
            cur.clear();
        }
        cur += c;
    }
    if (!cur.empty()) words.push_back(cur);
    for (auto& word : words) {
        if (word.front() != ' ') word.insert(word.begin(), ' ');
    }
    const std::size_t max_tokens = std::min<std::size_t>(9, static_cast<std::size_t>(state / 2 - 2));
    if (words.size() > max_tokens) {
        std::string all = phrase.front() == ' ' ? phrase : fmt::format(" {}", phrase);
        return {all};
    }
    return words;
}

// GPT-2's byte-level alphabet: printable bytes stand for themselves, the others were moved to
// U+0100 and up, in byte order.
std::array<int, 512> gpt2_unicode_to_byte() {
    std::array<int, 512> to_byte;
    to_byte.fill(-1);
    std::vector<bool> printable(256, false);
    for (int b = '!'; b <= '~'; ++b) printable[static_cast<std::size_t>(b)] = true;
    for (int b = 0xA1; b <= 0xAC; ++b) printable[static_cast<std::size_t>(b)] = true;
    for (int b = 0xAE; b <= 0xFF; ++b) printable[static_cast<std::size_t>(b)] = true;
    int moved = 0;
    for (int b = 0; b < 256; ++b) {
        if (printable[static_cast<std::size_t>(b)])
            to_byte[static_cast<std::size_t>(b)] = b;
        else
            to_byte[static_cast<std::size_t>(256 + moved++)] = b;
    }
    return to_byte;
}

// The English vocabulary from GPT-2's encoder.json: {"token": id, ...} with byte-level tokens.
bool read_gpt2_vocab(const std::string& path, std::vector<std::string>& vocab) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = zorvik::json::parse(text);
    if (!parsed) return false;
    const auto* object = parsed->as_object();
    if (object == nullptr) return false;
    const auto to_byte = gpt2_unicode_to_byte();
    std::size_t filled = 0;
    for (const auto& member : *object) {
        const auto* id = member.second.as_unsigned();
        if (id == nullptr || *id >= vocab.size()) continue;
        std::string bytes;
        for (std::size_t i = 0; i < member.first.size();) {
            const char32_t c = zorvik::next_scalar(member.first, i);
            if (c >= to_byte.size() || to_byte[c] < 0) return false;
            bytes += static_cast<char>(to_byte[c]);
        }
        vocab[static_cast<std::size_t>(*id)] = bytes;
        ++filled;
    }
    return filled == vocab.size();
}

int usage() {
    std::fprintf(stderr,
                 "usage: gen_model (--random | --phrase TEXT) OUT [--dims tiny|base.en] [--seed N] "
                 "[--vocab encoder.json]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out_path, phrase, dims_name = "tiny", vocab_path;
    bool random = false, have_phrase = false;
    unsigned seed = 1234;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--random")
            random = true;
        else if (a == "--phrase" && i + 1 < argc) {
            phrase = argv[++i];
            have_phrase = true;
        } else if (a == "--dims" && i + 1 < argc)
            dims_name = argv[++i];
        else if (a == "--vocab" && i + 1 < argc)
            vocab_path = argv[++i];
        else if (a == "--seed" && i + 1 < argc)
            seed = static_cast<unsigned>(std::stoul(argv[++i]));
        else if (!a.empty() && a[0] != '-' && out_path.empty())
            out_path = a;
        else
            return usage();
    }
    if (out_path.empty() || random == have_phrase) return usage();
    if (have_phrase && phrase.empty()) {
        std::fprintf(stderr, "gen_model: the phrase is empty\n");
        return 2;
    }

    Model m;
    m.phrase = have_phrase;
    m.rng.seed(seed);
    if (dims_name == "base.en")
        m.dims = {512, 8, 6};
    else if (dims_name != "tiny")
        return usage();
    const int s = m.dims.state;

    // Vocabulary: the 256 single bytes first (any prompt tokenizes, " " exists), then
    // filler words, with the phrase's words placed right after the bytes.
    std::vector<std::string> vocab(kTextTokens);
    for (int i = 0; i < 256; ++i) vocab[static_cast<std::size_t>(i)] = std::string(1, static_cast<char>(i));
    for (int i = 256; i < kTextTokens; ++i) vocab[static_cast<std::size_t>(i)] = fmt::format("<{}>", i);
    // With the real vocabulary a prompt costs as many tokens as it does with a shipped model.
    if (!vocab_path.empty() && !read_gpt2_vocab(vocab_path, vocab)) {
        std::fprintf(stderr, "gen_model: %s is not a GPT-2 encoder.json with %d tokens\n", vocab_path.c_str(),
                     kTextTokens);
        return 2;
    }

    m.token_embedding.assign(static_cast<std::size_t>(kVocab) * s, 0.0f);
    if (have_phrase) {
        const auto words = phrase_tokens(phrase, s);
        std::vector<int> chain_ids;
        for (std::size_t k = 0; k < words.size(); ++k) {
            int id = 256 + static_cast<int>(k);
            if (!vocab_path.empty()) {
                // A word the vocabulary has keeps its id; a missing or repeated one takes the
                // place of one of the last, rarest tokens.
                const auto it = std::find(vocab.begin(), vocab.end(), words[k]);
                const int found = it == vocab.end() ? -1 : static_cast<int>(it - vocab.begin());
                const bool repeated = std::find(chain_ids.begin(), chain_ids.end(), found) != chain_ids.end();
                id = (found >= 256 && !repeated) ? found : kTextTokens - 1 - static_cast<int>(k);
            }
            vocab[static_cast<std::size_t>(id)] = words[k];
            chain_ids.push_back(id);
        }
        chain_ids.push_back(kEot);
        // f_i = (e_2i - e_2i+1)/sqrt2: orthonormal and zero-mean, so layer norm only rescales.
        const float r = 1.0f / std::sqrt(2.0f);
        auto add_f = [&](int token, int i, float scale) {
            float* row = &m.token_embedding[static_cast<std::size_t>(token) * s];
            row[2 * i] += scale * r;
            row[2 * i + 1] -= scale * r;
        };
        // Step 0 is the end of the prompt, which is either start-of-transcript or no-timestamps.
        for (int start : {kSot, kNoTimestamps}) {
            add_f(start, 0, 1.0f);
            add_f(start, 1, 1.0f);
        }
        for (std::size_t k = 0; k < chain_ids.size(); ++k) {
            const int step = static_cast<int>(k) + 1;
            const float scale = std::pow(3.0f, static_cast<float>(step));
            add_f(chain_ids[k], step, scale);
            if (k + 1 < chain_ids.size()) add_f(chain_ids[k], step + 1, scale);
        }
        // Layer norm scales a wider state up by sqrt(state); keep the logits of every width where
        // the tiny model has them, or the no-speech probability of a wide model overflows.
        m.final_ln_weight = 4.0f * std::sqrt(32.0f / static_cast<float>(s));
    } else {
        m.token_embedding = m.values(m.token_embedding.size(), Fill::Random);
    }

    Writer w(out_path);
    if (!w.ok()) {
        std::fprintf(stderr, "gen_model: cannot write %s\n", out_path.c_str());
        return 1;
    }
    w.u32(0x67676d6c);
    const int n_audio_ctx = 1500, n_text_ctx = 448, n_mels = 80;
    for (int v :
         {kVocab, n_audio_ctx, s, m.dims.heads, m.dims.layers, n_text_ctx, s, m.dims.heads, m.dims.layers, n_mels, 1}) {
        w.i32(v);
    }
    // Mel filters: any finite values do.
    w.i32(n_mels);
    w.i32(201);
    std::vector<float> filters(static_cast<std::size_t>(n_mels) * 201);
    for (std::size_t i = 0; i < filters.size(); ++i) filters[i] = (i % 201) / 201.0f * 0.01f;
    w.f32s(filters);
    w.i32(kTextTokens);
    for (const auto& t : vocab) {
        w.u32(static_cast<uint32_t>(t.size()));
        w.bytes(t);
    }

    const Fill pos = m.phrase ? Fill::Zero : Fill::Random;
    tensor(w, "encoder.positional_embedding", {s, n_audio_ctx}, false,
           m.values(static_cast<std::size_t>(s) * n_audio_ctx, pos));
    weight(w, m, "encoder.conv1.weight", {3, n_mels, s});
    bias(w, m, "encoder.conv1.bias", {1, s});
    weight(w, m, "encoder.conv2.weight", {3, s, s});
    bias(w, m, "encoder.conv2.bias", {1, s});
    layer_norm(w, m, "encoder.ln_post", s);
    for (int l = 0; l < m.dims.layers; ++l) {
        const std::string p = fmt::format("encoder.blocks.{}", l);
        mlp(w, m, p, s);
        layer_norm(w, m, p + ".attn_ln", s);
        attention(w, m, p + ".attn", s);
    }
    tensor(w, "decoder.positional_embedding", {s, n_text_ctx}, false,
           m.values(static_cast<std::size_t>(s) * n_text_ctx, pos));
    tensor(w, "decoder.token_embedding.weight", {s, kVocab}, true, m.token_embedding);
    layer_norm(w, m, "decoder.ln", s, m.final_ln_weight);
    for (int l = 0; l < m.dims.layers; ++l) {
        const std::string p = fmt::format("decoder.blocks.{}", l);
        mlp(w, m, p, s);
        layer_norm(w, m, p + ".attn_ln", s);
        attention(w, m, p + ".attn", s);
        layer_norm(w, m, p + ".cross_attn_ln", s);
        attention(w, m, p + ".cross_attn", s);
    }
    if (!w.close()) {
        std::fprintf(stderr, "gen_model: failed writing %s\n", out_path.c_str());
        return 1;
    }
    return 0;
}
