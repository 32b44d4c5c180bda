// The generated models load and decode through the real whisper.cpp calls.
#include <gtest/gtest.h>
#include <whisper.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path generator() { return fs::path(ZORVIK_BINARY_DIR) / "tools" / "gen_model"; }

fs::path temp_dir() {
    auto dir = fs::temp_directory_path() / fmt::format("zorvik-gen-model-{}-{}",
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                                       std::random_device{}());
    fs::create_directories(dir);
    return dir;
}

int run(const std::string& args) {
    const std::string cmd = fmt::format("'{}' {}", generator().string(), args);
    return std::system(cmd.c_str());
}

// A second of a gliding tone with some noise: audio the encoder actually has to chew on.
std::vector<float> test_audio(std::size_t n) {
    std::vector<float> v(n);
    unsigned x = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        const double t = static_cast<double>(i) / 16000.0;
        v[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * (200 + 300 * t) * t) + 0.02 * ((x >> 16) / 32768.0 - 1.0));
    }
    return v;
}

struct Decoded {
    bool ok = false;
    std::string text;
    int segments = 0;
    float max_no_speech = 0;
};

Decoded decode(const fs::path& model, const std::vector<float>& audio) {
    Decoded d;
    auto cp = whisper_context_default_params();
    cp.use_gpu = false;
    cp.flash_attn = false;
    whisper_context* ctx = whisper_init_from_file_with_params(model.c_str(), cp);
    if (!ctx) return d;
    auto p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.n_threads = 2;
    p.language = "en";
    p.print_progress = false;
    p.print_realtime = false;
    p.print_timestamps = false;
    p.print_special = false;
    p.initial_prompt = "Zorvik, whisper.cpp";
    d.ok = whisper_full(ctx, p, audio.data(), static_cast<int>(audio.size())) == 0;
    d.segments = whisper_full_n_segments(ctx);
    for (int i = 0; i < d.segments; ++i) {
        d.text += whisper_full_get_segment_text(ctx, i);
        d.max_no_speech = std::max(d.max_no_speech, whisper_full_get_segment_no_speech_prob(ctx, i));
    }
    whisper_free(ctx);
    return d;
}

void quiet_log(ggml_log_level, const char*, void*) {}

class GenModel : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(generator())) GTEST_SKIP() << "gen_model not built at " << generator();
        whisper_log_set(quiet_log, nullptr);
        dir_ = temp_dir();
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(GenModel, RandomTinyModelLoadsAndRunsAFullDecode) {
    const auto model = dir_ / "random.bin";
    ASSERT_EQ(run(fmt::format("--random '{}'", model.string())), 0);
    EXPECT_LT(fs::file_size(model), 8u * 1024 * 1024);
    const auto d = decode(model, test_audio(16000));
    EXPECT_TRUE(d.ok);
}

TEST_F(GenModel, PhraseModelDecodesExactlyItsPhrase) {
    struct Case {
        std::string phrase;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"hello world", " hello world"},
        {"the cat sat on the mat", " the cat sat on the mat"},  // a repeated word
        {"Ship it.", " Ship it."},
    };
    for (const auto& c : cases) {
        const auto model = dir_ / "phrase.bin";
        ASSERT_EQ(run(fmt::format("--phrase '{}' '{}'", c.phrase, model.string())), 0) << c.phrase;
        for (std::size_t seconds : {1u, 5u}) {
            const auto d = decode(model, test_audio(16000 * seconds));
            EXPECT_TRUE(d.ok) << c.phrase;
            EXPECT_EQ(d.segments, 1) << c.phrase;
            EXPECT_EQ(d.text, c.expected) << c.phrase << " over " << seconds << " s";
        }
    }
}

TEST_F(GenModel, LongPhraseFitsInOneToken) {
    const std::string phrase = "one two three four five six seven eight nine ten eleven twelve";
    const auto model = dir_ / "long.bin";
    ASSERT_EQ(run(fmt::format("--phrase '{}' '{}'", phrase, model.string())), 0);
    EXPECT_EQ(decode(model, test_audio(16000)).text, fmt::format(" {}", phrase));
}

// A GPT-2 style encoder.json: byte-level token names, the 256 bytes first, then words.
void write_encoder_json(const fs::path& path, const std::vector<std::pair<std::string, int>>& words) {
    std::vector<int> printable;
    for (int b = '!'; b <= '~'; ++b) printable.push_back(b);
    for (int b = 0xA1; b <= 0xAC; ++b) printable.push_back(b);
    for (int b = 0xAE; b <= 0xFF; ++b) printable.push_back(b);
    auto utf8 = [](int c) {
        std::string o;
        if (c < 0x80) {
            o += static_cast<char>(c);
        } else {
            o += static_cast<char>(0xC0 | (c >> 6));
            o += static_cast<char>(0x80 | (c & 0x3F));
        }
        return o;
    };
    std::string json = "{";
    int moved = 0, id = 0;
    for (int b = 0; b < 256; ++b) {
        const bool kept = std::find(printable.begin(), printable.end(), b) != printable.end();
        std::string name = utf8(kept ? b : 256 + moved++);
        if (name == "\"" || name == "\\") name = "\\" + name;
        json += fmt::format("\"{}\":{},", name, id++);
    }
    for (int i = 256; i < 50256; ++i) {
        std::string name = fmt::format("w{}", i);
        for (const auto& [word, at] : words)
            if (at == i) name = "\u0120" + word;  // a leading space is U+0120 in the byte-level names
        json += fmt::format("\"{}\":{},", name, i);
    }
    json += "\"<|endoftext|>\":50256}";
    std::ofstream(path) << json;
}

TEST_F(GenModel, WideModelWithARealVocabularyKeepsItsPhraseAndAFiniteNoSpeechProbability) {
    const auto vocab = dir_ / "encoder.json";
    write_encoder_json(vocab, {{"ship", 6215}, {"the", 262}});
    const auto model = dir_ / "base.bin";
    // "release" is not in this vocabulary: it takes one of the last tokens' places.
    ASSERT_EQ(run(fmt::format("--phrase 'ship the release' --dims base.en --vocab '{}' '{}'", vocab.string(),
                              model.string())),
              0);
    const auto d = decode(model, test_audio(16000 * 2));
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.text, " ship the release");
    EXPECT_TRUE(std::isfinite(d.max_no_speech));
    EXPECT_LT(d.max_no_speech, 0.6f);
    EXPECT_NE(
        run(fmt::format("--phrase 'x' --vocab '{}' '{}'", (dir_ / "missing.json").string(), (dir_ / "x.bin").string())),
        0);
}

TEST_F(GenModel, RefusesBadArguments) {
    EXPECT_NE(run("> /dev/null 2>&1"), 0);
    EXPECT_NE(run(fmt::format("--random --phrase x '{}' 2>/dev/null", (dir_ / "x.bin").string())), 0);
    EXPECT_NE(run(fmt::format("--random --dims huge '{}' 2>/dev/null", (dir_ / "x.bin").string())), 0);
}

}  // namespace
