// Chunks to transcript lines: the decoder's segments, the live transcriber and the
// offline pass over a folder's segments, with a scripted recogniser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "meeting/segments.h"
#include "meeting/transcribe.h"
#include "meeting/transcript.h"
#include "summarize_server.h"
#include "zorvik/test_support/env.h"
#include "zorvik/common/fs.h"

using namespace zorvik;
using namespace zorvik::meeting;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

TrackChunk chunk(std::size_t samples, std::uint64_t start = 0, std::string source = "mic") {
    TrackChunk c;
    c.chunk.samples.assign(samples, 0.1f);
    c.chunk.start = start;
    c.speaker = source == "sys" ? "them" : "me";
    c.source = std::move(source);
    c.seq = 7;
    return c;
}

// Answers every decode with `segments` and counts the calls.
struct Script {
    std::vector<asr::Segment> segments{{" Hello there. ", 150, 420, 0.2f, true}};
    bool fail = false;
    std::atomic<int> calls{0};
    Decoder decoder() {
        return [this](const asr::RecogniserParams&, const std::vector<float>&) -> Result<std::vector<asr::Segment>> {
            ++calls;
            if (fail) return zorvik::fail("whisper.cpp decode returned -1");
            return segments;
        };
    }
};

TEST(DecodeSegment, SegmentsBecomeLinesOnTheSourceTimeline) {
    dictionary::Dictionary dict;
    Script s;
    std::vector<std::string> diag;
    const Diag sink = [&](std::string_view l) { diag.emplace_back(l); };

    EXPECT_TRUE(decode_segment(s.decoder(), "", dict, chunk(9'599), sink).empty());
    EXPECT_EQ(s.calls, 0);
    auto lines = decode_segment(s.decoder(), "", dict, chunk(9'600, 80'000), sink);
    EXPECT_EQ(s.calls, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].t0, 6.5);
    EXPECT_DOUBLE_EQ(lines[0].t1, 9.2);
    EXPECT_EQ(lines[0].text, "Hello there.");
    EXPECT_EQ(lines[0].speaker, "me");
    EXPECT_EQ(lines[0].chunk, 7u);
    EXPECT_EQ(lines[0].src, "audio/mic-0001.wav");
    EXPECT_FLOAT_EQ(lines[0].no_speech, 0.2f);

    EXPECT_EQ(chunk_src("mic", 1'920'000), "audio/mic-0003.wav");
    EXPECT_EQ(chunk_src("sys", 959'999), "audio/sys-0001.wav");

    s.segments = {{"kept", 0, 10, 0.6f, true}, {"dropped", 0, 10, 0.61f, true}, {"[MUSIC]", 0, 10, 0.1f, true},
                  {"bad", 0, 10, 0.1f, false}, {"   ", 0, 10, 0.1f, true},      {"also kept", 10, 20, 0.0f, true}};
    lines = decode_segment(s.decoder(), "", dict, chunk(16'000, 0, "sys"), sink);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "kept");
    EXPECT_EQ(lines[1].text, "also kept");
    EXPECT_EQ(lines[1].speaker, "them");

    s.fail = true;
    EXPECT_TRUE(decode_segment(s.decoder(), "", dict, chunk(16'000, 24'000, "sys"), sink).empty());
    EXPECT_EQ(diag, (std::vector<std::string>{"meeting: decode failed for sys chunk 7 at 1.5s"}));
}

class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path();
        fs::create_directories(dir);
    }
    zorvik::test_support::TempDir tmp{"transcribe"};
    fs::path dir;
    Diag quiet = [](std::string_view) {};
    // Fixed windows, whatever models the machine has.
    zorvik::test_support::EnvGuard vad{"ZORVIK_VAD_MODEL", "/nonexistent/vad.bin"};
};

TEST_F(Folder, TranscriberWaitsForDictationAndAppendsPerSource) {
    Script s;
    auto busy = std::make_shared<std::atomic<bool>>(true);
    auto lines = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto [tx, rx] = make_channel<TrackChunk>();
    TranscriberContext ctx{s.decoder(), "", std::make_shared<const dictionary::Dictionary>(), dir, busy, lines, quiet};
    std::thread t(run_meeting_transcriber, std::move(ctx), std::move(rx));
    tx.send(chunk(16'000, 0, "mic"));
    tx.send(chunk(16'000, 16'000, "sys"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(s.calls, 0);  // a dictation is being decoded
    busy->store(false);
    tx.reset();  // both tracks have ended
    t.join();
    EXPECT_EQ(s.calls, 2);
    EXPECT_EQ(lines->load(), 2u);
    EXPECT_EQ(read_transcript_lines(dir / "transcript.mic.jsonl").size(), 1u);
    const auto sys = read_transcript_lines(dir / "transcript.sys.jsonl");
    ASSERT_EQ(sys.size(), 1u);
    EXPECT_DOUBLE_EQ(sys[0].t0, 2.5);
}

TEST_F(Folder, AnAbandonedTranscriberDecodesNothingMore) {
    Script s;
    auto [tx, rx] = make_channel<TrackChunk>();
    TranscriberContext ctx{s.decoder(),
                           "",
                           std::make_shared<const dictionary::Dictionary>(),
                           dir,
                           std::make_shared<std::atomic<bool>>(true),
                           std::make_shared<std::atomic<std::uint64_t>>(0),
                           quiet};
    auto abandoned = ctx.abandoned;
    std::thread t(run_meeting_transcriber, std::move(ctx), std::move(rx));
    tx.send(chunk(16'000));
    tx.send(chunk(16'000));
    std::this_thread::sleep_for(150ms);
    abandoned->store(true);
    t.join();  // ends although the channel is still open and a dictation still decodes
    EXPECT_EQ(s.calls, 0);
}

TEST_F(Folder, OfflinePassJoinsSegmentsAndLeavesAMissingSourceAlone) {
    {
        auto w = segment_writer_new(dir, "mic");
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->write(std::vector<float>(3 * SEGMENT_SAMPLES, 0.0f)));
    }
    fs::remove(dir / "audio" / "mic-0002.wav");
    {
        std::ofstream torn(dir / "audio" / "mic-0004.wav", std::ios::binary);
        torn << "RIFF";
    }
    const std::string old_sys = "{\"kept\":true}\n";
    {
        std::ofstream f(dir / "transcript.sys.jsonl", std::ios::binary);
        f << old_sys;
        std::ofstream stale(dir / "transcript.mic.jsonl", std::ios::binary);
        stale << "stale\n";
    }
    Script s;
    std::vector<std::string> diag;
    std::ostringstream out;
    ASSERT_TRUE(transcribe_meeting_dir(s.decoder(), "", dictionary::Dictionary{}, dir, out, [&](std::string_view l) {
        if (l.starts_with("meeting: ")) diag.emplace_back(l);
    }));
    // mic-0001 and mic-0003: 120 s joined without a gap, cut into fixed windows.
    const auto mic = read_transcript_lines(dir / "transcript.mic.jsonl");
    ASSERT_FALSE(mic.empty());
    EXPECT_EQ(mic.front().chunk, 1u);
    EXPECT_EQ(mic.back().chunk, static_cast<std::uint64_t>(mic.size()));
    EXPECT_LT(mic.back().t0, 120.0);
    EXPECT_EQ(read_file(dir / "transcript.sys.jsonl").value(), old_sys);
    const std::string text = out.str();
    EXPECT_TRUE(text.starts_with("mic: 120.0s audio -> ")) << text;
    EXPECT_NE(text.find("\nsys: no audio\nmerged: "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(" turns -> " + display_path(dir / "transcript.md") + "\n")) << text;
    ASSERT_EQ(diag.size(), 1u);
    EXPECT_TRUE(diag[0].starts_with("meeting: skipping torn segment " + display_path(dir / "audio" / "mic-0004.wav")));

    fs::remove_all(dir / "audio");
    auto missing = transcribe_meeting_dir(s.decoder(), "", dictionary::Dictionary{}, dir, out, quiet);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "no audio directory at " + display_path(dir / "audio"));
}

}  // namespace
