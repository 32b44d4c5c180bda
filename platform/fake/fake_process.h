#pragma once
// A child process kept in memory: the test writes what the child "prints", ends it with an
// exit status, and reads what was written to its standard input.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zorvik/platform/process.h"

namespace zorvik::platform {

// One in-memory pipe shared by its two ends.
class FakePipe {
public:
    void write(std::string_view bytes);
    void close();                  // the end of the stream
    void fail(std::string error);  // the next read fails with this text
    Result<std::size_t> read(std::span<char> buf);
    Result<bool> wait_readable(std::chrono::milliseconds timeout);
    std::string contents() const;  // everything written so far (the stdin side)
    bool closed() const;

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::string buf_;
    std::string all_;
    bool closed_ = false;
    std::string error_;
};

class FakeChildProcess : public ChildProcess {
public:
    FakeChildProcess();
    std::int64_t id() const override { return 4242; }
    std::unique_ptr<PipeWriter> take_stdin() override;
    std::unique_ptr<PipeReader> take_stdout() override;
    std::unique_ptr<PipeReader> take_stderr() override;
    Result<std::optional<ExitStatus>> try_wait() override;
    Result<ExitStatus> wait() override;
    Status kill() override;

    // ---- test side ----
    std::shared_ptr<FakePipe> in = std::make_shared<FakePipe>();
    std::shared_ptr<FakePipe> out = std::make_shared<FakePipe>();
    std::shared_ptr<FakePipe> err = std::make_shared<FakePipe>();
    // Ends the child: both output pipes close and wait() returns this status.
    void exit(ExitStatus status);
    bool killed() const;

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::optional<ExitStatus> status_;
    bool killed_ = false;
    bool in_taken_ = false, out_taken_ = false, err_taken_ = false;
};

// A launcher that remembers every spec it was handed and starts children that have already
// printed `output` and ended with `status`; with `refusal` set, every start fails with it.
class FakeLauncher {
public:
    ProcessLauncher launcher();
    std::vector<ProcessSpec> started() const;

    std::string output;
    ExitStatus status{.code = 0, .signal = std::nullopt};
    std::optional<std::string> refusal;

private:
    struct Shared {
        std::mutex mu;
        std::vector<ProcessSpec> started;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace zorvik::platform
