// The screen recorder driven through the shell's commands and the tray with a stand-in ffmpeg,
// and its pure pieces by tables. Its runs on the desktop with real ffmpeg and PulseAudio are in
// recorder_pulse_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <unistd.h>

#include "fake_page_events.h"
#include "fake_surface_facilities.h"
#include "fake_tray_view.h"
#include "fake_window_host.h"
#include "fake_desktop_actions.h"
#include "recording/ffmpeg.h"
#include "recording/listing.h"
#include "recording/recorder.h"
#include "engine_link/core.h"
#include "recording/state.h"
#include "capture/capture_files.h"
#include "capture/state.h"
#include "command_table/feature_states.h"
#include "surface/surface.h"
#include "windows/tray.h"
#include "zorvik/common/thread.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/platform/private_temp.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/slow.h"
#include "support/recorder_fixture.h"

using namespace zorvik;
using namespace zorvik::shell;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace zorvik::shell::recorder_fixture;

namespace {

// A stand-in for ffmpeg that needs no display: it names libx264 when asked for its encoders,
// says when its screen input began, creates the file a recording run writes and ends when its
// input does ("q"), and a join creates its destination.
constexpr const char* kStandInFfmpeg = R"sh(#!/bin/sh
case " $* " in *" -encoders "*) echo " V....D libx264  H.264"; exit 0 ;; esac
last=""; prev=""; out=""
for a in "$@"; do
    [ "$prev" = "+faststart" ] && out="$a"
    prev="$a"; last="$a"
done
case " $* " in *" concat "*) : > "$last"; exit 0 ;; esac
[ -e "$out" ] && exit 1
printf "Input #0, x11grab, from ':0':\n  Duration: N/A, start: %s, bitrate: N/A\n" "$(date +%s.%6N)" >&2
: > "$out"
cat > /dev/null
)sh";

// The tray with the recorder behind its items, and a view kept in memory.
class RecorderTray : public RecorderApp {
protected:
    void SetUp() override {
        auto stand_in = tmp.path() / "ffmpeg";
        std::ofstream(stand_in) << kStandInFfmpeg;
        fs::permissions(stand_in, fs::perms::owner_all);
        env["ZORVIK_FFMPEG"] = stand_in.string();
        env["ZORVIK_RECORD_MIC"] = "none";
        build();
        TrayActions a;
        add_recorder_actions(a, surface, recorder);
        a.spawn = [](std::function<void()> body) { return spawn_detached(std::move(body)).has_value(); };
        tray = std::make_shared<Tray>(view, std::move(a));
        app->states().manage(std::make_shared<std::shared_ptr<Tray>>(tray));
    }
    // Waits until the tray's item `id` reads `text` (and the recorder is in `status`).
    void wait_item(std::string_view id, const std::string& text, RecorderStatus status) {
        auto deadline = std::chrono::steady_clock::now() + test_support::slow(20s);
        while (std::chrono::steady_clock::now() < deadline && (view->text(id) != text || recorder->status() != status))
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(view->text(id), text);
        EXPECT_EQ(recorder->status(), status);
    }
    std::shared_ptr<FakeTrayView> view = std::make_shared<FakeTrayView>();
    std::shared_ptr<Tray> tray;
};

}  // namespace

