#pragma once
// A child program on pipes: the test writes its standard input and reads its output by lines.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace zorvik::test_support {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, args[0].c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    // Closes the child's input, gives it up to 3 s to end, then kills it.
    ~ChildProcess() {
        close_input();
        wait_exit(std::chrono::seconds(3));
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (from_ >= 0) close(from_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    bool send(const std::string& line) {
        const std::string l = line + "\n";
        return to_ >= 0 && write(to_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
    }
    void close_input() {
        if (to_ >= 0) close(to_);
        to_ = -1;
    }
    // The exit status once the child has ended within `timeout`, else -1.
    int wait_exit(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                pid_ = 0;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            usleep(5000);
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    // The next line it prints, or "" after the timeout or at the end of its output.
    std::string next_line(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (auto nl = buf_.find('\n'); nl != std::string::npos) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || from_ < 0) return {};
            pollfd p{from_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char tmp[8192];
            const ssize_t n = read(from_, tmp, sizeof tmp);
            if (n <= 0) {
                close(from_);
                from_ = -1;
                return {};
            }
            buf_.append(tmp, static_cast<std::size_t>(n));
        }
    }
    bool output_open() const { return from_ >= 0 || !buf_.empty(); }

private:
    pid_t pid_ = 0;
    int status_ = 0;
    int to_ = -1, from_ = -1;
    std::string buf_;
};

}  // namespace zorvik::test_support
