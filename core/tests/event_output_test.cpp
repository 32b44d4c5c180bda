#include "events/output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zorvik/test_support/slow.h"

// The process tests re-run this executable as a child ("--child <scenario>") with its standard
// streams on pipes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace zorvik;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

long long ms_since(Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\n') continue;
        lines.push_back(s.substr(start, i - start));
        start = i + 1;
    }
    return lines;
}

std::size_t count(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (auto pos = haystack.find(needle); pos != std::string::npos; pos = haystack.find(needle, pos + 1)) ++n;
    return n;
}

const std::string kDrop(events::IpcEventSink::kDroppedLine);
// The pause after `exiting` is written.
constexpr long long kPauseMs = events::IpcEventSink::kExitPause.count();

// A line output that the test can stall: every write waits while `stalled` holds.
struct StallableOutput {
    std::mutex mu;
    std::condition_variable cv;
    bool stalled = false;
    int writes_started = 0;
    std::string written;

    bool write(std::string_view line) {
        std::unique_lock lk(mu);
        ++writes_started;
        cv.notify_all();
        cv.wait(lk, [&] { return !stalled; });
        written.append(line);
        return true;
    }
    void stall() {
        std::lock_guard lk(mu);
        stalled = true;
    }
    void release() {
        {
            std::lock_guard lk(mu);
            stalled = false;
        }
        cv.notify_all();
    }
    void wait_for_write(int n) {
        std::unique_lock lk(mu);
        cv.wait(lk, [&] { return writes_started >= n; });
    }
    std::string text() {
        std::lock_guard lk(mu);
        return written;
    }
};

struct Harness {
    StallableOutput out;
    std::mutex err_mu;
    std::string err;
    events::EventQueue queue{[this](std::string_view l) { return out.write(l); }};
    events::IpcEventSink sink{queue, [this](std::string_view t) {
                                  std::lock_guard lk(err_mu);
                                  err.append(t);
                              }};
    std::string err_text() {
        std::lock_guard lk(err_mu);
        return err;
    }
    ~Harness() { out.release(); }
};

// Waits until the writer has written everything queued so far (a flush marker is refused
// while the queue is still full).
bool drained(events::EventQueue& q) {
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
        if (q.flush(1s)) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

}  // namespace

