// Child processes on pipes: start failures in the system's words, exit statuses, the group kill,
// and children tied to this process.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "fake_process.h"
#include "zorvik/platform/process.h"
#include "zorvik/platform/std_stream.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/pid_file.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace zorvik::platform {
namespace {

std::unique_ptr<ChildProcess> sh(const std::string& script, bool pipes = true) {
    ProcessSpec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c", script};
    spec.pipe_stdin = spec.pipe_stdout = spec.pipe_stderr = pipes;
    auto child = spawn_process(spec);
    EXPECT_TRUE(child) << (child ? "" : child.error().display());
    return child ? std::move(*child) : nullptr;
}

std::string read_all(PipeReader& r) {
    std::string out;
    std::array<char, 256> buf;
    for (;;) {
        auto n = r.read(buf);
        if (!n || *n == 0) return out;
        out.append(buf.data(), *n);
    }
}

// Everything up to the first line break ("" when the output ends first).
std::string first_line(PipeReader& r) {
    std::string out;
    std::array<char, 128> buf;
    while (out.find('\n') == std::string::npos) {
        auto n = r.read(buf);
        if (!n || *n == 0) return {};
        out.append(buf.data(), *n);
    }
    return out;
}

// True once the process is gone, within two seconds.
bool gone_soon(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        if (::kill(pid, 0) != 0) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(Process, PipesCarryInputOutputAndErrorApart) {
    auto child = sh("read line; echo \"out:$line\"; echo \"err:$line\" >&2; exit 7");
    ASSERT_TRUE(child);
    auto in = child->take_stdin();
    auto out = child->take_stdout();
    auto err = child->take_stderr();
    ASSERT_TRUE(in && out && err);
    EXPECT_FALSE(child->take_stdout()) << "taken once";
    ASSERT_TRUE(in->write_all("hello\n"));
    EXPECT_EQ(read_all(*out), "out:hello\n");
    EXPECT_EQ(read_all(*err), "err:hello\n");
    auto st = child->wait();
    ASSERT_TRUE(st);
    EXPECT_EQ(*st, (ExitStatus{7, std::nullopt}));
    EXPECT_EQ(st->display(), "exit code: 7");
    auto again = child->try_wait();
    ASSERT_TRUE(again && *again);
    EXPECT_EQ(**again, *st);
}

TEST(Process, ABareNameIsFoundOnPathAndTheAddedEnvironmentWins) {
    const zorvik::test_support::EnvGuard probe("ZORVIK_PROCESS_PROBE", "from the parent");
    ProcessSpec spec;
    spec.program = "sh";
    spec.search_path = true;
    spec.args = {"-c", "echo \"$ZORVIK_PROCESS_PROBE|$ZORVIK_ADDED|$0\""};
    spec.env = {{"ZORVIK_PROCESS_PROBE", "set for the child"}, {"ZORVIK_ADDED", "x=y"}};
    spec.pipe_stdout = true;
    auto child = spawn_process(spec);
    ASSERT_TRUE(child) << child.error().display();
    auto out = (*child)->take_stdout();
    const std::string line = read_all(*out);
    EXPECT_TRUE(line.starts_with("set for the child|x=y|/")) << line;
    EXPECT_TRUE((*child)->wait()->success());

    spec.program = "zorvik-no-such-program";
    auto missing = spawn_process(spec);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "No such file or directory");
    // without the search a bare name is a path like any other
    spec.program = "sh";
    spec.search_path = false;
    EXPECT_FALSE(spawn_process(spec));
}

TEST(Process, AMissingProgramOrFolderFailsInTheSystemsWords) {
    ProcessSpec spec;
    spec.program = "/nonexistent/zorvik-nothing";
    auto r = spawn_process(spec);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "No such file or directory");
    spec.program = "/bin/true";
    spec.cwd = "/nonexistent/folder";
    r = spawn_process(spec);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "No such file or directory");
    spec.cwd = fs::temp_directory_path();
    r = spawn_process(spec);
    ASSERT_TRUE(r);
    EXPECT_TRUE((*r)->wait()->success());
}

