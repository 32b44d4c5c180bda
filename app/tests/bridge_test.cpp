// The engine bridge with a scripted stand-in engine: start, core.log, exit texts, writes,
// the orderly stop and its kill, lines that are not UTF-8.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "engine_link/core.h"
#include "support/shell_fixture.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/test_support/pid_file.h"

using namespace std::chrono_literals;

namespace zorvik::shell::test {
namespace {

using Bridge = ShellTest;

std::string failed_text(const std::string& log_path, const std::string& status, const std::string& hint) {
    return "The core stopped with " + status + ". Its stderr is in " + log_path + "." + hint;
}

TEST_F(Bridge, NotRunningBeforeTheStart) {
    auto a = app();
    auto r = send_to_core(a->engine_link(), R"({"type":"ping"})");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "core is not running");
    EXPECT_FALSE(core_ready(a->engine_link()));
    EXPECT_FALSE(core_failure(a->engine_link()));
    core_shutdown(a->engine_link());  // nothing to do
}

TEST_F(Bridge, StartsWithIpcForwardsEventsAndWritesCommands) {
    script("out {\"type\":\"ready\",\"version\":\"9.9\"}\necho\n");
    process_env.set("ZORVIK_FAKE_CORE_STDIN", (dir / "stdin.txt").string());
    auto a = app();
    ASSERT_TRUE(spawn_core(a)) << "start";
    ASSERT_TRUE(pages->wait_for("core://event"));
    EXPECT_EQ(pages->payloads("core://event").front(), R"({"type":"ready","version":"9.9"})");
    auto ready = core_ready(a->engine_link());
    ASSERT_TRUE(ready);
    EXPECT_EQ(*ready->find_last("version")->as_string(), "9.9");

    ASSERT_TRUE(send_to_core(a->engine_link(), R"({"type":"ping"})"));
    auto payload = json::parse(R"({"type":"history","limit":3})");
    ASSERT_TRUE(core_command(a->engine_link(), *payload));
    EXPECT_NE(pages->wait_for_payload("core://event", "history"), "");
    EXPECT_EQ(read_lines(dir / "stdin.txt"),
              (std::vector<std::string>{R"({"type":"ping"})", R"({"type":"history","limit":3})"}));

    core_shutdown(a->engine_link());
    auto after = send_to_core(a->engine_link(), R"({"type":"ping"})");
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().display(), "core is not running");
    // The stand-in saw the shutdown line and ended cleanly.
    EXPECT_NE(pages->wait_for_payload("core://event", "shutdown"), "");
    EXPECT_NE(pages->wait_for_payload("core://log", "core: "), "");
    EXPECT_FALSE(core_ready(a->engine_link())) << "cleared when the output ends";
    EXPECT_TRUE(pages->payloads("core://failed").empty());
}

// The errors an engine reports before the main window listens wait for it: the first 32 of
// the run, oldest first, handed over once; after that the page has errors as events only.
TEST_F(Bridge, ErrorsBeforeThePageListensWaitForIt) {
    const fs::path later = dir / "later.jsonl";
    std::ofstream(later).close();
    std::string steps;
    for (int i = 0; i < 34; ++i) steps += "out {\"type\":\"error\",\"message\":\"e" + std::to_string(i) + "\"}\n";
    steps += "out {\"type\":\"log\",\"message\":\"a log line\"}\nout {\"type\":\"ready\"}\n";
    script(steps + "follow " + later.string() + "\n");
    auto a = app();
    ASSERT_TRUE(spawn_core(a));
    ASSERT_NE(pages->wait_for_payload("core://event", "ready"), "");

    const auto held = json::parse(core_early_errors(a->engine_link()));
    ASSERT_TRUE(held && held->as_array()) << core_early_errors(a->engine_link());
    std::vector<std::string> messages;
    for (const json::Value& e : *held->as_array()) {
        EXPECT_EQ(*e.find_last("type")->as_string(), "error");
        messages.push_back(*e.find_last("message")->as_string());
    }
    ASSERT_EQ(messages.size(), 32u);
    EXPECT_EQ(messages.front(), "e0");
    EXPECT_EQ(messages.back(), "e31");

    std::ofstream(later, std::ios::app) << R"({"type":"error","message":"after the page listened"})"
                                        << "\n";
    ASSERT_NE(pages->wait_for_payload("core://event", "after the page listened"), "");
    EXPECT_EQ(core_early_errors(a->engine_link()), "[]");
    core_shutdown(a->engine_link());
}