TEST(IpcFlag, OnlyTheExactElementCounts) {
    struct Case {
        std::vector<std::string> args;
        bool want;
    };
    const Case cases[] = {
        {{"/usr/bin/zorvik-core", "--ipc"}, true},
        {{"/usr/bin/zorvik-core", "--IPC"}, false},
        {{"/usr/bin/zorvik-core", "--ipc=1"}, false},
        {{"/usr/bin/zorvik-core", "-ipc"}, false},
        {{"/usr/bin/zorvik-core", "--models", "download", "--ipc"}, true},
        {{"--ipc"}, true},
        {{"/usr/bin/zorvik-core"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(events::has_ipc_flag(c.args), c.want) << (c.args.empty() ? "" : c.args.back());
    }
}

TEST(IpcSink, LinesAndStandardErrorCopies) {
    Harness h;
    h.sink.emit(events::Log{"hello"});
    h.sink.emit(events::Error{"bad thing"});
    h.sink.emit(events::Log{"two\nlines"});
    h.sink.emit(events::Tip{"no copy"});
    h.sink.emit(events::Exiting{});  // flushes everything before it
    EXPECT_EQ(h.out.text(),
              "{\"type\":\"log\",\"message\":\"hello\"}\n"
              "{\"type\":\"error\",\"message\":\"bad thing\"}\n"
              "{\"type\":\"log\",\"message\":\"two\\nlines\"}\n"
              "{\"type\":\"tip\",\"message\":\"no copy\"}\n"
              "{\"type\":\"exiting\"}\n");
    EXPECT_EQ(h.err_text(), "hello\nerror: bad thing\ntwo\nlines\n");
}

TEST(IpcSink, DropLineIsFiftyFiveBytes) {
    EXPECT_EQ(kDrop.size(), 55u);
    EXPECT_EQ(kDrop, "ipc: front end is not reading stdout \xE2\x80\x94 event dropped\n");
}

// A stalled reader: the writer holds one line, 512 more wait, later ones are dropped and told
// on standard error in one line with their count once the queue takes events again; once the
// reader resumes every accepted line arrives in order, in a few writes, not one per line.
TEST(IpcSink, StalledReaderShedsArrivingEventsAndCountsThem) {
    Harness h;
    h.out.stall();
    h.sink.emit(events::ShareProgress{0, 0});
    h.out.wait_for_write(1);
    for (std::uint64_t i = 1; i <= 512; ++i) h.sink.emit(events::ShareProgress{i, 0});
    h.sink.emit(events::Log{"lost"});  // dropped, but its standard-error copy is written
    h.sink.emit(events::ShareProgress{999, 0});
    EXPECT_EQ(h.err_text(), "lost\n");  // no line per dropped event

    h.out.release();
    ASSERT_TRUE(drained(h.queue));
    h.sink.emit(events::Tip{"after"});
    EXPECT_EQ(h.err_text(), "lost\nipc: front end is not reading stdout \xE2\x80\x94 2 events dropped\n");
    ASSERT_TRUE(drained(h.queue));
    const auto lines = split_lines(h.out.text());
    ASSERT_EQ(lines.size(), 514u);
    for (std::uint64_t i = 0; i <= 512; ++i)
        EXPECT_EQ(lines[i], fmt::format("{{\"type\":\"share_progress\",\"sent\":{},\"total\":0}}", i));
    EXPECT_LE(h.out.writes_started, 4);
}

// `exiting` on a full queue is never dropped while the reader comes back within the budget;
// a single dropped event keeps the historical line.
TEST(IpcSink, ExitingWaitsForRoomOnAFullQueue) {
    Harness h;
    h.out.stall();
    h.sink.emit(events::ShareProgress{0, 0});
    h.out.wait_for_write(1);
    for (std::uint64_t i = 1; i <= 513; ++i) h.sink.emit(events::ShareProgress{i, 0});  // 513 is dropped
    std::thread reader([&] {
        std::this_thread::sleep_for(100ms);
        h.out.release();
    });
    const auto t0 = Clock::now();
    h.sink.emit(events::Exiting{});
    EXPECT_LT(ms_since(t0), 1500 + kPauseMs);
    reader.join();
    ASSERT_TRUE(drained(h.queue));
    const auto lines = split_lines(h.out.text());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "{\"type\":\"exiting\"}");
    EXPECT_EQ(h.err_text(), kDrop);
}

// A reader that never comes back: `exiting` gives up after the budget and is counted.
TEST(IpcSink, ExitingOnAQueueThatStaysFullEndsWithinTheBudget) {
    Harness h;
    h.out.stall();
    h.sink.emit(events::ShareProgress{0, 0});
    h.out.wait_for_write(1);
    for (std::uint64_t i = 1; i <= 514; ++i) h.sink.emit(events::ShareProgress{i, 0});
    const auto t0 = Clock::now();
    h.sink.emit(events::Exiting{});
    const auto waited = ms_since(t0);
    EXPECT_GE(waited, 450 + kPauseMs);
    EXPECT_LT(waited, 1500 + kPauseMs);
    EXPECT_EQ(h.err_text(), "ipc: front end is not reading stdout \xE2\x80\x94 3 events dropped\n");
}

TEST(IpcSink, ExitingWaitsAtMostHalfASecondForAStalledReader) {
    Harness h;
    h.out.stall();
    h.sink.emit(events::Tip{"held"});
    h.out.wait_for_write(1);
    const auto t0 = Clock::now();
    h.sink.emit(events::Exiting{});
    const auto waited = ms_since(t0);
    EXPECT_GE(waited, 450 + kPauseMs);
    EXPECT_LT(waited, 1500 + kPauseMs);
    h.out.release();
    ASSERT_TRUE(drained(h.queue));
    EXPECT_EQ(h.out.text(), "{\"type\":\"tip\",\"message\":\"held\"}\n{\"type\":\"exiting\"}\n");
}

// The line is written first; then the emitter waits half a second more, so the front end has
// read it before the process ends.
TEST(IpcSink, ExitingIsWrittenThenWaitsHalfASecond) {
    Harness h;
    for (int i = 0; i < 100; ++i) h.sink.emit(events::Pong{});
    std::thread emitter([&] { h.sink.emit(events::Exiting{}); });
    const auto deadline = Clock::now() + zorvik::test_support::slow(5s);
    while (h.out.text().find("{\"type\":\"exiting\"}") == std::string::npos && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    const auto written = Clock::now();
    emitter.join();
    EXPECT_GE(ms_since(written), 450) << "the pause after the written line";
    const auto lines = split_lines(h.out.text());
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_EQ(lines.back(), "{\"type\":\"exiting\"}");
}

// Jobs that outlive the stop (a transcript job, a notes job) write nothing after `exiting`:
// not on standard output, not as a copy on standard error, not through a second sink.
TEST(IpcSink, ExitingIsTheLastLine) {
    Harness h;
    std::atomic<bool> stop{false};
    std::thread job([&] {
        while (!stop.load()) h.sink.emit(events::CaptureProgress{"/v.mp4", events::CapturePhase::Transcribing, 1, 2});
    });
    std::this_thread::sleep_for(20ms);
    h.sink.emit(events::Exiting{});
    const std::string err_at_exit = h.err_text();
    h.sink.emit(events::Error{"notes: late"});
    events::IpcEventSink other(h.queue, [](std::string_view) {});
    other.emit(events::Log{"late too"});
    stop.store(true);
    job.join();
    ASSERT_TRUE(drained(h.queue));
    const auto lines = split_lines(h.out.text());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "{\"type\":\"exiting\"}");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), lines.back()), 1);
    EXPECT_EQ(h.err_text(), err_at_exit);
}

