// WAV notes and the recognition tools: the WAV reader over hand-made files, and the built
// engine run as a person runs it from a terminal.
#include <gtest/gtest.h>

#include "zorvik/test_support/tool_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asr/asr.h"
#include "audio/resample.h"
#include "dictionary/dictionary.h"
#include "handsfree/handsfree.h"
#include "handsfree/wav.h"
#include "history/notes.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/test_window.h"

namespace fs = std::filesystem;
using namespace zorvik;
using namespace zorvik::handsfree;
using zorvik::test_support::run_output;

namespace {

std::string le16(unsigned v) { return {char(v & 0xff), char((v >> 8) & 0xff)}; }
std::string le32(unsigned v) { return le16(v & 0xffff) + le16(v >> 16); }

std::string wav_bytes(unsigned tag, unsigned channels, unsigned rate, unsigned bits, const std::string& data,
                      bool extensible = false) {
    std::string fmt = le16(extensible ? 0xFFFE : tag) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
                      le16(channels * bits / 8) + le16(bits);
    if (extensible) fmt += le16(22) + le16(bits) + le32(0) + le16(tag) + std::string(14, '\0');
    std::string body = "WAVE";
    body += "LIST" + le32(4) + "junk";  // a chunk the reader must step over
    body += "fmt " + le32(static_cast<unsigned>(fmt.size())) + fmt;
    body += "data" + le32(static_cast<unsigned>(data.size())) + data;
    return "RIFF" + le32(static_cast<unsigned>(body.size())) + body;
}

Result<WavReader> reader_of(const std::string& bytes) {
    return open_wav_bytes_reader(std::make_unique<std::istringstream>(bytes));
}

using zorvik::test_support::ToolRun;

ToolRun run_core(const std::string& args, const fs::path& dir) {
    return zorvik::test_support::run_tool(ZORVIK_CORE_EXE, args, dir);
}

}  // namespace

TEST(Wav, ReadsEverySampleFormatIntoScaledMono) {
    // 8-bit is unsigned: 0 is the most negative sample, 128 silence, 255 nearly full scale.
    auto r8 = reader_of(wav_bytes(1, 1, 8000, 8, std::string{char(0), char(128), char(255)}));
    ASSERT_TRUE(r8) << r8.error().display();
    EXPECT_EQ(read_mono(*r8), (std::vector<float>{-1.0f, 0.0f, 127.0f / 128.0f}));

    // 16-bit stereo: each frame becomes the average of its channels.
    auto r16 = reader_of(wav_bytes(1, 2, 44100, 16, le16(16384) + le16(0x10000 - 16384) + le16(32767) + le16(32767)));
    ASSERT_TRUE(r16);
    EXPECT_EQ(r16->header().sample_rate, 44100u);
    EXPECT_EQ(read_mono(*r16), (std::vector<float>{0.0f, 32767.0f / 32768.0f}));

    // 24-bit negative values keep their sign.
    auto r24 =
        reader_of(wav_bytes(1, 1, 16000, 24, std::string{char(0), char(0), char(0x80), char(0), char(0), char(0x40)}));
    ASSERT_TRUE(r24);
    EXPECT_EQ(read_mono(*r24), (std::vector<float>{-1.0f, 0.5f}));

    // 32-bit float inside the extensible container is taken as it is; a cut-off last sample is skipped.
    float f[2] = {0.25f, -0.75f};
    std::string data(reinterpret_cast<const char*>(f), sizeof f);
    auto rf = reader_of(wav_bytes(3, 1, 16000, 32, data + "\x01\x02", true));
    ASSERT_TRUE(rf);
    EXPECT_EQ(read_mono(*rf), (std::vector<float>{0.25f, -0.75f}));
}

// Read a piece at a time, a file gives what reading it whole and converting it gives.
TEST(Wav, PiecewiseSixteenKilohertzReadEqualsTheWholeRead) {
    std::string data;
    for (unsigned i = 0; i < 3 * 44100 * 2 + 1; ++i) data += le16((i * 2654435761u) >> 16);  // and half a frame
    const std::string bytes = wav_bytes(1, 2, 44100, 16, data);
    auto whole = reader_of(bytes);
    ASSERT_TRUE(whole);
    const std::vector<float> expected = zorvik::audio::resample_to_16k(read_mono(*whole), 44100);
    auto pieces = reader_of(bytes);
    ASSERT_TRUE(pieces);
    auto got = read_reader_16k(*pieces);
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(*got, expected);
}

TEST(Wav, DownmixDividesAShortLastFrameByTheFullCount) {
    const std::vector<float> s{1.0f, 3.0f, 4.0f};
    EXPECT_EQ(downmix_to_mono(s, 2), (std::vector<float>{2.0f, 2.0f}));
}