TEST_F(Bridge, CoreLogHasTheHeaderAndTheEnginesStandardError) {
    script("err first problem\nerr second\r\nsleep 50\nexit 0\n");
    auto a = app();
    ASSERT_TRUE(spawn_core(a));
    ASSERT_TRUE(pages->wait_for("core://log", 3));
    ASSERT_NE(pages->wait_for_payload("core://log", "exited cleanly"), "");
    // The two reader threads are not ordered against each other; each keeps its own order.
    auto logs = pages->payloads("core://log");
    std::sort(logs.begin(), logs.end());
    EXPECT_EQ(logs,
              (std::vector<std::string>{quoted("core: exited cleanly"), quoted("first problem"), quoted("second")}));
    EXPECT_TRUE(pages->payloads("core://failed").empty());

    const auto lines = read_lines(core_log());
    ASSERT_EQ(lines.size(), 4u) << read_file(core_log());
    const std::string header_re = "--- zorvik-core: " + std::string(ZORVIK_FAKE_CORE) + " \\(cwd " + dir.string() +
                                  "\\) started \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} [+-]\\d{4}";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(header_re))) << lines[0];
    const std::regex stamp("\\d\\d:\\d\\d:\\d\\d\\.\\d{3} (.*)");
    std::vector<std::string> texts;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, stamp)) << lines[i];
        texts.push_back(m[1]);
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"core: exited cleanly", "first problem", "second"}));
}

TEST_F(Bridge, EveryStartReplacesTheLog) {
    fs::create_directories(core_log().parent_path());
    std::ofstream(core_log()) << "old run\nold line\n";
    script("exit 0\n");
    auto a = app();
    ASSERT_TRUE(spawn_core(a));
    ASSERT_NE(pages->wait_for_payload("core://log", "exited cleanly"), "");
    const auto lines = read_lines(core_log());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("--- zorvik-core: "));
    EXPECT_TRUE(lines[1].ends_with(" core: exited cleanly"));
}

TEST_F(Bridge, ANonZeroExitIsReportedWithTheModelHint) {
    script("exit 3\n");
    auto a = app();
    ASSERT_TRUE(spawn_core(a));
    ASSERT_TRUE(pages->wait_for("core://failed"));
    const std::string text =
        failed_text(core_log().string(), "exit code: 3", " A missing model file is the usual cause.");
    std::string want;
    json_append_string(want, text);
    EXPECT_EQ(pages->payloads("core://failed"), std::vector<std::string>{want});
    EXPECT_EQ(core_failure(a->engine_link()), text);
    std::string log_want;
    json_append_string(log_want, "core: " + text);
    ASSERT_TRUE(pages->wait_for("core://log"));
    EXPECT_EQ(pages->payloads("core://log").back(), log_want);
    EXPECT_TRUE(read_file(core_log()).find("core: " + text) != std::string::npos);
}

TEST_F(Bridge, AnEngineKilledByIllegalInstructionGetsTheCpuHint) {
    script("signal 4\n");
    auto a = app();
    ASSERT_TRUE(spawn_core(a));
    ASSERT_TRUE(pages->wait_for("core://failed"));
    auto failure = core_failure(a->engine_link());
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->starts_with("The core stopped with signal: 4 (SIGILL). Its stderr is in ")) << *failure;
    EXPECT_TRUE(
        failure->ends_with(" This build needs CPU instructions this machine does not have. Update Zorvik "
                           "(Settings → Updates) — builds from 0.5.3 on are made for a lower floor."));
}