TEST(Process, TheWorkingFolderIsTheOneAsked) {
    ProcessSpec spec;
    spec.program = "/bin/pwd";
    spec.cwd = "/";
    spec.pipe_stdout = true;
    auto child = spawn_process(spec);
    ASSERT_TRUE(child);
    auto out = (*child)->take_stdout();
    EXPECT_EQ(read_all(*out), "/\n");
    (void)(*child)->wait();
}

TEST(Process, KillEndsTheChildAndItsGroup) {
    auto child = sh("sleep 30 & echo $!; wait");
    ASSERT_TRUE(child);
    auto out = child->take_stdout();
    const std::string first = first_line(*out);
    ASSERT_FALSE(first.empty());
    const pid_t grandchild = std::stoi(first);
    auto running = child->try_wait();
    ASSERT_TRUE(running);
    EXPECT_FALSE(*running);
    ASSERT_TRUE(child->kill());
    auto st = child->wait();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->signal, SIGKILL);
    EXPECT_EQ(st->display(), "signal: 9 (SIGKILL)");
    EXPECT_TRUE(gone_soon(grandchild)) << "the whole group went";
    EXPECT_TRUE(child->kill()) << "killing an ended child is no error";
}

// A child in a session of its own leads it and its group, is scheduled in its own automatic
// group, still dies with this process's kill of the group, and keeps its pipes.
TEST(Process, AChildInItsOwnSessionLeadsItAndDiesWithItsGroup) {
    ProcessSpec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c", "sleep 30 & echo $! $$ $(ps -o sid= -p $$) $(ps -o pgid= -p $$); wait"};
    spec.pipe_stdout = true;
    spec.own_session = true;
    auto child = spawn_process(spec);
    ASSERT_TRUE(child) << child.error().display();
    auto out = (*child)->take_stdout();
    const std::string first = first_line(*out);
    pid_t grandchild = 0, self = 0, sid = 0, pgid = 0;
    ASSERT_EQ(std::sscanf(first.c_str(), "%d %d %d %d", &grandchild, &self, &sid, &pgid), 4) << first;
    EXPECT_EQ(self, (*child)->id());
    EXPECT_EQ(sid, self);
    EXPECT_EQ(pgid, self);
    EXPECT_NE(sid, ::getsid(0));
    ASSERT_TRUE((*child)->kill());
    auto st = (*child)->wait();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->signal, SIGKILL);
    EXPECT_TRUE(gone_soon(grandchild)) << "the whole group went";
}

// Under a keeper the program leads a group of its own, the one the keeper falls back on. When it
// exits, what it left running is let go, unless the group is to end with it; `kill()` ends all.
TEST(Process, AKeptProgramLeadsItsGroupAndWhatItLeavesIsLetGoOrEnded) {
    for (const bool end_group : {false, true}) {
        SCOPED_TRACE(end_group ? "ended with the program" : "let go");
        ProcessSpec spec;
        spec.program = "/bin/sh";
        spec.args = {"-c", "sleep 300 & echo $$ $! $(ps -o pgid= -p $!)"};
        spec.pipe_stdout = true;
        spec.keep_tree = true;
        spec.end_group_on_exit = end_group;
        auto child = spawn_process(spec);
        ASSERT_TRUE(child) << child.error().display();
        auto out = (*child)->take_stdout();
        const std::string first = first_line(*out);
        pid_t program = 0, left = 0, group = 0;
        ASSERT_EQ(std::sscanf(first.c_str(), "%d %d %d", &program, &left, &group), 3) << first;
        EXPECT_NE(program, (*child)->id()) << "the keeper stands between";
        EXPECT_EQ(group, program) << "the program's group is its own";
        auto st = (*child)->wait();
        ASSERT_TRUE(st);
        EXPECT_EQ(st->code, 0) << "the keeper ends with its program's exit";
        if (end_group) {
            EXPECT_TRUE(gone_soon(left));
        } else {
            EXPECT_TRUE(test_support::eventually([&] { return test_support::process_runs(left, "sleep"); }, 5s))
                << "what the program left running was ended";
            ::kill(left, SIGKILL);
        }
    }

    ProcessSpec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c", "setsid sleep 300 & echo $!; wait"};
    spec.pipe_stdout = true;
    spec.keep_tree = true;
    auto child = spawn_process(spec);
    ASSERT_TRUE(child) << child.error().display();
    auto out = (*child)->take_stdout();
    const pid_t away = std::stoi(first_line(*out));
    ASSERT_TRUE((*child)->kill());
    ASSERT_TRUE((*child)->wait());
    EXPECT_TRUE(gone_soon(away)) << "kill() ends even what left the program's session";
}

