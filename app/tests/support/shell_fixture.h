#pragma once
// A shell logic with fakes of the pages, the windows and the desktop's reactions, and a
// temporary folder of its own, for the bridge, router and card tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "fake_desktop_actions.h"
#include "fake_page_events.h"
#include "fake_window_host.h"
#include "shell/app.h"
#include "engine_link/core.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/events.h"

namespace zorvik::shell::test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> read_lines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p, std::ios::binary);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A JSON string literal's content as it is written: "\"text\"" for text without escapes.
inline std::string quoted(const std::string& s) { return "\"" + s + "\""; }

class ShellTest : public ::testing::Test {
public:
    void SetUp() override {
        dir = tmp.path();
        fs::create_directories(dir);
        windows = std::make_shared<FakeWindowHost>();
        desktop = std::make_shared<FakeDesktopActions>(windows.get());
        pages = std::make_shared<FakePageEvents>();
        clock = std::make_shared<ManualClock>();
        env["ZORVIK_CORE_EXE"] = ZORVIK_FAKE_CORE;
        env["ZORVIK_MODELS_DIR"] = dir.string();
    }
    void TearDown() override {
        if (app_) core_shutdown(app_->engine_link());
    }

    // The app, made on first use from the fakes and `env`.
    std::shared_ptr<App> app() {
        if (!app_) {
            AppServices s;
            s.pages = pages;
            s.windows = windows;
            s.set_desktop(desktop);
            if (use_manual_clock) s.clock = clock;
            s.env = [this](std::string_view name) -> std::optional<std::string> {
                auto it = env.find(std::string(name));
                if (it == env.end()) return std::nullopt;
                return it->second;
            };
            s.exe_dir = exe_dir.empty() ? dir / "bin" : exe_dir;
            s.core_log = dir / "log" / "core.log";
            app_ = App::create(std::move(s));
        }
        return app_;
    }

    // Writes the stand-in engine's script and points the stand-in at it.
    void script(const std::string& steps) {
        const fs::path p = dir / "script.txt";
        std::ofstream(p) << steps;
        process_env.set("ZORVIK_FAKE_CORE_SCRIPT", p.string());
    }

    zorvik::test_support::TempDir tmp{"shell"};
    fs::path core_log() const { return dir / "log" / "core.log"; }

    // The first engine event of `type` that reached the pages, waited for; its line or "".
    std::string wait_for_core_event(std::string_view type,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            for (const auto& p : pages->payloads("core://event"))
                if (test_support::event_type(p) == type) return p;
            if (std::chrono::steady_clock::now() >= deadline) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    fs::path dir;
    fs::path exe_dir;
    bool use_manual_clock = false;
    std::map<std::string, std::string> env;
    // The test process's own environment, which the engines it starts inherit; put back after
    // each test.
    test_support::EnvScope process_env;
    std::shared_ptr<FakeWindowHost> windows;
    std::shared_ptr<FakeDesktopActions> desktop;
    std::shared_ptr<FakePageEvents> pages;
    std::shared_ptr<ManualClock> clock;

private:
    std::shared_ptr<App> app_;
};

}  // namespace zorvik::shell::test