TEST(ExitTexts, StatusInDecimalOrInHexWhenTheHighBitIsSet) {
    EXPECT_EQ(exit_status_text({3, std::nullopt}), "exit code: 3");
    EXPECT_EQ(exit_status_text({0xC0000135LL, std::nullopt}), "exit code: 0xc0000135");
    EXPECT_EQ(exit_status_text({std::nullopt, SIGKILL}), "signal: 9 (SIGKILL)");
    EXPECT_EQ(exit_hint({0xC0000135LL, std::nullopt}),
              " A DLL it needs is missing — install the Microsoft Visual C++ Redistributable (x64) from "
              "https://aka.ms/vs/17/release/vc_redist.x64.exe and start Zorvik again.");
    EXPECT_EQ(exit_hint({0xC000001DLL, std::nullopt}), exit_hint({std::nullopt, SIGILL}));
    EXPECT_EQ(exit_hint({127, std::nullopt}),
              " A library it needs is missing — install the packages that ./dev setup lists and start Zorvik again.");
    EXPECT_EQ(exit_hint({1, std::nullopt}), " A missing model file is the usual cause.");
}

TEST_F(Bridge, ShutdownKillsAnEngineThatIgnoresIt) {
    script("pidfile " + (dir / "pid").string() + "\nhang\n");
    auto a = app();
    ASSERT_TRUE(spawn_core(a));
    const auto written = zorvik::test_support::wait_for_pid_file(dir / "pid");
    ASSERT_TRUE(written) << "the stand-in wrote its process id";
    const pid_t pid = *written;
    const auto start = std::chrono::steady_clock::now();
    core_shutdown(a->engine_link());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, kEngineStopBound - 100ms);
    EXPECT_LT(took, kEngineStopBound + 2s);
    EXPECT_NE(::kill(pid, 0), 0) << "the engine was killed and reaped";
    ASSERT_NE(pages->wait_for_payload("core://log", "core: stdout closed"), "");
    EXPECT_FALSE(send_to_core(a->engine_link(), "{}"));
    core_shutdown(a->engine_link());  // a second call finds nothing to do
}

// An engine that said "exiting" is in its last pause and ends by itself: the stop waits for it
// past the bound rather than ending it. Here its own work took half the bound before it, and its
// pause, a little longer than the engine's, runs past the bound.
TEST_F(Bridge, ShutdownWaitsOutThePauseAfterExiting) {
    const fs::path ended = dir / "ended";
    const std::chrono::milliseconds bound = kEngineStopBound;
    const auto work = bound / 2;
    const auto pause = kEngineExitPause + bound / 4;
    script("echo\nsleep " + std::to_string(work.count()) + "\nout {\"type\":\"exiting\"}\nsleep " +
           std::to_string(pause.count()) + "\npidfile " + ended.string() + "\nexit 0\n");
    auto a = app();
    ASSERT_TRUE(spawn_core(a));
    ASSERT_TRUE(send_to_core(a->engine_link(), R"({"type":"ping"})"));
    ASSERT_NE(pages->wait_for_payload("core://event", "echo"), "");
    const auto start = std::chrono::steady_clock::now();
    core_shutdown(a->engine_link());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(fs::exists(ended)) << "the engine was ended in its pause";
    EXPECT_GE(took, work + pause - 50ms);
    EXPECT_NE(pages->wait_for_payload("core://event", "exiting"), "");
}

TEST_F(Bridge, AWriteToAnExitedEngineFailsWithThePipeError) {
    script("exit 0\n");
    auto a = app();
    ASSERT_TRUE(spawn_core(a));
    ASSERT_NE(pages->wait_for_payload("core://log", "exited cleanly"), "");
    auto r = send_to_core(a->engine_link(), R"({"type":"ping"})");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "could not write to core: Broken pipe");
}

