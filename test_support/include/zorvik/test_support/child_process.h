#pragma once
// A child program on pipes: the test writes its standard input and reads its output by lines.
// Started through the platform's process facility (its standard error is the test's own).
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zorvik/platform/process.h"
#include "zorvik/test_support/slow.h"

namespace zorvik::test_support {

class ChildProcess {
public:
    // `env` is set for the child only, on top of the test's own environment. With
    // `own_session` the child leads a session of its own, as the shell starts the engine.
    explicit ChildProcess(const std::vector<std::string>& args,
                          std::vector<std::pair<std::string, std::string>> env = {}, bool own_session = false) {
        if (args.empty()) return;
        platform::ProcessSpec spec;
        spec.own_session = own_session;
        spec.program = args[0];
        spec.args.assign(args.begin() + 1, args.end());
        spec.env = std::move(env);
        spec.pipe_stdin = true;
        spec.pipe_stdout = true;
        auto child = platform::spawn_process(spec);
        if (!child) return;
        child_ = std::move(*child);
        to_ = child_->take_stdin();
        from_ = child_->take_stdout();
    }
    // Closes the child's input, gives it up to 3 s to end, then kills it.
    ~ChildProcess() {
        close_input();
        if (child_ && wait_exit(std::chrono::seconds(3)) < 0) {
            (void)child_->kill();
            (void)child_->wait();
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return child_ ? static_cast<pid_t>(child_->id()) : 0; }

    bool send(const std::string& line) { return to_ && to_->write_all(line + "\n").has_value(); }
    void close_input() { to_.reset(); }
    // The exit status (128 + signal for a signal) once the child has ended within `timeout`
    // (stretched on a slow build), else -1.
    int wait_exit(std::chrono::milliseconds timeout) {
        if (!child_) return -1;
        const auto deadline = std::chrono::steady_clock::now() + slow(timeout);
        for (;;) {
            auto st = child_->try_wait();
            if (!st) return -1;
            if (*st) return (*st)->code ? static_cast<int>(*(*st)->code) : 128 + (*st)->signal.value_or(0);
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The next line it prints, or "" after the timeout (stretched on a slow build) or at the end
    // of its output.
    std::string next_line(std::chrono::milliseconds timeout) {
        return line_before(std::chrono::steady_clock::now() + slow(timeout));
    }
    bool output_open() const { return from_ != nullptr || !buf_.empty(); }

protected:
    std::string line_before(std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            if (auto nl = buf_.find('\n'); nl != std::string::npos) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !from_) return {};
            auto ready = from_->wait_readable(left);
            if (ready && !*ready) continue;
            char tmp[8192];
            auto n = ready ? from_->read(tmp) : Result<std::size_t>(0);
            if (!n || *n == 0) {
                from_.reset();
                return {};
            }
            buf_.append(tmp, *n);
        }
    }

private:
    std::unique_ptr<platform::ChildProcess> child_;
    std::unique_ptr<platform::PipeWriter> to_;
    std::unique_ptr<platform::PipeReader> from_;
    std::string buf_;
};

}  // namespace zorvik::test_support
