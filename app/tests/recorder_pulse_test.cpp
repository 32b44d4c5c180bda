// The screen recorder on a real X display with real ffmpeg and PulseAudio (the test desktop's
// "mic" null sink, whose monitor is the default source), driven through the shell's commands
// as the recording bar and the library call them.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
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

namespace {

// A microphone that gives its first sound only two seconds after it is asked for, as a headset
// switching profile does: a PulseAudio pipe source, whose pipe is fed a tone in real time while
// the test lets it deliver.
class LateMicrophone {
public:
    explicit LateMicrophone(const fs::path& dir) : pipe_(dir / "late-mic.pipe") {
        name = fmt::format("recorder-late-mic-{}", ::getpid());
        module_ =
            run_out(fmt::format("pactl load-module module-pipe-source source_name={} file='{}' format=s16le "
                                "rate=48000 channels=1",
                                name, pipe_.string()));
        // PulseAudio holds the pipe open for reading; the test drains what a closed part left.
        out_ = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        in_ = ::open(pipe_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (ready()) feeder_ = std::thread([this] { feed(); });
    }
    ~LateMicrophone() {
        done_ = true;
        if (feeder_.joinable()) feeder_.join();
        for (int fd : {out_, in_})
            if (fd >= 0) ::close(fd);
        if (!module_.empty()) (void)std::system(("pactl unload-module " + module_).c_str());
    }
    bool ready() const { return !module_.empty() && out_ >= 0 && in_ >= 0; }
    // The first sound comes two seconds from now.
    void deliver_late() {
        std::lock_guard l(mu_);
        from_ = std::chrono::steady_clock::now() + 2s;
    }
    // Quiet until asked again, with nothing left in the pipe for the next part.
    void mute() {
        {
            std::lock_guard l(mu_);
            from_.reset();
        }
        std::this_thread::sleep_for(50ms);
        std::array<char, 4096> buf{};
        while (::read(in_, buf.data(), buf.size()) > 0) {}
    }
    std::string name;

private:
    // 10 ms of a 440 Hz tone every 10 ms while delivering.
    void feed() {
        std::array<std::int16_t, 480> block{};
        long sample = 0;
        auto next = std::chrono::steady_clock::now();
        while (!done_) {
            next += 10ms;
            std::this_thread::sleep_until(next);
            bool on = false;
            {
                std::lock_guard l(mu_);
                on = from_ && std::chrono::steady_clock::now() >= *from_;
            }
            if (!on) continue;
            for (auto& s : block) s = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * (sample++) / 48000.0));
            (void)!::write(out_, block.data(), sizeof block);
        }
    }
    fs::path pipe_;
    std::string module_;
    int out_ = -1, in_ = -1;
    std::mutex mu_;
    std::optional<std::chrono::steady_clock::time_point> from_;
    std::atomic<bool> done_{false};
    std::thread feeder_;
};

// The longest time the picture of `p` stands still from a moment in its first second.
double still_near_start(const fs::path& p) {
    const auto log = run_out("ffmpeg -hide_banner -nostats -i '" + p.string() +
                             "' -map 0:v -vf freezedetect=n=0.0001:d=0.1 -f null - 2>&1");
    double longest = 0, start = -1;
    std::size_t at = 0;
    while ((at = log.find("lavfi.freezedetect.freeze_", at)) != std::string::npos) {
        at += 26;
        if (log.compare(at, 7, "start: ") == 0) start = std::stod(log.substr(at + 7));
        if (log.compare(at, 10, "duration: ") == 0 && start >= 0 && start < 1.0)
            longest = std::max(longest, std::stod(log.substr(at + 10)));
    }
    return longest;
}

// The loudness (root mean square, of full scale) of the first `seconds` of a transcript track.
double loudness_at_start(const fs::path& wav, double seconds) {
    auto level =
        run_out(fmt::format("ffmpeg -hide_banner -nostats -i '{}' -af atrim=0:{},astats=metadata=0 -f null - "
                            "2>&1 | grep 'RMS level dB' | tail -1",
                            wav.string(), seconds));
    auto at = level.find("RMS level dB: ");
    if (at == std::string::npos) return 0;
    auto db = level.substr(at + 14);
    return db.starts_with("-inf") ? 0 : std::pow(10.0, std::stod(db) / 20);
}

}  // namespace