TEST(Wav, MalformedHeadersAreClearErrors) {
    const std::string good = wav_bytes(1, 1, 16000, 16, le16(1));
    struct Case {
        std::string bytes, cause;
    };
    const std::vector<Case> cases{
        {"RIFF", "the file is shorter than a WAV header"},
        {"RIFX" + good.substr(4), "no RIFF WAVE signature"},
        {good.substr(0, 12) + "data" + le32(2) + "xx", "the data chunk comes before the fmt chunk"},
        {wav_bytes(1, 1, 16000, 12, ""), "12-bit integer samples are not supported"},
        {wav_bytes(3, 1, 16000, 64, ""), "64-bit float samples are not supported"},
        {wav_bytes(2, 1, 16000, 16, ""), "sample format 2 is not supported"},
        {wav_bytes(1, 0, 16000, 16, ""), "the header gives 0 channels"},
        {wav_bytes(1, 1, 0, 16, ""), "a sample rate of 0 Hz is outside 4000–768000 Hz"},
        // A rate of 1 Hz would ask the resampler for 16,000 samples per sample read.
        {wav_bytes(1, 1, 1, 16, ""), "a sample rate of 1 Hz is outside 4000–768000 Hz"},
        {wav_bytes(1, 1, 4000000, 16, ""), "a sample rate of 4000000 Hz is outside 4000–768000 Hz"},
        {wav_bytes(1, 100, 16000, 16, ""), "100 channels are more than 64"},
        {good.substr(0, good.find("data")), "no data chunk"},
        {"RIFF" + le32(100) + "WAVE" + "fmt " + le32(8) + "12345678", "fmt chunk of 8 bytes is too short"},
    };
    for (const Case& c : cases) {
        auto r = reader_of(c.bytes);
        ASSERT_FALSE(r) << c.cause;
        EXPECT_EQ(r.error().display(), "not a readable WAV file: " + c.cause);
    }
}

TEST(HandsFree, SecondsParseAsUnsignedWithOneLeadingPlus) {
    EXPECT_EQ(parse_seconds("10"), 10u);
    EXPECT_EQ(parse_seconds("+7"), 7u);
    EXPECT_EQ(parse_seconds("0"), 0u);
    for (const char* bad : {"", "+", "ten", "-5", "++3", "3s", "99999999999999999999999"})
        EXPECT_EQ(parse_seconds(bad), std::nullopt) << bad;
}

TEST(HandsFree, NoteContentCarriesItsFrontMatter) {
    HandsFreeNote n;
    n.text = "Hello there.";
    n.audio_secs = 2.26;
    n.chunks = 3;
    n.mode = vad::ChunkingMode::Vad;
    const std::string c = note_content("2025-03-07T09-05-00", n);
    EXPECT_EQ(c, "---\nrecorded: 2025-03-07T09-05-00Z\naudio_seconds: 2.3\nchunks: 3\nvad: Vad\n---\n\nHello there.\n");
    const history::FrontMatter fm = history::parse_front_matter(c);
    ASSERT_TRUE(fm.present);
    EXPECT_EQ(fm.pairs.front().second, "2025-03-07T09-05-00Z");
}

class HandsFreeTool : public ::testing::Test {
protected:
    void SetUp() override {
        if (!run_output("command -v espeak-ng >/dev/null && echo ok")) GTEST_SKIP() << "espeak-ng is not installed";
        model_ = home_.path() / "phrase.bin";
        const std::string gen = std::string(ZORVIK_BINARY_DIR) + "/tools/gen_model";
        ASSERT_TRUE(run_output(gen + " --phrase ' hello from zorvik' " + model_.string() + " >/dev/null"));
        speech_ = home_.path() / "speech.wav";
        ASSERT_TRUE(run_output("espeak-ng -w " + speech_.string() + " 'hello from the hands free test'"));
    }
    zorvik::test_support::TempHome home_{"handsfree"};
    zorvik::test_support::EnvGuard model_env_{"ZORVIK_MODEL", ""};
    zorvik::test_support::EnvGuard config_env_{"ZORVIK_CONFIG", std::nullopt};
    zorvik::test_support::EnvGuard vad_env_{"ZORVIK_VAD_MODEL", std::nullopt};
    zorvik::test_support::EnvGuard threads_env_{"ZORVIK_THREADS", "2"};
    fs::path model_, speech_;
};