TEST(IpcSink, ManyThreadsKeepTheirOwnOrder) {
    Harness h;
    constexpr int kThreads = 4, kEach = 100;  // stays under the queue's room with a live writer
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                h.sink.emit(events::FreeRef{static_cast<std::uint64_t>(i), std::to_string(t), "", ""});
                if (i % 16 == 0) std::this_thread::sleep_for(1ms);
            }
        });
    }
    for (auto& th : threads) th.join();
    ASSERT_TRUE(drained(h.queue));
    const auto lines = split_lines(h.out.text());
    ASSERT_EQ(lines.size() + count(h.err_text(), kDrop), static_cast<std::size_t>(kThreads * kEach));
    std::vector<long> last(kThreads, -1);
    for (const auto& line : lines) {
        int n = -1, t = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "{\"type\":\"free_ref\",\"n\":%d,\"kind\":\"%d\"", &n, &t), 2) << line;
        EXPECT_GT(n, last[t]);
        last[t] = n;
    }
}

TEST(RecordingSink, KeepsEventsAndLines) {
    events::RecordingEventSink sink;
    sink.emit(events::Log{"a"});
    sink.emit_state(events::DictationState::Listening);
    EXPECT_EQ(sink.lines(),
              (std::vector<std::string>{R"({"type":"log","message":"a"})", R"({"type":"state","state":"listening"})"}));
    ASSERT_EQ(sink.events().size(), 2u);
    EXPECT_EQ(events::event_tag(sink.events()[1]), "state");
    sink.clear();
    EXPECT_TRUE(sink.lines().empty());
}

// ---- process tests ----