// A detached program is not this process's child, leads no group of this process, and has no
// pipes; nothing here can end it.
TEST(Process, ADetachedProgramIsNotThisProcesssChild) {
    const test_support::TempDir dir("detached");
    const fs::path said = dir.path() / "said";
    ProcessSpec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c", "echo $$ $PPID > " + said.string() + "; exec sleep 300"};
    spec.pipe_stdout = spec.pipe_stderr = true;
    spec.detach = true;
    auto child = spawn_process(spec);
    ASSERT_TRUE(child) << child.error().display();
    EXPECT_EQ((*child)->take_stdout(), nullptr);
    const pid_t program = static_cast<pid_t>((*child)->id());
    std::string line;
    for (int i = 0; i < 500 && line.find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(10ms);
        std::ifstream in(said);
        std::getline(in, line, '\0');
    }
    pid_t self = 0, parent = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d", &self, &parent), 2) << line;
    EXPECT_EQ(self, program);
    EXPECT_NE(parent, ::getpid());
    EXPECT_NE(::getsid(program), ::getsid(0));
    EXPECT_NE(::getpgid(program), ::getpgid(0));
    EXPECT_TRUE((*child)->kill());
    EXPECT_TRUE(test_support::process_runs(program, "sleep")) << "kill() ended the user's program";
    ::kill(program, SIGKILL);

    spec.program = "/no/such/program";
    auto missing = spawn_process(spec);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "No such file or directory");
}

TEST(Process, WritingToAChildThatIsGoneFails) {
    ignore_broken_pipe();
    auto child = sh("exit 0");
    ASSERT_TRUE(child);
    auto in = child->take_stdin();
    (void)child->wait();
    Status w;
    for (int i = 0; i < 10 && w; ++i) w = in->write_all(std::string(70000, 'x'));
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().display(), "Broken pipe");
}

TEST(Process, WaitReadableTimesOutThenSeesData) {
    auto child = sh("sleep 0.2; echo x");
    ASSERT_TRUE(child);
    auto out = child->take_stdout();
    auto ready = out->wait_readable(10ms);
    ASSERT_TRUE(ready);
    EXPECT_FALSE(*ready);
    ready = out->wait_readable(5s);
    ASSERT_TRUE(ready);
    EXPECT_TRUE(*ready);
    (void)child->wait();
}

TEST(Process, ChildrenStartedFromAThreadThatEndsLiveOn) {
    std::unique_ptr<ChildProcess> child;
    std::thread([&] { child = sh("sleep 0.5; exit 4"); }).join();
    ASSERT_TRUE(child);
    auto st = child->wait();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->code, 4) << "not ended early by the death signal";
}

TEST(FakeProcess, ScriptedOutputAndExit) {
    FakeChildProcess child;
    auto out = child.take_stdout();
    auto in = child.take_stdin();
    child.out->write("line\n");
    EXPECT_TRUE(*out->wait_readable(1s));
    ASSERT_TRUE(in->write_all("cmd\n"));
    EXPECT_EQ(child.in->contents(), "cmd\n");
    EXPECT_FALSE(*child.try_wait());
    child.exit({3, std::nullopt});
    EXPECT_EQ(read_all(*out), "line\n");
    EXPECT_EQ(child.wait()->code, 3);
}

}  // namespace
}  // namespace zorvik::platform