TEST_F(Bridge, LinesThatAreNotUtf8AreKeptAndReadingGoesOn) {
    // {"type":"x\xff"} on stdout and "bad \xfe" on stderr, then more lines after each.
    script(
        "hex 7b2274797065223a2278ff227d0a\nhexerr 626164"
        "20fe0a\nerr after\nout {\"type\":\"after\"}\nexit 0\n");
    auto a = app();
    ASSERT_TRUE(spawn_core(a));
    ASSERT_NE(pages->wait_for_payload("core://event", "after"), "");
    ASSERT_NE(pages->wait_for_payload("core://log", "exited cleanly"), "");
    ASSERT_NE(pages->wait_for_payload("core://log", "after"), "") << "the standard-error copier goes on too";
    EXPECT_EQ(pages->payloads("core://event").front(), "{\"type\":\"x\xEF\xBF\xBD\"}");
    // Standard error has its own copier thread: its lines may arrive after the exit line.
    ASSERT_NE(pages->wait_for_payload("core://log", quoted("after")), "");
    const auto logs = pages->payloads("core://log");
    EXPECT_NE(std::find(logs.begin(), logs.end(), quoted("bad \xEF\xBF\xBD")), logs.end());
    EXPECT_NE(std::find(logs.begin(), logs.end(), quoted("after")), logs.end());
}

TEST_F(Bridge, AMissingEngineListsWhereItLooked) {
    env["ZORVIK_CORE_EXE"] = (dir / "nowhere" / "zorvik-core").string();
    exe_dir = dir / "bin";
    fs::create_directories(exe_dir / "zorvik-core");  // a folder does not count
    auto a = app();
    auto r = spawn_core(a);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              "zorvik-core not found. Run ./dev build to stage it, or set ZORVIK_CORE_EXE.\n"
              "looked in:\n  " +
                  (dir / "nowhere" / "zorvik-core").string() + "\n  " + (exe_dir / "zorvik-core").string() + "\n  " +
                  (exe_dir / ".." / "core" / "zorvik-core").string() + "\n  " +
                  (exe_dir / ".." / ".." / "core" / "zorvik-core").string());
    report_core_start_error(*a, r.error().display());
    EXPECT_EQ(pages->payloads("core://log").size(), 1u);
    EXPECT_TRUE(pages->payloads("core://log")[0].starts_with("\"core: zorvik-core not found."));
    EXPECT_EQ(pages->payloads("core://failed").size(), 1u);
    EXPECT_EQ(core_failure(a->engine_link()), r.error().display());
}

TEST_F(Bridge, WithoutItsOwnPathOnlyTheVariableIsTried) {
    env.erase("ZORVIK_CORE_EXE");
    AppServices s;
    s.pages = pages;
    s.windows = windows;
    s.env = [](std::string_view) { return std::nullopt; };
    s.exe_dir_unknown = true;
    s.core_log = core_log();
    auto a = App::create(std::move(s));
    auto r = spawn_core(a);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              "zorvik-core not found. Run ./dev build to stage it, or set ZORVIK_CORE_EXE.\nlooked in:\n  ");
}

TEST_F(Bridge, TheEngineBesideTheShellIsFound) {
    env.erase("ZORVIK_CORE_EXE");
    exe_dir = dir / "bin";
    fs::create_directories(exe_dir);
    fs::copy_file(ZORVIK_FAKE_CORE, exe_dir / "zorvik-core");
    script("cwd\nexit 0\n");
    auto a = app();
    ASSERT_TRUE(spawn_core(a));
    ASSERT_NE(pages->wait_for_payload("core://event", "cwd"), "");
    EXPECT_TRUE(read_file(core_log()).starts_with("--- zorvik-core: " + (exe_dir / "zorvik-core").string()));
}

TEST_F(Bridge, AWorkingFolderThatDoesNotExistFailsTheStart) {
    env["ZORVIK_MODELS_DIR"] = (dir / "missing").string();
    script("exit 0\n");
    auto a = app();
    auto r = spawn_core(a);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              "could not start the core at " + std::string(ZORVIK_FAKE_CORE) + ": No such file or directory");
}