namespace {

int child_main(std::string_view scenario) {
    const std::unique_ptr<events::EventSink> ipc = events::make_event_sink(true);
    const std::unique_ptr<events::EventSink> console = events::make_event_sink(false);
    auto say = [](const std::string& s) {
        std::fwrite(s.data(), 1, s.size(), stderr);
        std::fflush(stderr);
    };
    auto wait_for_parent = [] {
        while (std::fgetc(stdin) != EOF) {}
    };
    if (scenario == "stall") {
        ipc->emit(events::Tip{std::string(200000, 'x')});  // larger than the pipe: the writer blocks on it
        std::this_thread::sleep_for(300ms);
        long long max_us = 0;
        for (std::uint64_t i = 1; i <= 512; ++i) {
            const auto t0 = Clock::now();
            ipc->emit(events::ShareProgress{i, 512});
            max_us = std::max<long long>(
                max_us, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count());
        }
        say("mark:filled\n");
        ipc->emit(events::ShareProgress{513, 512});
        say("mark:extra\n");
        const auto t0 = Clock::now();
        ipc->emit(events::Exiting{});
        say(fmt::format("result: max_emit_us={} exiting_ms={}\ndone\n", max_us, ms_since(t0)));
        wait_for_parent();
        return 0;
    }
    if (scenario == "exit-stalled") {
        ipc->emit(events::Tip{std::string(200000, 'x')});
        std::this_thread::sleep_for(300ms);
        const auto t0 = Clock::now();
        ipc->emit(events::Exiting{});
        say(fmt::format("result: exiting_ms={}\ndone\n", ms_since(t0)));
        wait_for_parent();
        return 0;
    }
    if (scenario == "exit-and-end") {
        ipc->emit(events::Tip{std::string(200000, 'x')});
        std::this_thread::sleep_for(300ms);
        ipc->emit(events::Exiting{});
        say("done\n");
        return 0;  // the writer is still stuck in its write
    }
    if (scenario == "exit-healthy") {
        for (std::uint64_t i = 1; i <= 100; ++i) ipc->emit(events::ShareProgress{i, 100});
        const auto t0 = Clock::now();
        ipc->emit(events::Exiting{});
        say(fmt::format("result: exiting_ms={}\ndone\n", ms_since(t0)));
        wait_for_parent();
        return 0;
    }
    if (scenario == "closed") {
        for (std::uint64_t i = 1; i <= 2000; ++i) {
            ipc->emit(events::ShareProgress{i, 2000});
            if (i % 200 == 0) std::this_thread::sleep_for(1ms);
        }
        ipc->emit(events::Log{"still here"});
        ipc->emit(events::Exiting{});
        say("done\n");
        return 0;
    }
    if (scenario == "console") {
        console->emit(events::Log{"hello"});
        console->emit(events::Error{"bad"});
        console->emit(events::Pong{});
        console->emit(events::Exiting{});
        std::size_t threads = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++threads;
        say(fmt::format("threads={}\ndone\n", threads));
        return 0;
    }
    return 2;
}

enum class StdoutMode { Pipe, ClosedPipe, ClosedFd };

class Child {
public:
    Child(const std::string& scenario, StdoutMode mode) {
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        if (mode == StdoutMode::ClosedFd) {
            posix_spawn_file_actions_addclose(&fa, 1);
        } else {
            posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        }
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&fa, fd);
        std::string self = std::filesystem::read_symlink("/proc/self/exe");
        std::vector<char*> argv = {self.data(), const_cast<char*>("--child"), const_cast<char*>(scenario.c_str()),
                                   nullptr};
        if (posix_spawn(&pid_, self.c_str(), &fa, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        close(err[1]);
        in_ = in[1];
        out_ = out[0];
        if (mode != StdoutMode::Pipe) {
            close(out_);
            out_ = -1;
        }
        err_reader_ = std::thread([this, fd = err[0]] { pump(fd, err_); });
    }

    ~Child() {
        close_stdin();
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_reader_.joinable()) out_reader_.join();
        if (err_reader_.joinable()) err_reader_.join();
        if (out_ >= 0) close(out_);
    }

    // Starts reading standard output (nothing reads it before).
    void drain_stdout() {
        out_reader_ = std::thread([this] { pump(out_, out_text_); });
    }

    bool wait_stderr(const std::string& marker, std::chrono::milliseconds timeout) {
        return wait_until([&] { return err_.find(marker) != std::string::npos; }, timeout);
    }
    bool wait_stdout_lines(std::size_t n, std::chrono::milliseconds timeout) {
        return wait_until(
            [&] { return static_cast<std::size_t>(std::count(out_text_.begin(), out_text_.end(), '\n')) >= n; },
            timeout);
    }
    std::string err() {
        std::lock_guard lk(mu_);
        return err_;
    }
    std::string out() {
        std::lock_guard lk(mu_);
        return out_text_;
    }
    void close_stdin() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }
    // Exit status, or -signal when killed by one; -1000 when it is still running after `timeout`.
    int wait_exit(std::chrono::milliseconds timeout = 30s) {
        int status = 0;
        const auto deadline = Clock::now() + timeout;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) return -1000;
            std::this_thread::sleep_for(5ms);
        }
        reaped_ = true;
        if (out_reader_.joinable()) out_reader_.join();
        if (err_reader_.joinable()) err_reader_.join();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

private:
    void pump(int fd, std::string& into) {
        char buf[65536];
        for (;;) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            {
                std::lock_guard lk(mu_);
                into.append(buf, static_cast<std::size_t>(n));
            }
            cv_.notify_all();
        }
        close(fd);
    }
    template <typename Pred>
    bool wait_until(Pred pred, std::chrono::milliseconds timeout) {
        std::unique_lock lk(mu_);
        return cv_.wait_for(lk, timeout, pred);
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int in_ = -1, out_ = -1;
    std::mutex mu_;
    std::condition_variable cv_;
    std::string err_, out_text_;
    std::thread err_reader_, out_reader_;
};

long long result_value(const std::string& err, const std::string& key) {
    const auto pos = err.find(key + "=");
    if (pos == std::string::npos) return -1;
    return std::stoll(err.substr(pos + key.size() + 1));
}

}  // namespace

