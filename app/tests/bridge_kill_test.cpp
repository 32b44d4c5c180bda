// No engine outlives the shell: a host process holding a bridge is killed with SIGKILL, and
// its engine (stand-in or real) must be gone right after.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "zorvik/test_support/child_process.h"
#include "zorvik/test_support/slow.h"
#include "support/shell_fixture.h"

using namespace std::chrono_literals;

namespace zorvik::shell::test {
namespace {

// The children of `parent`, from /proc.
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t ppid;
        rest >> state >> ppid;
        if (ppid == parent) out.push_back(std::stoi(name));
    }
    return out;
}

// Gone, or a zombie waiting for whoever inherited it.
bool dead(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

bool dies_within(pid_t pid, std::chrono::milliseconds t) {
    const auto deadline = std::chrono::steady_clock::now() + t;
    while (std::chrono::steady_clock::now() < deadline) {
        if (dead(pid)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return dead(pid);
}

using HostKilled = ShellTest;

// `env` is for the host (and so its engine) only.
void kill_host_and_check(HostKilled& t, std::vector<std::pair<std::string, std::string>> env) {
    env.emplace_back("ZORVIK_HOST_CORE_LOG", (t.dir / "core.log").string());
    test_support::ChildProcess host({ZORVIK_BRIDGE_HOST}, std::move(env));
    ASSERT_GT(host.pid(), 0);
    // The engine's ready event may come through before the host says it started.
    std::string line;
    bool ready = false;
    for (int i = 0; i < 100 && line != "started" && !line.starts_with("failed"); ++i) {
        line = host.next_line(10s);
        ready = ready || line.find(R"("type":"ready")") != std::string::npos;
    }
    ASSERT_EQ(line, "started");
    std::vector<pid_t> engines;
    for (int i = 0; i < 100 && engines.empty(); ++i) {
        engines = children_of(host.pid());
        if (engines.empty()) std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(engines.size(), 1u);
    const pid_t engine = engines[0];
    // Up and running: its ready event has come through the bridge.
    const auto until = std::chrono::steady_clock::now() + test_support::slow(30s);
    while (!ready && std::chrono::steady_clock::now() < until)
        ready = host.next_line(10s).find(R"("type":"ready")") != std::string::npos;
    ASSERT_TRUE(ready) << "the engine never said it was ready";
    ASSERT_FALSE(dead(engine));
    ASSERT_EQ(::kill(host.pid(), SIGKILL), 0);
    EXPECT_TRUE(dies_within(engine, 3s)) << "engine " << engine << " outlived its shell";
    if (!dead(engine)) ::kill(engine, SIGKILL);
}

TEST_F(HostKilled, TheStandInEngineDiesWithIt) {
    script("out {\"type\":\"ready\"}\nhang\n");
    kill_host_and_check(*this, {{"ZORVIK_CORE_EXE", ZORVIK_FAKE_CORE}});
}

TEST_F(HostKilled, TheRealEngineDiesWithIt) {
    process_env.unset("DISPLAY");
    fs::create_directories(dir / "models");
    kill_host_and_check(*this, {{"HOME", dir.string()},
                                {"ZORVIK_MODELS_DIR", (dir / "models").string()},
                                {"ZORVIK_CORE_EXE", ZORVIK_REAL_CORE}});
}

TEST_F(HostKilled, AnOrderlyHostStopsItsEngine) {
    script("echo\n");
    pid_t engine = 0;
    {
        test_support::ChildProcess host({ZORVIK_BRIDGE_HOST}, {{"ZORVIK_CORE_EXE", ZORVIK_FAKE_CORE},
                                                               {"ZORVIK_HOST_CORE_LOG", (dir / "core.log").string()}});
        std::string line;
        for (int i = 0; i < 100 && line != "started"; ++i) line = host.next_line(10s);
        ASSERT_EQ(line, "started");
        for (int i = 0; i < 100 && engine == 0; ++i) {
            auto c = children_of(host.pid());
            if (!c.empty())
                engine = c[0];
            else
                std::this_thread::sleep_for(10ms);
        }
        ASSERT_NE(engine, 0);
        host.close_input();
        EXPECT_EQ(host.wait_exit(5s), 0);
    }
    EXPECT_TRUE(dead(engine));
}

}  // namespace
}  // namespace zorvik::shell::test
