#pragma once
// The shell's core with the real screen recorder behind its commands, as the recording bar and
// the library call them, and the ffprobe readings the recorder's tests compare.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fake_desktop_actions.h"
#include "fake_page_events.h"
#include "fake_surface_facilities.h"
#include "fake_window_host.h"
#include "command_table/feature_states.h"
#include "engine_link/core.h"
#include "recording/recorder.h"
#include "surface/surface.h"
#include "windows/recpill.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/slow.h"

namespace zorvik::shell::recorder_fixture {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string run_out(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (auto n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}
inline bool has(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}
inline double probe_duration(const fs::path& p) {
    auto s = run_out("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + p.string() + "'");
    return s.empty() || s == "N/A" ? -1 : std::stod(s);
}
// Frames of the picture: a join that copies the parts keeps every one of them.
inline long video_frames(const fs::path& p) {
    auto s =
        run_out("ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 '" +
                p.string() + "'");
    return s.empty() ? -1 : std::stol(s);
}

inline std::string probe(const fs::path& p, const std::string& entries, const std::string& stream) {
    return run_out("ffprobe -v error -select_streams " + stream + " -show_entries " + entries + " -of csv=p=0 '" +
                   p.string() + "'");
}

struct NoFacilities : FakeSurfaceFacilities {
    std::vector<fs::path> opened, revealed;
    Status unminimise(std::string_view) override { return {}; }
    Status open_path(const fs::path& p) override {
        opened.push_back(p);
        return {};
    }
    Status reveal_path(const fs::path& p) override {
        revealed.push_back(p);
        return {};
    }
};

// The shell's core with the real recorder, driven through its commands.
class RecorderApp : public ::testing::Test {
protected:
    void build() {
        data = tmp.path() / "home" / ".zorvik";
        pages = std::make_shared<FakePageEvents>();
        windows = std::make_shared<FakeWindowHost>();
        desktop = std::make_shared<FakeDesktopActions>(windows.get());
        RecorderSetup setup;
        setup.data_dir = data;
        setup.display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ":0";
        setup.screen_under_cursor = [] { return screen_under_pointer({Rect{0, 0, 640, 480}}, Point{10, 10}); };
        // The recording pill's clock, as the shell keeps it from the recorder's reports.
        setup.on_status = [this](RecorderStatus status, std::optional<Rect>, std::optional<RecordingTimes> times) {
            std::lock_guard l(pill_mu);
            if (status == RecorderStatus::Idle || !times)
                pill.stop();
            else if (!pill.follow(*times) && !pill.snapshot(PillClock::Clock::now()).active)
                pill.start(*times, false);
        };
        recorder = std::make_shared<ScreenRecorder>(setup);
        AppServices s;
        s.pages = pages;
        s.windows = windows;
        s.set_desktop(desktop);
        s.recording = recorder;
        s.core_log = tmp.path() / "core.log";
        s.env = [this](std::string_view n) -> std::optional<std::string> {
            auto it = env.find(std::string(n));
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
        env["ZORVIK_CORE_EXE"] = ZORVIK_FAKE_CORE;
        env["ZORVIK_MODELS_DIR"] = tmp.path().string();
        app = App::create(std::move(s));
        register_feature_states(*app);
        recorder->attach(app);
        facilities = std::make_shared<NoFacilities>();
        surface = std::make_shared<Surface>(
            app, facilities,
            SurfacePaths{tmp.path() / "ui.json", tmp.path() / "a.desktop", data, tmp.path() / "first"});
    }
    void TearDown() override {
        if (recorder) recorder->stop_on_exit();
        if (app) core_shutdown(app->engine_link());
    }

    Reply call(std::string_view name, std::string_view args = "{}") {
        auto body = json::parse(args);
        auto p = std::make_shared<std::promise<Reply>>();
        auto fut = p->get_future();
        Responder r([p](Reply reply) { p->set_value(std::move(reply)); });
        EXPECT_TRUE(surface->invoke(Call{std::string(name), *body, "recpill", r})) << name;
        EXPECT_EQ(fut.wait_for(test_support::slow(60s)), std::future_status::ready) << name;
        return fut.get();
    }
    // The first "core://log" line containing `part` after `from` lines, waited for.
    std::string wait_log(std::string_view part, std::size_t& from) {
        auto deadline = std::chrono::steady_clock::now() + test_support::slow(60s);
        while (std::chrono::steady_clock::now() < deadline) {
            auto logs = pages->payloads("core://log");
            for (std::size_t i = from; i < logs.size(); ++i)
                if (logs[i].find(part) != std::string::npos) {
                    from = i + 1;
                    return logs[i];
                }
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "no log line with " << part;
        return {};
    }
    // The last "core://recording" value, once it is `want` or the wait is over: it follows the log line.
    std::string recording_flag(std::string_view want) {
        auto last = [&] {
            auto flags = pages->payloads("core://recording");
            return flags.empty() ? std::string("(none)") : flags.back();
        };
        test_support::eventually([&] { return last() == want; }, 10s, 20ms);
        return last();
    }
    // The file of part `stretch` while it is being recorded, once it is there.
    fs::path recording_part(int stretch) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(data / "recordings", ec)) {
            auto name = e.path().filename().string();
            bool is_part = name.find(".part") != std::string::npos;
            bool current = stretch == 1 ? !is_part && e.path().extension() == ".mp4"
                                        : name.find(fmt::format(".part{:02}.mp4", stretch)) != std::string::npos;
            if (current) return e.path();
        }
        return {};
    }
    // ffmpeg writes the file's head once the first frames are in: wait for it in the part being recorded.
    void wait_first_frame(int stretch) {
        const bool framed = test_support::eventually(
            [&] {
                std::error_code ec;
                const fs::path part = recording_part(stretch);
                return !part.empty() && fs::file_size(part, ec) > 0 && !ec;
            },
            60s, 20ms);
        if (!framed) ADD_FAILURE() << "no frame in part " << stretch;
    }
    // Waits until the part being recorded holds `seconds` of sound in its transcript track
    // (16 kHz mono, 16 bits): a recording as long as the test needs, however slowly ffmpeg runs.
    void wait_recorded(int stretch, double seconds) {
        const auto bytes = static_cast<std::uintmax_t>(44 + seconds * 16000 * 2);
        const bool long_enough = test_support::eventually(
            [&] {
                std::error_code ec;
                const fs::path part = recording_part(stretch);
                return !part.empty() && fs::file_size(fs::path(part).replace_extension("wav"), ec) >= bytes && !ec;
            },
            60s, 20ms);
        if (!long_enough) ADD_FAILURE() << "part " << stretch << " never held " << seconds << " s of sound";
    }
    fs::path only_part(int n) {
        for (const auto& e : fs::directory_iterator(data / "recordings"))
            if (e.path().filename().string().find(fmt::format(".part{:02}.mp4", n)) != std::string::npos)
                return e.path();
        return {};
    }

    // What the recording pill shows now.
    RecPillSnapshot pill_now() {
        std::lock_guard l(pill_mu);
        return pill.snapshot(PillClock::Clock::now());
    }

    test_support::TempDir tmp{"recorder"};
    std::mutex pill_mu;
    PillClock pill;
    test_support::EnvScope process_env;
    fs::path data;
    std::map<std::string, std::string> env;
    std::shared_ptr<FakePageEvents> pages;
    std::shared_ptr<FakeWindowHost> windows;
    std::shared_ptr<FakeDesktopActions> desktop;
    std::shared_ptr<ScreenRecorder> recorder;
    std::shared_ptr<App> app;
    std::shared_ptr<NoFacilities> facilities;
    std::shared_ptr<Surface> surface;
};

}  // namespace zorvik::shell::recorder_fixture