// The working folder the stand-in reports when started from `exe`.
std::string started_in(Bridge& t, const fs::path& exe) {
    fs::create_directories(exe.parent_path());
    fs::copy_file(ZORVIK_FAKE_CORE, exe, fs::copy_options::overwrite_existing);
    t.env["ZORVIK_CORE_EXE"] = exe.string();
    t.env.erase("ZORVIK_MODELS_DIR");
    t.script("cwd\nexit 0\n");
    auto a = t.app();
    EXPECT_TRUE(spawn_core(a));
    const std::string line = t.pages->wait_for_payload("core://event", "cwd");
    auto v = json::parse(line);
    return v ? *v->find_last("path")->as_string() : "";
}

TEST_F(Bridge, ModelsFiveLevelsAboveTheEngineAreFound) {
    fs::create_directories(dir / "t" / "models");
    const fs::path exe = dir / "t" / "a" / "b" / "c" / "d" / "e" / "zorvik-core";
    EXPECT_EQ(started_in(*this, exe), (dir / "t").string());
}

TEST_F(Bridge, ModelsSixLevelsAboveAreNot) {
    fs::create_directories(dir / "t" / "models");
    const fs::path exe = dir / "t" / "a" / "b" / "c" / "d" / "e" / "f" / "zorvik-core";
    EXPECT_EQ(started_in(*this, exe), (dir / "t" / "a" / "b" / "c" / "d" / "e" / "f").string());
}

TEST_F(Bridge, AFolderWithModelsWinsOverItsCoreModels) {
    fs::create_directories(dir / "t" / "models");
    fs::create_directories(dir / "t" / "core" / "models");
    EXPECT_EQ(started_in(*this, dir / "t" / "bin" / "zorvik-core"), (dir / "t").string());
}

TEST_F(Bridge, CoreModelsIsTheWorkingFolderWhenThatIsAllThereIs) {
    fs::create_directories(dir / "t" / "core" / "models");
    EXPECT_EQ(started_in(*this, dir / "t" / "bin" / "zorvik-core"), (dir / "t" / "core").string());
}

TEST_F(Bridge, PoisonedLocksGiveTheirRefusals) {
    auto a = app();
    a->engine_link().stdin_pipe.poison();
    auto w = send_to_core(a->engine_link(), "{}");
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().display(), "core stdin lock poisoned");
    a->engine_link().ready.poison();
    a->engine_link().failure.poison();
    a->engine_link().assets_dir.poison();
    EXPECT_FALSE(core_ready(a->engine_link()));
    EXPECT_FALSE(core_failure(a->engine_link()));
    EXPECT_FALSE(core_assets_dir(a->engine_link()));
    a->engine_link().early_errors.poison();
    EXPECT_EQ(core_early_errors(a->engine_link()), "[]");
    a->engine_link().child.poison();
    script("hang\n");
    auto r = spawn_core(a);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "core child lock poisoned");
}

TEST(Guarded, AHolderLeavingByAnExceptionPoisonsIt) {
    Guarded<int> g(1);
    try {
        auto l = g.lock();
        **l = 2;
        throw std::runtime_error("boom");
    } catch (const std::exception&) {}
    EXPECT_TRUE(g.poisoned());
    EXPECT_FALSE(g.lock());
}

TEST_F(Bridge, AnEngineThatDiesWhileBusyLeavesTheDisplayAlone) {
    windows->add("hud");
    windows->add("toolbar");
    (void)windows->show("toolbar");
    script("out {\"type\":\"state\",\"state\":\"processing\"}\nsleep 100\nexit 1\n");
    auto a = app();
    ASSERT_TRUE(spawn_core(a));
    ASSERT_TRUE(pages->wait_for("core://failed"));
    EXPECT_TRUE(a->engine_link().busy.load());
    EXPECT_TRUE(windows->visible("hud"));
    EXPECT_FALSE(windows->visible("toolbar"));
    EXPECT_TRUE(desktop->wait_for_call("end_pick"));
}

}  // namespace
}  // namespace zorvik::shell::test
