#pragma once
// The hostile-user fixture the hardening tests share: a home with an outside folder holding a
// victim file and a FIFO, a recordings folder, and one row driven against the built engine
// with the checks every row ends with (it still answers `ping`, ends on `shutdown`, and
// nothing outside its data folder changed).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zorvik/common/fs.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/engine_home.h"
#include "zorvik/test_support/pid_file.h"
#include "zorvik/test_support/slow.h"
#include "zorvik/test_support/stand_in.h"

namespace hardened {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::Engine;
using zorvik::test_support::EngineHome;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;
using zorvik::test_support::StandIn;

inline constexpr const char* kStem = "2026-01-02T03-04-05";

using zorvik::test_support::json_quoted;

// A WAV header of 16-bit samples that claims `rate` and `data_bytes`, with `data_bytes` of silence.
inline std::string wav_bytes(std::uint32_t rate, std::uint16_t channels, std::uint32_t data_bytes) {
    auto le = [](std::string& s, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string s = "RIFF";
    le(s, 36 + data_bytes, 4);
    s += "WAVEfmt ";
    le(s, 16, 4);
    le(s, 1, 2);
    le(s, channels, 2);
    le(s, rate, 4);
    le(s, rate * channels * 2, 4);
    le(s, channels * 2, 2);
    le(s, 16, 2);
    s += "data";
    le(s, data_bytes, 4);
    s += std::string(data_bytes, '\0');
    return s;
}

// Every file under a folder with its bytes and modification time.
inline std::map<fs::path, std::pair<std::string, fs::file_time_type>> snapshot(const fs::path& dir) {
    std::map<fs::path, std::pair<std::string, fs::file_time_type>> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const auto st = it->symlink_status();
        if (fs::is_regular_file(st))
            out[it->path()] = {zorvik::read_file(it->path()).value_or("<unreadable>"), fs::last_write_time(it->path())};
        else
            out[it->path()] = {fs::is_fifo(st) ? "<fifo>" : "<other>", {}};
    }
    return out;
}

struct Fixture {
    EngineHome home{"hardened"};
    std::vector<std::pair<std::string, std::string>> env;
    std::unique_ptr<StandIn> service;
    Fixture() {
        fs::create_directories(outside());
        std::ofstream(victim()) << "not yours\n";
        ::mkfifo((outside() / "fifo").c_str(), 0600);
        fs::create_directories(recordings());
        env.emplace_back("ZORVIK_MODEL", (home.path() / "no-model.bin").string());
        env.emplace_back("ZORVIK_SOUNDS", "off");
    }
    fs::path data() const { return home.data(); }
    fs::path outside() const { return home.path() / "outside"; }
    fs::path victim() const { return outside() / "victim.txt"; }
    fs::path recordings() const { return data() / "recordings"; }
    fs::path video() const { return recordings() / (std::string(kStem) + ".mp4"); }
    fs::path sidecar(std::string_view name) const {
        return recordings() / (std::string(kStem) + "." + std::string(name));
    }
    void write_config(const std::string& text) const { std::ofstream(data() / "config.toml") << text; }
    // A speech model the engine loads, so recording jobs get as far as the audio. A failure is
    // fatal: callers wrap the call in ASSERT_NO_FATAL_FAILURE (run_case does for a row).
    void use_model() {
        const fs::path model = home.path() / "phrase.bin";
        const std::string gen =
            std::string(ZORVIK_BINARY_DIR) + "/tools/gen_model --phrase ' Hello.' " + model.string();
        ASSERT_EQ(std::system(gen.c_str()), 0);
        env.emplace_back("ZORVIK_MODEL", model.string());
    }
};

struct Case {
    const char* name;
    std::function<void(Fixture&)> prepare;
    // Drives the running engine (after `ready`); false fails the row.
    std::function<bool(Fixture&, Engine&)> drive;
    // Checks once the engine has ended, when given.
    std::function<void(Fixture&)> after = {};
};

inline bool has_error(const Engine& e, std::string_view part) {
    return std::ranges::any_of(e.seen,
                               [&](const std::string& l) { return zorvik::test_support::error_holding(l, part); });
}

// Waits for an `error` holding `part`.
inline bool error_says(Engine& e, std::string_view part, std::chrono::milliseconds timeout = 10s) {
    if (has_error(e, part)) return true;
    const std::string line =
        e.until([&](const std::string& l) { return zorvik::test_support::error_holding(l, part); }, timeout);
    EXPECT_FALSE(line.empty()) << "no error saying " << part << "\n" << ::testing::PrintToString(e.seen);
    return !line.empty();
}

// The end of a button's run: its first `action_run` that is not "started".
inline std::string action_end(Engine& e, std::chrono::milliseconds timeout) {
    return e.until(
        [](const std::string& l) { return event_type(l) == "action_run" && event_text(l, "outcome") != "started"; },
        timeout);
}

// The process runs `program` within a stretched wait: a shell's `cmd &` runs the command a
// moment after its `$!` is known.
inline bool eventually_runs(pid_t pid, std::string_view program) {
    return zorvik::test_support::eventually([&] { return zorvik::test_support::process_runs(pid, program); }, 5s);
}

// Prepares the row, starts the engine, drives it, then checks what every row must hold.
inline void run_case(const Case& c) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.prepare) { ASSERT_NO_FATAL_FAILURE(c.prepare(f)) << "the row could not be prepared"; }
    const auto before = snapshot(f.outside());
    auto engine = f.home.start_engine(f.env);
    ASSERT_FALSE(engine->until_event("ready", 20s).empty()) << ::testing::PrintToString(engine->seen);
    EXPECT_TRUE(c.drive(f, *engine));
    engine->send(R"({"type":"ping"})");
    EXPECT_FALSE(engine->until_event("pong", 10s).empty()) << "the engine stopped answering";
    engine->send(R"({"type":"shutdown"})");
    engine->rest(20s);
    EXPECT_EQ(engine->wait_exit(10s), 0) << "the engine died or hung";
    EXPECT_EQ(snapshot(f.outside()), before) << "a file outside the data folder changed";
    if (c.after) c.after(f);
}

}  // namespace hardened
