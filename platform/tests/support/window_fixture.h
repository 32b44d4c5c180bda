#pragma once
// Starts the GTK test window as a child and follows what it prints.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace zorvik::test_support {

inline std::string test_window_exe() { return std::string(ZORVIK_BINARY_DIR) + "/platform/zorvik-test-window"; }

class TestWindow {
public:
    explicit TestWindow(const std::string& title) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        const std::string exe = test_window_exe();
        std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>(title.c_str()), nullptr};
        if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        to_child_ = in[1];
        from_child_ = out[0];
    }
    ~TestWindow() {
        if (to_child_ >= 0) close(to_child_);  // the window quits when its input closes
        if (pid_ > 0) {
            for (int i = 0; i < 100; ++i) {
                if (waitpid(pid_, nullptr, WNOHANG) == pid_) { pid_ = 0; break; }
                usleep(20000);
            }
            if (pid_ > 0) { kill(pid_, SIGKILL); waitpid(pid_, nullptr, 0); }
        }
        if (from_child_ >= 0) close(from_child_);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    pid_t pid() const { return pid_; }

    // The next line it prints, or "" after the timeout.
    std::string next_line(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (auto nl = buf_.find('\n'); nl != std::string::npos) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || from_child_ < 0) return {};
            pollfd p{from_child_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char tmp[4096];
            const ssize_t n = read(from_child_, tmp, sizeof tmp);
            if (n <= 0) { close(from_child_); from_child_ = -1; return {}; }
            buf_.append(tmp, static_cast<std::size_t>(n));
        }
    }

    bool wait_ready(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline)
            if (next_line(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())) == "ready")
                return true;
        return false;
    }

    // Waits until the window's text equals `want` (escaped as it prints it); returns the last text seen.
    std::string wait_text(const std::string& want, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (last_ != want && std::chrono::steady_clock::now() < deadline) {
            const std::string line =
                next_line(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
            if (line.rfind("text:", 0) == 0) last_ = line.substr(5);
        }
        return last_;
    }

private:
    pid_t pid_ = 0;
    int to_child_ = -1, from_child_ = -1;
    std::string buf_, last_;
};

// Runs a shell command line; its standard output, or nothing when it failed.
inline std::optional<std::string> run_output(const std::string& cmd) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char b[4096];
    size_t n;
    while ((n = fread(b, 1, sizeof b, p)) > 0) out.append(b, n);
    if (pclose(p) != 0) return std::nullopt;
    return out;
}

}  // namespace zorvik::test_support
