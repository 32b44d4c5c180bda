// The screen recorder on a real X display with real ffmpeg and PulseAudio (the test desktop's
// "mic" null sink, whose monitor is the default source), driven through the shell's commands
// as the recording bar and the library call them.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "recording/listing.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/test_support/child_process.h"
#include "zorvik/test_support/slow.h"
#include "support/recorder_fixture.h"

using namespace zorvik;
using namespace zorvik::shell;
using namespace zorvik::shell::recorder_fixture;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class RecorderDesktop : public RecorderApp {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
        if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no PulseAudio fixture";
        for (const char* tool : {"ffmpeg", "ffprobe", "pactl"})
            if (!has(tool)) GTEST_SKIP() << tool << " is not installed";
        build();
    }
};

// The length ffprobe gives a stream of `p` ("v" or "a"), in seconds.
double stream_seconds(const fs::path& p, const std::string& stream) {
    auto s = probe(p, "stream=duration", stream);
    return s.empty() || s == "N/A" ? -1 : std::stod(s);
}

}  // namespace

TEST_F(RecorderDesktop, PausedTwiceJoinsThreePartsWithTheirAudioAndAsksForTheTranscript) {
    // The stand-in engine echoes what the shell sends it.
    std::ofstream(tmp.path() / "script.txt") << "echo\n";
    process_env.set("ZORVIK_FAKE_CORE_SCRIPT", (tmp.path() / "script.txt").string());
    ASSERT_TRUE(spawn_core(app).has_value());
    // A tone on the microphone's sink, so the transcript track carries sound.
    auto tone = tmp.path() / "tone.wav";
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -f lavfi -i sine=f=440:d=30 -ar 16000 -ac 1 '" + tone.string() +
                           "' && (paplay --device=mic '" + tone.string() + "' >/dev/null 2>&1 &)")
                              .c_str()),
              0);

    std::size_t seen = 0;
    call("record_toggle");
    auto started = wait_log("record: recording ", seen);
    EXPECT_NE(started.find("640x480"), std::string::npos) << started;
    EXPECT_NE(started.find("audio from"), std::string::npos) << started;
    EXPECT_EQ(recording_flag("true"), "true");
    long frames = 0;
    double sound = 0;  // seconds of sound the parts hold together
    for (int stretch = 1; stretch <= 3; ++stretch) {
        // ffmpeg may take a while to start on a busy machine: each part runs until it holds sound.
        wait_first_frame(stretch);
        wait_recorded(stretch, 1.0);
        call("record_pause");
        wait_log("record: paused", seen);
        auto part = only_part(stretch);
        ASSERT_FALSE(part.empty()) << stretch;
        EXPECT_GT(probe_duration(part), 0.0) << part;
        const double part_sound = probe_duration(fs::path(part).replace_extension("wav"));
        EXPECT_GT(part_sound, 0.0) << part;
        sound += part_sound;
        frames += video_frames(part);
        if (stretch < 3) {
            call("record_resume");
            wait_log("record: resumed into ", seen);
        }
    }
    // A pause while paused says nothing.
    auto lines = pages->payloads("core://log").size();
    call("record_pause");
    EXPECT_EQ(pages->payloads("core://log").size(), lines);

    call("record_toggle");
    auto saved = wait_log("record: saved ", seen);
    EXPECT_EQ(saved.find("no microphone"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("lost"), std::string::npos) << saved;
    EXPECT_EQ(recording_flag("false"), "false");

    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(data / "recordings")) files.push_back(e.path());
    ASSERT_EQ(files.size(), 2u) << ::testing::PrintToString(files);
    fs::path mp4 = files[0].extension() == ".mp4" ? files[0] : files[1];
    fs::path wav = fs::path(mp4).replace_extension("wav");
    EXPECT_TRUE(fs::is_regular_file(wav));
    EXPECT_EQ(video_frames(mp4), frames);
    EXPECT_EQ(probe(mp4, "stream=codec_name", "a"), "aac");
    EXPECT_EQ(probe(mp4, "stream=width,height", "v"), "640,480");
    EXPECT_EQ(probe(wav, "stream=sample_rate,channels", "a"), "16000,1");
    // The null sink's monitor delivers from the first played sample of each part, so the
    // track is shorter than the picture; it must hold the joined sound of every part.
    EXPECT_GT(probe_duration(wav), sound - 0.05) << sound;

    // The engine was asked for the transcript of the joined file.
    auto deadline = std::chrono::steady_clock::now() + test_support::slow(10s);
    bool asked = false;
    while (!asked && std::chrono::steady_clock::now() < deadline) {
        for (const auto& p : pages->payloads("core://event"))
            if (p.find("capture_transcript") != std::string::npos &&
                p.find(mp4.filename().string()) != std::string::npos)
                asked = true;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(asked);

    // The library lists it with its length, opens and reveals it.
    auto listing = call("list_recordings");
    ASSERT_TRUE(listing.kind == Reply::Kind::Json);
    auto v = json::parse(listing.data);
    ASSERT_TRUE(v.has_value());
    auto text = listing.data;
    EXPECT_NE(text.find("\"audio\":true"), std::string::npos) << text;
    EXPECT_NE(text.find("\"width\":640,\"height\":480"), std::string::npos) << text;
    // The length the file itself states, however long the parts took on a busy machine.
    auto at = text.find("\"duration_ms\":");
    ASSERT_NE(at, std::string::npos) << text;
    auto ms = std::stoull(text.substr(at + 14));
    EXPECT_NEAR(ms / 1000.0, probe_duration(mp4), 0.5) << text;
    EXPECT_NE(text.find(fmt::format("\"duration_label\":\"{}\"", duration_label(ms))), std::string::npos) << text;
    std::string arg = "{\"path\":\"" + mp4.string() + "\"}";
    EXPECT_TRUE(call("open_recording", arg).ok());
    EXPECT_TRUE(call("reveal_recording", arg).ok());
    ASSERT_EQ(facilities->opened.size(), 1u);
    EXPECT_EQ(facilities->opened[0], fs::canonical(mp4));
}

