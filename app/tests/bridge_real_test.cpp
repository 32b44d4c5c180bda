// The bridge with the real zorvik-core: it starts, announces itself, answers, and stops in order.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>

#include "engine_link/core.h"
#include "support/shell_fixture.h"

using namespace std::chrono_literals;

namespace zorvik::shell::test {
namespace {

class RealEngine : public ShellTest {
public:
    void SetUp() override {
        ShellTest::SetUp();
        // The engine keeps its files under HOME; keep it away from the user's.
        process_env.set("HOME", dir.string());
        process_env.unset_all({"ZORVIK_MODEL", "ZORVIK_CONFIG", "ZORVIK_HISTORY", "ZORVIK_DICTIONARY", "DISPLAY",
                               "ZORVIK_CLEANUP_ENDPOINT", "ZORVIK_CLEANUP_ESCALATION"});
        env["ZORVIK_CORE_EXE"] = ZORVIK_REAL_CORE;
        fs::create_directories(dir / "models");
        env["ZORVIK_MODELS_DIR"] = (dir / "models").string();
        process_env.set("ZORVIK_MODELS_DIR", (dir / "models").string());
    }
};

TEST_F(RealEngine, StartsAnswersAndStopsInOrder) {
    auto a = app();
    ASSERT_TRUE(spawn_core(a));
    ASSERT_NE(wait_for_core_event("ready", 20s), "");
    auto ready = core_ready(a->engine_link());
    ASSERT_TRUE(ready);
    ASSERT_TRUE(send_to_core(a->engine_link(), R"({"type":"ping"})"));
    ASSERT_NE(wait_for_core_event("pong", 10s), "");

    const auto start = std::chrono::steady_clock::now();
    core_shutdown(a->engine_link());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms) << "it stopped on the shutdown line, not by a kill";
    EXPECT_NE(wait_for_core_event("exiting"), "");
    ASSERT_NE(pages->wait_for_payload("core://log", "core: "), "");
    EXPECT_TRUE(pages->payloads("core://failed").empty());
    auto after = send_to_core(a->engine_link(), R"({"type":"ping"})");
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().display(), "core is not running");

    const auto log = read_lines(core_log());
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log[0].starts_with("--- zorvik-core: " + std::string(ZORVIK_REAL_CORE) + " (cwd " +
                                   (dir / "models").string() + ") started "))
        << log[0];
}

TEST_F(RealEngine, EndOfInputEndsTheEngineCleanly) {
    auto a = app();
    ASSERT_TRUE(spawn_core(a));
    ASSERT_NE(wait_for_core_event("ready", 20s), "");
    {
        auto slot = a->engine_link().stdin_pipe.lock();
        (*slot)->reset();
    }
    ASSERT_NE(pages->wait_for_payload("core://log", "core: exited cleanly", 10s), "");
    EXPECT_FALSE(core_ready(a->engine_link()));
    EXPECT_TRUE(read_file(core_log()).find("core: exited cleanly") != std::string::npos);
}

TEST_F(RealEngine, AnEngineKilledFromOutsideIsReportedToThePages) {
    auto a = app();
    ASSERT_TRUE(spawn_core(a));
    ASSERT_NE(wait_for_core_event("ready", 20s), "");
    std::int64_t pid = 0;
    {
        auto slot = a->engine_link().child.lock();
        ASSERT_TRUE(slot && **slot);
        pid = (**slot)->id();
    }
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(pages->wait_for("core://failed"));
    const std::string text = "The core stopped with signal: 9 (SIGKILL). Its stderr is in " + core_log().string() +
                             ". A missing model file is the usual cause.";
    EXPECT_EQ(core_failure(a->engine_link()), text);
    ASSERT_NE(pages->wait_for_payload("core://log", "core: The core stopped"), "");
    EXPECT_NE(read_file(core_log()).find("core: " + text), std::string::npos);
    EXPECT_FALSE(core_ready(a->engine_link()));
}

}  // namespace
}  // namespace zorvik::shell::test
