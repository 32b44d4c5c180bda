#include "asr/asr.h"
#include "zorvik/platform/processors.h"
#include "events/events.h"

#include <gtest/gtest.h>

#include "zorvik/test_support/env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

#include <fmt/format.h>

namespace fs = std::filesystem;
using namespace zorvik;
using namespace zorvik::asr;

namespace {

TEST(StripNonSpeech, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[BLANK_AUDIO]", ""},
        {"*sigh*", ""},
        {"  [Anything at all]  ", ""},
        {"Hello [Music] world", "Hello world"},
        {"(laughs) ok", "ok"},
        {"[ Music ] and (applause) done", "and done"},
        {"Yes (Inaudible) no", "Yes no"},
        {"[SOUND EFFECT] hello", "hello"},
        {"See (API) docs", "See (API) docs"},
        {"hello *sigh* there", "hello *sigh* there"},
        {"a [ ] b", "a [ ] b"},
        {"[music", "[music"},
        {"\u2026", ""},
        {"  two   spaces  ", "two spaces"},
        {"[music] [a] b [c]", "[a] b [c]"},  // whole-text rule refused: the closer recurs inside
        {"[...music!] yes", "yes"},          // punctuation around the label is ignored
        {"x [BIG_BANG-2] y", "x y"},
        {"x [NASA] y", "x [NASA] y"},            // one capitalised word stays
        {"caf\u00e9\u3000 ok", "caf\u00e9 ok"},  // Unicode whitespace splits
        {"\u0663", "\u0663"},                    // an Arabic-Indic digit counts as speech
        {"*", ""},
        {"( )", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(strip_non_speech(in), want) << "input: " << in;
}

TEST(StripNonSpeech, EveryListedLabelIsRemoved) {
    EXPECT_EQ(kNonSpeechLabels.size(), 27u);
    for (auto label : kNonSpeechLabels) {
        EXPECT_EQ(strip_non_speech(fmt::format("go [{}] on", label)), "go on") << label;
        EXPECT_EQ(strip_non_speech(fmt::format("go ({}) on", label)), "go on") << label;
    }
}

TEST(IsHallucination, Table) {
    struct Case {
        std::string text;
        double duration;
        float max_no_speech;
        bool want;
    };
    const std::vector<Case> cases = {
        {"Thank you.", 1.0, 0.8f, true},
        {"Thank you.", 1.6, 0.8f, false},
        {"Thank you.", 1.5, 0.8f, true},
        {"Thank you.", 1.0, 0.6f, false},
        {"Thank you so much for coming", 1.0, 0.8f, false},
        {"I'll see you next time!", 1.0, 0.8f, true},
        {"Don't forget to subscribe", 1.0, 0.8f, false},
        {"Dont forget to subscribe", 1.0, 0.8f, true},
        {"...", 1.0, 0.8f, false},
        {"", 1.0, 0.8f, false},
        {"  HMM?! ", 0.3, 0.99f, true},
        {"Bye-bye.", 1.0, 0.8f, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_hallucination(c.text, c.duration, c.max_no_speech), c.want)
            << c.text << " " << c.duration << " " << c.max_no_speech;
    EXPECT_EQ(kStockPhrases.size(), 27u);
    for (auto phrase : kStockPhrases) EXPECT_TRUE(is_hallucination(phrase, 1.0, 0.9f)) << phrase;
}

TEST(CollapseRepetitionLoop, Table) {
    struct Case {
        std::string text;
        double duration;
        std::optional<std::string> want;
    };
    const std::string five = "Thank you. Thank you. Thank you. Thank you. Thank you.";
    const std::string six = five + " Thank you.";
    const std::vector<Case> cases = {
        {"thank you thank you thank you thank you", 1.0, "thank you"},
        {"thank you thank you thank you thank you", 2.0, std::nullopt},
        {five, 1.5, "Thank you."},
        {six, 1.5, "Thank you."},
        {"Okay.  Okay. Okay.   Okay. Okay.Okay.", 1.0, "Okay."},
        {"Okay.  Okay. Okay.   Okay.Okay.  ", 0.5, std::nullopt},
        {"One. Two. Three. Four. One. Two.", 0.5, std::nullopt},
        {"Yes. No! Yes. No! Yes. No!", 0.5, "Yes. No!"},
        {"abcabcabcabcabcabcabcab", 0.1, std::nullopt},  // 23 characters
        {"abcabcabcabcabcabcabcabc", 0.1, "abc"},
        {"thank you thank you thank you thank you", 0.0, std::nullopt},
        {"thank you thank you thank you thank you", -1.0, std::nullopt},
        {"Wait... what?! Wait... what?! Wait... what?!", 0.2, "Wait... what?!"},
    };
    for (const auto& c : cases) EXPECT_EQ(collapse_repetition_loop(c.text, c.duration), c.want) << c.text;
}

// (the default count, processors free now, threads for this decode)
TEST(AsrParams, TheDefaultCountIsFittedToTheFreeProcessors) {
    struct Case {
        int configured, free, want;
    };
    const std::vector<Case> cases = {
        {8, 8, 8},                                                 // an idle machine: all of them
        {8, 7, 7}, {8, 5, 5}, {8, 4, 4}, {8, 1, 4},    {8, 0, 4},  // none free: half, never fewer
        {4, 8, 4},                                                 // never past the default (affinity, the cap)
        {5, 0, 2}, {2, 0, 1}, {1, 0, 1}, {12, 16, 12}, {12, 3, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitted_thread_count(c.configured, c.free), c.want) << c.configured << " " << c.free;
}

TEST(AsrParams, ThreadCountAndAudioContext) {
    // (setting, processors this process may use, threads)
    struct Case {
        std::optional<std::string> value;
        int usable;
        int want;
    };
    const std::vector<Case> threads = {
        {" 8", 16, 12},
        {"+8", 16, 8},
        {"eight", 16, 12},
        {"8", 16, 8},
        {"", 16, 12},
        {"+", 16, 12},
        {"-3", 16, 12},
        {"0", 16, 12},
        {"2147483647", 16, 2147483647},
        {"2147483648", 16, 12},
        {"99999999999999999999", 16, 12},
        {std::string("\xff") + "8", 16, 12},
        // Without a setting the default never oversubscribes the machine ...
        {std::nullopt, 12, 12},
        {std::nullopt, 8, 8},
        {std::nullopt, 4, 4},
        {std::nullopt, 1, 1},
        {std::nullopt, 0, 1},
        {"eight", 6, 6},
        {"0", 2, 2},
        // ... but the user's own count is used as it is.
        {"16", 4, 16},
    };
    for (const auto& c : threads)
        EXPECT_EQ(thread_count_from(c.value, c.usable), c.want)
            << "'" << c.value.value_or("(unset)") << "' on " << c.usable;
    // The user's count is used as given, however busy the machine is ...
    zorvik::test_support::EnvGuard threads_var("ZORVIK_THREADS", "+8");
    EXPECT_EQ(asr_params(1.0, "").n_threads, 8);
    threads_var.set("64");
    EXPECT_EQ(asr_params(1.0, "").n_threads, 64);
    // ... the default is fitted to the processors free at each decode.
    threads_var.set(std::nullopt);
    const int n = asr_params(1.0, "").n_threads;
    EXPECT_GE(n, 1);
    EXPECT_LE(n, default_thread_count(zorvik::platform::usable_processor_count()));

    const std::vector<std::pair<double, int>> ctx = {
        {0.5, 256},   {3.1, 256}, {10.0, 600}, {20.0, 1100}, {28.0, 1500},
        {40.0, 1500}, {NAN, 256}, {-5.0, 256}, {1e30, 1500},
    };
    for (const auto& [d, want] : ctx) EXPECT_EQ(asr_params(d, "").audio_ctx, want) << d;

    const auto p = asr_params(2.0, "Zorvik, gRPC");
    const auto w = p.get();
    EXPECT_STREQ(w.initial_prompt, "Zorvik, gRPC");
    EXPECT_STREQ(w.language, "en");
    EXPECT_EQ(w.strategy, WHISPER_SAMPLING_GREEDY);
    EXPECT_EQ(w.greedy.best_of, 1);
    EXPECT_FALSE(w.translate);
    EXPECT_TRUE(w.no_context);
    EXPECT_FALSE(w.vad);
    EXPECT_STREQ(asr_params(1.0, "").get().initial_prompt, "");
    EXPECT_STREQ(asr_params(1.0, std::string_view("cut\0here", 8)).get().initial_prompt, "cut");
}

Segment seg(std::string text, float no_speech, bool valid = true) {
    Segment s;
    s.text = std::move(text);
    s.no_speech_prob = no_speech;
    s.valid_text = valid;
    return s;
}

struct Cleaned {
    std::optional<DecodedChunk> result;
    std::vector<events::Discarded> discarded;
    std::vector<std::string> log;
};

Cleaned clean(const std::vector<Segment>& segs, double duration, std::uint64_t start = 48000) {
    Cleaned c;
    c.result = clean_segments(
        segs, duration, start, "free", std::chrono::milliseconds(7),
        [&](const events::Discarded& d) { c.discarded.push_back(d); },
        [&](std::string_view line) { c.log.emplace_back(line); });
    return c;
}

TEST(CleanSegments, ScriptedSegments) {
    {
        auto c = clean({seg(" Hello", 0.1f), seg(" [Music] world.", 0.2f)}, 2.0);
        ASSERT_TRUE(c.result);
        EXPECT_EQ(c.result->text, "Hello world.");
        EXPECT_EQ(c.result->decode_time, std::chrono::milliseconds(7));
        EXPECT_TRUE(c.log.empty());
    }
    {  // every segment above the threshold: empty text, still a result
        auto c = clean({seg(" Thank you.", 0.7f), seg(" Bye.", 0.9f)}, 1.0);
        ASSERT_TRUE(c.result);
        EXPECT_EQ(c.result->text, "");
        EXPECT_TRUE(c.discarded.empty());
    }
    {  // a stock phrase on near-silent audio is dropped with an event and a line
        auto c = clean({seg(" Thank you.", 0.5f), seg(" ", 0.9f)}, 1.25);
        EXPECT_FALSE(c.result);
        ASSERT_EQ(c.discarded.size(), 1u);
        EXPECT_EQ(c.discarded[0].reason, events::DiscardReason::NoSpeech);
        EXPECT_EQ(events::event_line(events::Event(c.discarded[0])),
                  R"({"type":"discarded","reason":"no_speech","audio_ms":1250,"raw":"Thank you."})");
        EXPECT_EQ(c.discarded[0].audio_ms, 1250u);
        EXPECT_EQ(c.discarded[0].raw, "Thank you.");
        EXPECT_EQ(c.log, std::vector<std::string>{"free: dropped filler at 3.0s"});
    }
    {  // exactly at the threshold the segment still counts
        auto c = clean({seg(" Fine.", 0.6f)}, 1.0);
        ASSERT_TRUE(c.result);
        EXPECT_EQ(c.result->text, "Fine.");
    }
    {  // unreadable text is skipped
        auto c = clean({seg(" a", 0.1f), seg("\xff", 0.1f, false), seg(" b", 0.1f)}, 1.0);
        EXPECT_EQ(c.result->text, "a b");
    }
    {
        auto c = clean({seg(" thank you thank you", 0.1f), seg(" thank you thank you", 0.1f)}, 1.0, 16000 * 12 + 800);
        ASSERT_TRUE(c.result);
        EXPECT_EQ(c.result->text, "thank you");
        EXPECT_EQ(c.log, std::vector<std::string>{"free: collapsed a repetition loop at 12.1s (39 chars -> 9 chars)"});
    }
}

// ---- through whisper.cpp with generated models ----

fs::path generate(const std::string& args, const std::string& name) {
    const fs::path gen = fs::path(ZORVIK_BINARY_DIR) / "tools" / "gen_model";
    if (!fs::exists(gen)) return {};
    const fs::path dir = fs::temp_directory_path() / fmt::format("zorvik-asr-test-{}", std::random_device{}());
    fs::create_directories(dir);
    const fs::path out = dir / name;
    if (std::system(fmt::format("'{}' {} '{}'", gen.string(), args, out.string()).c_str()) != 0) return {};
    return out;
}

void quiet(ggml_log_level, const char*, void*) {}

std::vector<float> tone(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = 0.2f * std::sin(static_cast<float>(i) * 0.07f);
    return v;
}

class Recogniser : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        whisper_log_set(quiet, nullptr);
        phrase_ = generate("--phrase 'ship the release'", "phrase.bin");
        random_ = generate("--random", "random.bin");
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        if (!phrase_.empty()) fs::remove_all(phrase_.parent_path(), ec);
        if (!random_.empty()) fs::remove_all(random_.parent_path(), ec);
    }
    void SetUp() override {
        if (phrase_.empty() || random_.empty()) GTEST_SKIP() << "gen_model is not built";
        env.set("ZORVIK_THREADS", "2");
    }
    void TearDown() override { env.restore(); }
    zorvik::test_support::EnvScope env;
    static fs::path phrase_, random_;
};
fs::path Recogniser::phrase_, Recogniser::random_;

TEST_F(Recogniser, PhraseModelThroughDecodeAndClean) {
    auto model = load_speech_model(phrase_.string(), quiet_logger());
    ASSERT_TRUE(model) << model.error().display();
    auto state = create_whisper_state(*model);
    ASSERT_TRUE(state) << state.error().display();

    // 9,599 samples are below the minimum and never decoded; 9,600 are.
    EXPECT_FALSE(decode_and_clean_chunk(*state, "", vad::Chunk{tone(9599), 0}, "free", {}, quiet_logger()));
    const auto r = decode_and_clean_chunk(*state, "Zorvik", vad::Chunk{tone(9600), 0}, "free", {}, quiet_logger());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "ship the release");
    EXPECT_GT(r->decode_time.count(), 0);

    const auto segs = state->segments();
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].text, " ship the release");
    EXPECT_LT(segs[0].no_speech_prob, 0.1f);
    EXPECT_LE(segs[0].t0, segs[0].t1);

    // Two states of one model decode independently.
    auto meeting = create_meeting_whisper_state(*model);
    ASSERT_TRUE(meeting);
    const auto m = decode_and_clean_chunk(*meeting, "", vad::Chunk{tone(16000 * 5), 0}, "headless", {}, quiet_logger());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text, "ship the release");
}