TEST(EventProcess, UnreadPipeNeverBlocksTheEmitter) {
    Child child("stall", StdoutMode::Pipe);
    // Nobody reads standard output, yet the child gets through all its emits.
    ASSERT_TRUE(child.wait_stderr("done\n", 10s)) << child.err();
    const std::string err = child.err();
    const auto extra = err.find("mark:extra\n"), result = err.find("result:");
    EXPECT_EQ(count(err.substr(0, extra), "ipc: front end"), 0u) << "drops are told once, when they end";
    EXPECT_EQ(count(err.substr(extra, result - extra), "2 events dropped"), 1u)
        << "the 514th event and exiting, which found no room within its budget";
    EXPECT_GE(result_value(err, "exiting_ms"), 450 + kPauseMs) << "exiting waits for room, then pauses";
    EXPECT_LT(result_value(err, "exiting_ms"), 1500 + kPauseMs);
    EXPECT_LT(result_value(err, "max_emit_us"), 100000) << err;

    child.drain_stdout();
    ASSERT_TRUE(child.wait_stdout_lines(513, 10s));
    child.close_stdin();
    EXPECT_EQ(child.wait_exit(), 0);
    const auto lines = split_lines(child.out());
    ASSERT_EQ(lines.size(), 513u) << "the dropped events never arrive";
    EXPECT_EQ(lines[0].size(), 200000u + std::string(R"({"type":"tip","message":""})").size());
    for (std::size_t i = 1; i <= 512; ++i)
        EXPECT_EQ(lines[i], fmt::format("{{\"type\":\"share_progress\",\"sent\":{},\"total\":512}}", i));
}

TEST(EventProcess, ExitingWaitsHalfASecondForAStalledReader) {
    Child child("exit-stalled", StdoutMode::Pipe);
    ASSERT_TRUE(child.wait_stderr("done\n", 10s)) << child.err();
    const auto waited = result_value(child.err(), "exiting_ms");
    EXPECT_GE(waited, 450 + kPauseMs);
    EXPECT_LT(waited, 1000 + kPauseMs);
    child.drain_stdout();
    ASSERT_TRUE(child.wait_stdout_lines(2, 10s));
    child.close_stdin();
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_EQ(split_lines(child.out()).back(), R"({"type":"exiting"})");
}

// The engine ends after `exiting` even while its writer is stuck on a reader that stopped.
TEST(EventProcess, ProcessEndsWhileTheWriterIsStuck) {
    Child child("exit-and-end", StdoutMode::Pipe);
    ASSERT_TRUE(child.wait_stderr("done\n", 10s)) << child.err();
    EXPECT_EQ(child.wait_exit(5s), 0);
}

TEST(EventProcess, ExitingWithAHealthyReaderIsWrittenThenPauses) {
    Child child("exit-healthy", StdoutMode::Pipe);
    child.drain_stdout();
    ASSERT_TRUE(child.wait_stderr("done\n", 10s)) << child.err();
    EXPECT_GE(result_value(child.err(), "exiting_ms"), 450);
    // The acknowledgement came after the line was flushed, so it is already readable.
    ASSERT_TRUE(child.wait_stdout_lines(101, 5s));
    child.close_stdin();
    EXPECT_EQ(child.wait_exit(), 0);
    const auto lines = split_lines(child.out());
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_EQ(lines[0], R"({"type":"share_progress","sent":1,"total":100})");
    EXPECT_EQ(lines.back(), R"({"type":"exiting"})");
}

TEST(EventProcess, ClosedStandardOutputDoesNotEndTheEngine) {
    for (StdoutMode mode : {StdoutMode::ClosedPipe, StdoutMode::ClosedFd}) {
        Child child("closed", mode);
        ASSERT_TRUE(child.wait_stderr("done\n", 10s)) << child.err();
        EXPECT_EQ(child.wait_exit(), 0) << "killed by a signal or failed";
        EXPECT_NE(child.err().find("still here\n"), std::string::npos);
    }
}

TEST(EventProcess, ConsoleModeHasNoQueueOrThread) {
    Child child("console", StdoutMode::Pipe);
    child.drain_stdout();
    ASSERT_TRUE(child.wait_stderr("done\n", 10s)) << child.err();
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_EQ(child.out(), "hello\nshutting down\n");
    EXPECT_EQ(child.err(), "bad\nthreads=1\ndone\n");
}

int main(int argc, char** argv) {
    if (argc >= 3 && std::string_view(argv[1]) == "--child") return child_main(argv[2]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