TEST_F(HandsFreeTool, HandsfreeWritesANoteAndPrintsTheSummary) {
    model_env_.set(model_.string());
    const ToolRun r = run_core("--handsfree " + speech_.string(), home_.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("  chunk 1: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("s audio | "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  -> Hello from zorvik."), std::string::npos) << r.out;
    const auto saved = r.out.find("  saved ");
    ASSERT_NE(saved, std::string::npos) << r.out;
    fs::path note = r.out.substr(saved + 8, r.out.find('\n', saved) - saved - 8);
    EXPECT_EQ(note.parent_path(), home_.path() / ".zorvik" / "notes");
    std::ifstream in(note);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    const history::FrontMatter fm = history::parse_front_matter(content);
    ASSERT_TRUE(fm.present) << content;
    ASSERT_EQ(fm.pairs.size(), 4u);
    EXPECT_EQ(fm.pairs[0].first, "recorded");
    EXPECT_EQ(fm.pairs[3].first, "vad");
    EXPECT_TRUE(content.ends_with("\nvad: FixedWindow\n---\n\nHello from zorvik.\n")) << content;
    // A second note in the same second keeps the first.
    const ToolRun again = run_core("--handsfree " + speech_.string(), home_.path());
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(history::count_notes(home_.path() / ".zorvik" / "notes"), 2u);
}

TEST_F(HandsFreeTool, BenchPrintsRunsPercentilesAndRealTimeFactor) {
    model_env_.set(model_.string());
    const ToolRun r = run_core("--bench " + speech_.string() + " 3", home_.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("bench: " + speech_.string() + " — "), std::string::npos) << r.out;
    for (const char* want :
         {"  run 1: ", "  run 2: ", "  run 3: ", "\np50 ", " | min ", " | max ", "x\n  -> hello from zorvik"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
    EXPECT_EQ(r.out.find("  run 4: "), std::string::npos);
}

TEST_F(HandsFreeTool, StereoIsBenchedAsResampledMono) {
    model_env_.set(model_.string());
    // 2.5 s of 44.1 kHz stereo: the length printed is that of the 16 kHz mono signal.
    const fs::path stereo = home_.path() / "stereo.wav";
    ASSERT_TRUE(run_output("ffmpeg -loglevel error -y -i " + speech_.string() +
                           " -af apad=whole_dur=2.5 -t 2.5 -ar 44100 -ac 2 " + stereo.string()));
    const ToolRun r = run_core("--bench " + stereo.string() + " 1", home_.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("bench: " + stereo.string() + " — 2.5s audio, 1 runs\n\n  run 1: "), std::string::npos)
        << r.out;
    // One run: p50, min and max are the same time.
    const auto p50 = r.out.find("\np50 ");
    ASSERT_NE(p50, std::string::npos) << r.out;
    const std::string ms = r.out.substr(p50 + 5, r.out.find(' ', p50 + 5) - p50 - 5);
    EXPECT_NE(r.out.find("p50 " + ms + " ms | min " + ms + " ms | max " + ms + " ms | RTF "), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("x\n  -> hello from zorvik"), std::string::npos) << r.out;
}

TEST_F(HandsFreeTool, FailingToolsPrintErrorWithCausesAndExitOne) {
    model_env_.set(model_.string());
    struct Case {
        std::string args, err;
    };
    const std::vector<Case> cases{
        {"--bench " + speech_.string() + " 0", "Error: the run count must be at least 1\n"},
        {"--handsfree " + (home_.path() / "missing.wav").string(),
         "Error: failed to open " + (home_.path() / "missing.wav").string() +
             "\n\nCaused by:\n    No such file or directory\n"},
        {"--handsfree " + model_.string(),
         "Error: failed to open " + model_.string() +
             "\n\nCaused by:\n    not a readable WAV file\n    no RIFF WAVE signature\n"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run_core(c.args, home_.path());
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
    }
    // A notes folder that cannot be made is found before any decoding.
    fs::remove_all(home_.path() / ".zorvik" / "notes");
    std::ofstream(home_.path() / ".zorvik" / "notes") << "in the way";
    const ToolRun r = run_core("--handsfree " + speech_.string(), home_.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: failed to create " + (home_.path() / ".zorvik" / "notes").string()), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("chunk 1"), std::string::npos) << r.out;
}

TEST_F(HandsFreeTool, TextIsPrintedWhenTheNoteCannotBeWritten) {
    auto model = asr::load_speech_model(model_.string(), quiet_logger());
    ASSERT_TRUE(model);
    auto state = asr::create_whisper_state(*model);
    ASSERT_TRUE(state);
    std::ofstream(home_.path() / "blocker") << "a file, not a folder";
    std::ostringstream out;
    Output o{out, nullptr, quiet_logger()};
    auto note = handsfree_note(*state, "", dictionary::Dictionary{}, speech_, home_.path() / "blocker" / "notes", o);
    ASSERT_FALSE(note);
    EXPECT_NE(note.error().display().find("failed to create"), std::string::npos) << note.error().display();
    EXPECT_NE(out.str().find("  -> Hello from zorvik."), std::string::npos) << out.str();
}