// With a microphone that hands out sound every few milliseconds, as a real one does (the
// fixture's speech source is a monitor that does so in 2-second blocks), the sound of a
// recording reaches its stop as the picture does, in the MP4 and in the transcript track.
TEST_F(RecorderDesktop, TheSoundRunsToTheStopAsThePictureDoes) {
    const auto source = fmt::format("recorder-test-mic-{}", ::getpid());
    const auto module = run_out("pactl load-module module-null-source source_name=" + source + " max_latency_msec=20");
    ASSERT_FALSE(module.empty());
    struct Unload {
        std::string id;
        ~Unload() { (void)std::system(("pactl unload-module " + id).c_str()); }
    } unload{module};
    env["ZORVIK_RECORD_MIC"] = source;

    std::size_t seen = 0;
    call("record_toggle");
    wait_log("record: recording ", seen);
    wait_first_frame(1);
    wait_recorded(1, 3.0);
    call("record_toggle");
    wait_log("record: saved ", seen);

    fs::path mp4;
    for (const auto& e : fs::directory_iterator(data / "recordings"))
        if (e.path().extension() == ".mp4") mp4 = e.path();
    ASSERT_FALSE(mp4.empty());
    const double picture = stream_seconds(mp4, "v");
    EXPECT_GT(picture, 2.5);
    EXPECT_NEAR(stream_seconds(mp4, "a"), picture, 0.25);
    EXPECT_NEAR(probe_duration(fs::path(mp4).replace_extension("wav")), picture, 0.25);
}

TEST_F(RecorderDesktop, AnFfmpegThatRefusesItsInputIsNotReportedAsRecording) {
    env["ZORVIK_RECORD_MIC"] = "no-such-source-anywhere";
    std::size_t seen = 0;
    call("record_toggle");
    auto line = wait_log("ffmpeg", seen);
    EXPECT_NE(line.find("ffmpeg stopped as it started"), std::string::npos) << line;
    EXPECT_EQ(recorder->status(), RecorderStatus::Idle);
    EXPECT_TRUE(pages->payloads("core://recording").empty());
}

// Speech on the default microphone while three parts are recorded: the microphone opens and
// delivers well after the screen grab does, and still each part's picture, its sound and its
// transcript track start together and last as long as one another, and so do the joined
// recording and its track, so the transcript's times are the picture's.
TEST_F(RecorderDesktop, EachPartsPictureSoundAndTranscriptTrackLastAsLongAsOneAnother) {
    for (const char* tool : {"espeak-ng", "sox", "paplay"})
        if (!has(tool)) GTEST_SKIP() << tool << " is not installed";
    const auto said = tmp.path() / "said.wav", speech = tmp.path() / "speech.wav";
    ASSERT_EQ(std::system(("espeak-ng -w '" + said.string() +
                           "' 'Here is the build output. The test on line forty two fails, and this is why.' && sox '" +
                           said.string() + "' '" + speech.string() + "' repeat 30")
                              .c_str()),
              0);
    test_support::ChildProcess player({run_out("command -v paplay"), "--device=mic", speech.string()});
    ASSERT_GT(player.pid(), 0);
    struct Stop {
        pid_t pid;
        ~Stop() { ::kill(pid, SIGTERM); }
    } stop_player{player.pid()};

    std::size_t seen = 0;
    call("record_toggle");
    auto started = wait_log("record: recording ", seen);
    ASSERT_NE(started.find("audio from mic.monitor"), std::string::npos) << started;
    std::vector<std::string> lengths;
    for (int stretch = 1; stretch <= 3; ++stretch) {
        wait_first_frame(stretch);
        wait_recorded(stretch, 2.5);
        call("record_pause");
        wait_log("record: paused", seen);
        const auto part = only_part(stretch);
        ASSERT_FALSE(part.empty()) << stretch;
        const double picture = stream_seconds(part, "v"), sound = stream_seconds(part, "a"),
                     track = probe_duration(fs::path(part).replace_extension("wav"));
        lengths.push_back(
            fmt::format("part {}: picture {:.3f} s, sound {:.3f} s, track {:.3f} s", stretch, picture, sound, track));
        EXPECT_GT(picture, 2.0) << lengths.back();
        EXPECT_NEAR(sound, picture, 0.1) << lengths.back();
        EXPECT_NEAR(track, picture, 0.1) << lengths.back();
        if (stretch < 3) {
            call("record_resume");
            wait_log("record: resumed into ", seen);
        }
    }
    call("record_toggle");
    auto saved = wait_log("record: saved ", seen);
    EXPECT_EQ(saved.find("lost"), std::string::npos) << saved;

    fs::path mp4;
    for (const auto& e : fs::directory_iterator(data / "recordings"))
        if (e.path().extension() == ".mp4") mp4 = e.path();
    ASSERT_FALSE(mp4.empty());
    const double picture = stream_seconds(mp4, "v"), sound = stream_seconds(mp4, "a"),
                 track = probe_duration(fs::path(mp4).replace_extension("wav"));
    lengths.push_back(fmt::format("joined: picture {:.3f} s, sound {:.3f} s, track {:.3f} s", picture, sound, track));
    const auto all = fmt::format("{}", fmt::join(lengths, "\n"));
    EXPECT_GT(picture, 6.0) << all;
    EXPECT_NEAR(sound, picture, 0.1) << all;
    EXPECT_NEAR(track, picture, 0.1) << all;
    std::cout << all << "\n";
}