TEST_F(Recogniser, RandomModelRunsAFullDecode) {
    auto model = load_speech_model(random_.string(), quiet_logger());
    ASSERT_TRUE(model);
    auto state = create_whisper_state(*model);
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->decode(asr_params(1.0, "a prompt"), tone(16000)));
}

TEST_F(Recogniser, LoadFailuresNameThePath) {
    const auto missing = load_speech_model("/nonexistent/ggml-base.en.bin", quiet_logger());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "failed to load model at /nonexistent/ggml-base.en.bin");
    ASSERT_NE(missing.error().cause(), nullptr);

    const fs::path junk = phrase_.parent_path() / "junk.bin";
    {
        std::FILE* f = std::fopen(junk.c_str(), "wb");
        std::fputs("not a model", f);
        std::fclose(f);
    }
    const auto bad = load_speech_model(junk.string(), quiet_logger());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), fmt::format("failed to load model at {}", junk.string()));

    // A FIFO named as the model is refused at once rather than waited on.
    const fs::path fifo = phrase_.parent_path() / "fifo.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto waiting = load_speech_model(fifo.string(), quiet_logger());
    ASSERT_FALSE(waiting);
    EXPECT_EQ(waiting.error().display(), fmt::format("failed to load model at {}: not a regular file", fifo.string()));
}

// A model the user names is read whoever owns it: a machine's shared copy is the usual case.
TEST_F(Recogniser, AModelOfAnotherUserLoads) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the model to another user";
    const fs::path shared = phrase_.parent_path() / "shared.bin";
    fs::copy_file(phrase_, shared, fs::copy_options::overwrite_existing);
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(load_speech_model(shared.string(), quiet_logger()));
}

}  // namespace