TEST_F(RecorderTray, ItsItemsStartPauseResumeAndStopTheRecordingAndTheTickerShowsThePause) {
    // The palette's video mode and the tray's first item take the same road; with no selector
    // on this desktop the whole screen under the pointer is recorded.
    tray->on_menu("tray:video");
    wait_item("tray:video", "Stop recording (0:00)", RecorderStatus::Recording);
    EXPECT_TRUE(view->enabled("tray:video_pause"));
    EXPECT_TRUE(view->dot());
    EXPECT_EQ(view->tooltip(), "Zorvik \u2014 recording the screen");

    tray->on_menu("tray:video_pause");
    wait_item("tray:video_pause", "Resume recording", RecorderStatus::Paused);
    // The ticker reads the recorder's own status and recorded time.
    auto deadline = std::chrono::steady_clock::now() + test_support::slow(20s);
    while (std::chrono::steady_clock::now() < deadline &&
           view->text("tray:video").find(", paused)") == std::string::npos)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(view->text("tray:video"), recording_tray_label(recorder->elapsed_seconds().value_or(999), true));

    tray->on_menu("tray:video_pause");
    wait_item("tray:video_pause", "Pause recording", RecorderStatus::Recording);
    deadline = std::chrono::steady_clock::now() + test_support::slow(20s);
    while (std::chrono::steady_clock::now() < deadline &&
           view->text("tray:video").find(", paused)") != std::string::npos)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(view->text("tray:video").find(", paused)"), std::string::npos);

    tray->on_menu("tray:video");
    wait_item("tray:video", "Record screen", RecorderStatus::Idle);
    EXPECT_FALSE(view->enabled("tray:video_pause"));
    EXPECT_EQ(view->tooltip(), "Zorvik \u2014 idle");
    // The two parts are joined into the recording once the tray has gone back.
    std::vector<std::string> files;
    deadline = std::chrono::steady_clock::now() + test_support::slow(20s);
    do {
        files.clear();
        for (const auto& e : fs::directory_iterator(data / "recordings")) files.push_back(e.path().filename().string());
        std::this_thread::sleep_for(20ms);
    } while (files.size() != 1 && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(files.size(), 1u) << fmt::format("{}", fmt::join(files, ", "));
    EXPECT_TRUE(files[0].ends_with(".mp4")) << files[0];
    EXPECT_EQ(files[0].find(".part"), std::string::npos) << files[0];
    // Pausing with nothing recorded does nothing.
    tray->on_menu("tray:video_pause");
    EXPECT_EQ(recorder->status(), RecorderStatus::Idle);
}

TEST(RecorderPieces, ArgumentsKeepTheirOrderForEachEncoderAndMicrophone) {
    RecordingRegion r{std::nullopt, 100, -20, 1920, 1080};
    auto a = recording_args("libx264", r, "/r/T.mp4", ":5");
    EXPECT_EQ(fmt::format("{}", fmt::join(a, " ")),
              "-hide_banner -loglevel info -nostats -n -f x11grab -framerate 30 -video_size 1920x1080 -i :5+100,-20 "
              "-c:v libx264 -preset veryfast -crf 23 -tune zerolatency -pix_fmt yuv420p -movflags +faststart /r/T.mp4");
    // With a microphone the sound is opened first and timed against the screen's first frame,
    // and every output starts at that frame.
    r.microphone = " mic.monitor";
    a = recording_args("libopenh264", r, "/r/T.mp4", ":5");
    EXPECT_EQ(fmt::format("{}", fmt::join(a, " ")),
              "-hide_banner -loglevel info -nostats -n -thread_queue_size 1024 -fragment_size 1920 -isync 1 -f pulse "
              "-i  mic.monitor -f x11grab -framerate 30 -video_size 1920x1080 -i :5+100,-20 -map 1:v -map 0:a -c:v "
              "libopenh264 -b:v 4354560 -profile high -coder cabac -pix_fmt yuv420p -vf fps=30:start_time=0 -af "
              "aresample=async=1:first_pts=0 -c:a aac -b:a 128k -movflags +faststart /r/T.mp4 -map 0:a -af "
              "aresample=async=1:first_pts=0 -vn -acodec pcm_s16le -ar 16000 -ac 1 /r/T.wav");
    struct {
        std::uint32_t w, h;
        std::uint64_t rate;
    } rates[] = {{2, 2, 1'000'000}, {640, 480, 1'000'000}, {1920, 1080, 4'354'560}, {3840, 2160, 12'000'000}};
    for (auto c : rates) EXPECT_EQ(video_bit_rate(c.w, c.h), c.rate) << c.w << "x" << c.h;
}

// A run's messages say when the screen's first frame came and whether the sound was timed
// against it; only the screen input's own description counts.
TEST(RecorderPieces, ARunsMessagesGiveThePartsStart) {
    using std::chrono::microseconds;
    using std::chrono::system_clock;
    const auto at = [](std::int64_t us) { return system_clock::time_point{microseconds{us}}; };
    struct Case {
        const char* name;
        int screen_input;
        std::vector<std::string> lines;
        std::optional<system_clock::time_point> began;
        std::optional<bool> timed;
    } cases[] = {
        {"a microphone, then the screen",
         1,
         {"Input #0, pulse, from 'mic.monitor':", "  Duration: N/A, start: 1797567836.318350, bitrate: 1536 kb/s",
          "  Stream #0:0: Audio: pcm_s16le, 48000 Hz, stereo, s16, 1536 kb/s",
          "Input #1, x11grab, from ':90+0,0':", "  Duration: N/A, start: 1797567837.189059, bitrate: 294912 kb/s",
          "Adjusted ts offset for Input #0 by -870709 us to sync with Input #1."},
         at(1'797'567'837'189'059),
         true},
        {"the screen alone, a short fraction",
         0,
         {"Input #0, x11grab, from ':5+0,0':", "  Duration: N/A, start: 1797567837.5, bitrate: N/A"},
         at(1'797'567'837'500'000),
         std::nullopt},
        {"the sound could not be timed",
         1,
         {"Input #1, x11grab, from ':5+0,0':", "  Duration: N/A, start: 1797567837.000001, bitrate: N/A",
          "Unable to identify start times for Inputs #0 and 1 both. No sync adjustment made."},
         at(1'797'567'837'000'001),
         false},
        {"no stamp, or only the microphone's",
         1,
         {"Input #0, pulse, from 'x':", "  Duration: N/A, start: 1797567836.318350, bitrate: 1536 kb/s",
          "Input #1, x11grab, from ':5+0,0':", "  Duration: N/A, start: N/A, bitrate: N/A",
          "  Duration: N/A, start: 17975.x, bitrate: N/A",
          "Input #1, x11grab, from ':5+0,0':", "[x11grab] Duration: N/A, start: 1, bitrate"},
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        RunReport report;
        for (const auto& line : c.lines) read_run_line(line, c.screen_input, report);
        EXPECT_EQ(report.screen_began, c.began) << c.name;
        EXPECT_EQ(report.sound_timed, c.timed) << c.name;
    }
}

TEST(RecorderPieces, TheRecordingRunIsInASessionOfItsOwnAndDiesWithTheShell) {
    platform::ProcessSpec seen;
    const Spawner spawn = [&](const platform::ProcessSpec& spec) -> Result<std::unique_ptr<platform::ChildProcess>> {
        seen = spec;
        return fail("not started");
    };
    auto child = start_ffmpeg(spawn, "ffmpeg", "libx264", {std::nullopt, 0, 0, 64, 48}, "/r/T.mp4", ":5");
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error(), "could not start ffmpeg: not started");
    EXPECT_TRUE(seen.own_session) << "its scheduling group is its own";
    EXPECT_TRUE(seen.die_with_parent);
}

TEST(RecorderPieces, ListingsOfFfmpegAndPulseAudio) {
    EXPECT_EQ(encoder_in_listing(" V....D libx264  H.264\n V....D libopenh264 x"), "libopenh264");
    EXPECT_EQ(encoder_in_listing(" V....D libx264rgb x\n V....D libx264 y"), "libx264");
    EXPECT_EQ(encoder_in_listing(" V....D libx264rgb x"), std::nullopt);
    EXPECT_EQ(pulse_source_names("0\tmic.monitor\tmodule-null-sink.c\ts16le 2ch 44100Hz\tIDLE\n"
                                 "1\tspeakers.monitor\tx\ty\tz\nbroken line\n"),
              (std::vector<std::string>{"mic.monitor", "speakers.monitor"}));
    EXPECT_EQ(concat_list_text({"/r/it's.mp4", "C:\\r\\b.mp4"}), "file '/r/it'\\''s.mp4'\nfile 'C:/r/b.mp4'\n");
}

TEST(RecorderPieces, NamesPartsAndScreens) {
    EXPECT_EQ(segment_path("/r/T.mp4", 1), fs::path("/r/T.part01.mp4"));
    EXPECT_EQ(segment_path("/r/T", 12), fs::path("/r/T.part12.mp4"));
    test_support::TempDir dir{"recorder-names"};
    auto t = std::chrono::system_clock::from_time_t(1'700'000'000);
    auto first = free_recording_name(dir.path(), t);
    EXPECT_EQ(first.filename(), "2023-11-14T22-13-20.mp4");
    // A transcript track left behind takes the name as much as a video does.
    std::ofstream(fs::path(first).replace_extension("wav")) << "x";
    EXPECT_EQ(free_recording_name(dir.path(), t).filename(), "2023-11-14T22-13-20-2.mp4");
    std::ofstream(dir.path() / "2023-11-14T22-13-20-2.mp4") << "x";
    EXPECT_EQ(free_recording_name(dir.path(), t).filename(), "2023-11-14T22-13-20-3.mp4");

    std::vector<Rect> screens{{0, 0, 1921, 1080}, {1921, 0, 1, 1}};
    EXPECT_EQ(screen_under_pointer(screens, Point{5, 5}), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(screen_under_pointer(screens, std::nullopt), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(screen_under_pointer(screens, Point{1921, 0}).error(), "the screen under the cursor has no usable size");
    EXPECT_TRUE(screen_under_pointer(screens, Point{-5, 0}).error().starts_with("no screen under the cursor: "));
}

// Two recordings stamped in the same second, in two folders, joined at once: each join reads its
// own list of parts, and neither the lists nor the logs are left behind.
TEST(RecorderPieces, TwoJoinsAtOnceEachReadTheirOwnPartsAndLeaveNothingBehind) {
    test_support::TempDir dir{"recorder-joins"};
    test_support::EnvGuard runtime{"XDG_RUNTIME_DIR", dir.path().string()};
    // Copies its list to the destination, slowly enough that the two joins overlap.
    const fs::path stand_in = dir.path() / "ffmpeg";
    std::ofstream(stand_in) << "#!/bin/sh\nlist=\"\"; prev=\"\"; last=\"\"\n"
                               "for a in \"$@\"; do [ \"$prev\" = -i ] && list=\"$a\"; prev=\"$a\"; last=\"$a\"; done\n"
                               "sleep 0.3; cat \"$list\" > \"$last\"\n";
    fs::permissions(stand_in, fs::perms::owner_all);
    const auto spawn = platform::system_process_launcher();
    struct Join {
        fs::path destination;
        std::vector<fs::path> parts;
    };
    std::vector<Join> joins{{dir.path() / "a" / "2026-12-15T10-00-00.mp4", {"/a/one.part01.mp4", "/a/one.part02.mp4"}},
                            {dir.path() / "b" / "2026-12-15T10-00-00.mp4", {"/b/two.part01.mp4"}}};
    std::vector<std::future<std::expected<void, std::string>>> running;
    for (const auto& j : joins) {
        fs::create_directories(j.destination.parent_path());
        running.push_back(
            std::async(std::launch::async, [&] { return concat_segments(spawn, stand_in, j.parts, j.destination); }));
    }
    for (std::size_t i = 0; i < joins.size(); ++i) {
        auto done = running[i].get();
        ASSERT_TRUE(done.has_value()) << done.error();
        EXPECT_EQ(read_file(joins[i].destination).value_or(""), concat_list_text(joins[i].parts));
    }
    auto own = platform::private_temp_dir();
    ASSERT_TRUE(own.has_value());
    for (const auto& e : fs::directory_iterator(*own)) ADD_FAILURE() << "left behind: " << e.path();
}

TEST(RecordingsListing, ReadsStampsSizesAndMovieBoxes) {
    struct {
        std::string_view stem;
        std::optional<std::string> at;
    } stamps[] = {{"2024-05-01T09-30-00", "2024-05-01T09:30:00Z"},  {"2024-05-01T09-30-00-12", "2024-05-01T09:30:00Z"},
                  {"2024-05-01T09-30-00-", "2024-05-01T09:30:00Z"}, {"9999-99-99T99-99-99", "9999-99-99T99:99:99Z"},
                  {"2024-05-01T09-30-00.part01", std::nullopt},     {"holiday", std::nullopt}};
    for (const auto& c : stamps) EXPECT_EQ(stamp_time(c.stem), c.at) << c.stem;
    EXPECT_EQ(format_size_label(1023), "1023 bytes");
    EXPECT_EQ(format_size_label(1'048'575), "1024 KB");
    EXPECT_EQ(format_size_label(1'048'576), "1.0 MB");
    EXPECT_EQ(duration_label(65'000), "1:05");
    EXPECT_EQ(duration_label(3'600'000), "1:00:00");

    auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    auto box = [&](std::string_view type, const std::string& payload) {
        return be32(static_cast<std::uint32_t>(payload.size() + 8)) + std::string(type) + payload;
    };
    std::string mvhd = std::string(12, '\0') + be32(1000) + be32(65'000);
    std::string tkhd = std::string(76, '\0') + be32(640u << 16) + be32(480u << 16);
    std::string moov = box("mvhd", mvhd) + box("trak", box("tkhd", tkhd));
    auto info = movie_info_of_moov(moov);
    EXPECT_EQ(info.duration_ms, 65'000u);
    EXPECT_EQ(info.size, (std::pair<std::uint32_t, std::uint32_t>{640, 480}));
    // The movie box after the media data is still found.
    test_support::TempDir dir{"listing"};
    std::ofstream(dir.path() / "late.mp4", std::ios::binary)
        << box("mdat", std::string(5000, 'x')) << box("moov", moov);
    EXPECT_EQ(movie_info(dir.path() / "late.mp4").duration_ms, 65'000u);
    // A box claiming more than the buffer holds ends the walk.
    EXPECT_TRUE(parse_boxes(be32(100) + "mvhd" + std::string(10, '\0')).empty());
}

namespace {

// The recorder's region choice on a desktop whose grab the test plays: each grab freezes one
// picture and presents the selector, as the capture module does.
class RecorderSelection : public RecorderTray {
protected:
    void SetUp() override {
        RecorderTray::SetUp();
        windows->add("capture");  // made hidden at start-up, as the shell does
        desktop->on_start_capture = [this](bool) {
            if (before_present) before_present();
            FrozenFrame f;
            f.png = std::string("\x89PNG", 4);
            f.image_width = f.width = 640;
            f.image_height = f.height = 480;
            FrozenCapture c;
            c.frames.push_back(std::move(f));
            if (auto l = app->states().get<CaptureState>()->slot.lock()) **l = std::move(c);
            (void)windows->show("capture");
        };
        desktop->on_close_capture = [this] { hide_capture_window(*app); };
    }
    bool frame_held() {
        auto l = app->states().get<CaptureState>()->slot.lock();
        return l && (*l)->has_value();
    }
    bool pending() { return app->states().get<Recorder>()->selection_pending.load(); }
    std::function<void()> before_present;
};

}  // namespace

// A hidden selector that never shows is no selector: the whole screen is recorded.
TEST_F(RecorderTray, AHiddenSelectorWindowIsNoSelectorAndTheWholeScreenIsRecorded) {
    windows->add("capture");
    std::size_t from = 0;
    recorder->toggle_recording();
    wait_log("record: no selector \u2014 recording the whole screen", from);
    wait_item("tray:video", "Stop recording (0:00)", RecorderStatus::Recording);
    EXPECT_EQ(recorder->live_region(), (Rect{0, 0, 640, 480}));
    EXPECT_FALSE(windows->visible("capture"));
}

// A second toggle while the region is being chosen closes the selector as capture_done does:
// the window goes and the frozen picture with it, so the page can no longer read it.
TEST_F(RecorderSelection, ASecondToggleClosesTheSelectorAndDropsItsPicture) {
    recorder->toggle_recording();
    auto deadline = std::chrono::steady_clock::now() + test_support::slow(20s);
    while (!windows->visible("capture") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(windows->visible("capture"));
    ASSERT_TRUE(frame_held());
    std::size_t from = 0;
    recorder->toggle_recording();
    wait_log("record: nothing selected", from);
    EXPECT_FALSE(windows->visible("capture"));
    EXPECT_FALSE(frame_held());
    EXPECT_FALSE(pending());
    EXPECT_EQ(call("capture_frame_meta").data, "no frame \u2014 the grab was cancelled");
    EXPECT_EQ(recorder->status(), RecorderStatus::Idle);
}

// Two toggles in quick succession: the second arrives while the first is still grabbing the
// screens, before there is a selector to close. The selector the grab then presents is closed
// and its picture dropped; nothing is recorded.
TEST_F(RecorderSelection, ASelectionCancelledDuringTheGrabLeavesNoSelectorOpen) {
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    before_present = [&entered, released] {
        entered.set_value();
        released.wait();
    };
    recorder->toggle_recording();
    ASSERT_EQ(entered.get_future().wait_for(test_support::slow(20s)), std::future_status::ready);
    std::size_t from = 0;
    recorder->toggle_recording();
    wait_log("record: nothing selected", from);
    release.set_value();
    auto deadline = std::chrono::steady_clock::now() + test_support::slow(20s);
    const auto presented = [&] {
        const auto ops = windows->ops_on("capture");
        return std::find(ops.begin(), ops.end(), "show") != ops.end();
    };
    while ((!presented() || frame_held() || windows->visible("capture")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(presented());
    EXPECT_FALSE(windows->visible("capture"));
    EXPECT_FALSE(frame_held());
    EXPECT_FALSE(pending());
    EXPECT_EQ(recorder->status(), RecorderStatus::Idle);
    EXPECT_FALSE(fs::exists(data / "recordings"));
}