// A microphone that gives its first sound two seconds after it is opened, in three parts with
// the picture always moving: each part starts when the sound has come, on sound and on a moving
// picture rather than on silence and a held first frame; the recorded time the pill, the tray
// and the saved line show is what the part files and the joined recording hold; and picture,
// sound and transcript track last as long as one another.
TEST_F(RecorderDesktop, AMicrophoneThatDeliversLateIsRecordedFromItsFirstSoundAndTheClockSaysWhatTheFileHolds) {
    if (run_out("ffmpeg -hide_banner -devices 2>/dev/null | grep -cw sdl2") != "1")
        GTEST_SKIP() << "this ffmpeg has no SDL output to show a moving picture";
    LateMicrophone mic(tmp.path());
    ASSERT_TRUE(mic.ready()) << "no pipe source in PulseAudio";
    env["ZORVIK_RECORD_MIC"] = mic.name;
    // A picture that changes with every frame over the recorded region.
    const auto title = fmt::format("moving-{}", ::getpid());
    test_support::ChildProcess movie({run_out("command -v ffmpeg"), "-hide_banner", "-loglevel", "error", "-re", "-f",
                                      "lavfi", "-i", "testsrc2=size=640x480:rate=30", "-f", "sdl2", "-window_x", "0",
                                      "-window_y", "0", title});
    ASSERT_GT(movie.pid(), 0);
    struct Stop {
        pid_t pid;
        ~Stop() { ::kill(pid, SIGTERM); }
    } stop_movie{movie.pid()};
    ASSERT_TRUE(test_support::eventually([&] { return !run_out("xdotool search --name " + title).empty(); }, 20s, 50ms))
        << "the moving picture did not show";

    std::size_t seen = 0;
    mic.deliver_late();
    call("record_toggle");
    auto started = wait_log("record: recording ", seen);
    ASSERT_NE(started.find("audio from " + mic.name), std::string::npos) << started;
    std::vector<std::string> report;
    double held = 0;   // the clock at the last pause, exactly
    double files = 0;  // the parts' pictures together
    for (int stretch = 1; stretch <= 3; ++stretch) {
        wait_first_frame(stretch);
        wait_recorded(stretch, 1.5);
        call("record_pause");
        wait_log("record: paused", seen);
        mic.mute();
        const auto times = recorder->recording_times();
        ASSERT_TRUE(times.has_value());
        const double clock = std::chrono::duration<double>(recording_elapsed(*times, PillClock::Clock::now())).count();
        const auto part = only_part(stretch);
        ASSERT_FALSE(part.empty()) << stretch;
        const fs::path track_file = fs::path(part).replace_extension("wav");
        const double picture = stream_seconds(part, "v"), sound = stream_seconds(part, "a"),
                     track = probe_duration(track_file), still = still_near_start(part),
                     loud = loudness_at_start(track_file, 0.1);
        files += picture;
        report.push_back(
            fmt::format("part {}: clock {:.3f} s (this part {:.3f} s), picture {:.3f} s, sound {:.3f} s, "
                        "track {:.3f} s, still near the start {:.3f} s, opening sound {:.4f}",
                        stretch, clock, clock - held, picture, sound, track, still, loud));
        const auto& line = report.back();
        EXPECT_NEAR(clock - held, picture, 0.5) << line;
        EXPECT_NEAR(clock, files, 0.5) << line;
        EXPECT_NEAR(sound, picture, 0.1) << line;
        EXPECT_NEAR(track, picture, 0.1) << line;
        EXPECT_LT(still, 0.5) << line;
        EXPECT_GT(loud, 0.05) << line;  // the tone, not the silence before it came
        // The tray and the pill show the clock's nearest whole second.
        const auto secs = static_cast<std::uint64_t>(std::lround(clock));
        EXPECT_EQ(recorder->elapsed_seconds(), secs) << line;
        EXPECT_EQ(pill_now(), (RecPillSnapshot{true, secs, false, true})) << line;
        held = clock;
        if (stretch < 3) {
            mic.deliver_late();
            call("record_resume");
            wait_log("record: resumed into ", seen);
        }
    }
    call("record_toggle");
    auto saved = wait_log("record: saved ", seen);
    EXPECT_EQ(saved.find("lost"), std::string::npos) << saved;
    EXPECT_FALSE(pill_now().active);
    fs::path mp4;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data / "recordings", ec))
        if (e.path().extension() == ".mp4") mp4 = e.path();
    ASSERT_FALSE(mp4.empty());
    const double picture = stream_seconds(mp4, "v"), sound = stream_seconds(mp4, "a"),
                 track = probe_duration(fs::path(mp4).replace_extension("wav"));
    report.push_back(
        fmt::format("joined: picture {:.3f} s, sound {:.3f} s, track {:.3f} s; {}", picture, sound, track, saved));
    const auto all = fmt::format("{}", fmt::join(report, "\n"));
    EXPECT_NE(saved.find(fmt::format(" ({}s)", std::lround(held))), std::string::npos) << all;
    EXPECT_NEAR(held, picture, 0.5) << all;
    EXPECT_NEAR(sound, picture, 0.1) << all;
    EXPECT_NEAR(track, picture, 0.1) << all;
    std::cout << all << "\n";
}
