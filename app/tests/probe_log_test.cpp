// The probe log: standard error and a per-user file; the first line of a run empties the file.
// Each test runs in a process of its own, so each sees a fresh run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/probe_log.h"
#include "zorvik/test_support/env.h"

namespace zorvik::shell {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ProbeLog : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zorvik-probe-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        env.set("XDG_RUNTIME_DIR", (dir / "run").string());
    }
    void TearDown() override { fs::remove_all(dir); }
    zorvik::test_support::EnvScope env;
    fs::path dir;
};

TEST_F(ProbeLog, LivesInTheUsersRuntimeFolder) {
    EXPECT_EQ(probe_log_path(), dir / "run" / "zorvik" / "zorvik-hud-probe.log");
    env.set("XDG_RUNTIME_DIR", "relative");
    env.set("XDG_CACHE_HOME", (dir / "cache").string());
    EXPECT_EQ(probe_log_dir(), dir / "cache" / "zorvik");
    env.unset_all({"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"});
    env.set("HOME", (dir / "home").string());
    EXPECT_EQ(probe_log_dir(), dir / "home" / ".cache" / "zorvik");
}

TEST_F(ProbeLog, TheFirstLineReplacesTheOldContentLaterLinesAppend) {
    fs::create_directories(probe_log_dir());
    std::ofstream(probe_log_path()) << "last run\n";
    ::testing::internal::CaptureStderr();
    probe_log("hud probe: first");
    probe_log("");
    probe_log("ends in a line feed\n");
    probe_log("two\n  lines");
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string want = "hud probe: first\n\nends in a line feed\n\ntwo\n  lines\n";
    EXPECT_EQ(read_file(probe_log_path()), want);
    EXPECT_EQ(err, want);
}

TEST_F(ProbeLog, AMissingFolderIsCreated) {
    probe_log("core probe: x");
    EXPECT_EQ(read_file(probe_log_path()), "core probe: x\n");
}

TEST_F(ProbeLog, AFirstCallThatCannotOpenTheFileStillUsesUpTheTruncation) {
    fs::create_directories(probe_log_path());  // a folder where the file should be
    probe_log("lost");
    fs::remove(probe_log_path());
    std::ofstream(probe_log_path()) << "old\n";
    probe_log("kept");
    EXPECT_EQ(read_file(probe_log_path()), "old\nkept\n");
}

}  // namespace
}  // namespace zorvik::shell
