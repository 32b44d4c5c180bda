#pragma once
// Starts the GTK test window as a child and follows what it prints.
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "zorvik/test_support/child_process.h"
#include "zorvik/test_support/slow.h"

namespace zorvik::test_support {

inline std::string test_window_exe() { return std::string(ZORVIK_BINARY_DIR) + "/test_support/zorvik-test-window"; }

class TestWindow {
public:
    explicit TestWindow(const std::string& title) : child_({test_window_exe(), title}) {}
    // The form variant: a text entry, a password entry and a button.
    TestWindow(const std::string& title, const std::string& variant) : child_({test_window_exe(), title, variant}) {}

    pid_t pid() const { return child_.pid(); }
    bool send(const std::string& line) { return child_.send(line); }

    // The rest of the first line that starts with `prefix`, skipping others; "" after the timeout
    // (stretched on a slow build, as every wait here is).
    std::string wait_line(const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + slow(timeout);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string line = next_line(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
            if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        }
        return {};
    }
    std::string next_line(std::chrono::milliseconds timeout) { return child_.next_line(timeout); }

    bool wait_ready(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + slow(timeout);
        while (std::chrono::steady_clock::now() < deadline)
            if (next_line(std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())) == "ready")
                return true;
        return false;
    }

    // Waits until the window's text equals `want` (escaped as it prints it); returns the last text seen.
    std::string wait_text(const std::string& want, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + slow(timeout);
        while (last_ != want && std::chrono::steady_clock::now() < deadline) {
            const std::string line = next_line(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
            if (line.rfind("text:", 0) == 0) last_ = line.substr(5);
        }
        return last_;
    }

private:
    ChildProcess child_;  // the window quits when its input closes
    std::string last_;
};

// `text` as the window prints it: backslash and line end escaped.
inline std::string window_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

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

// Runs xdotool's `actions` (e.g. "windowmove --sync 40 60") on the window titled `title`. The
// search dies when a window goes away while it walks the tree (another program closing), so it
// tries again a few times.
inline bool on_window_named(const std::string& title, const std::string& actions) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (run_output("xdotool search --name '" + title + "' " + actions + " >/dev/null 2>&1")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// Activates the window titled `title` and waits until the window manager has.
inline bool activate_window_named(const std::string& title) { return on_window_named(title, "windowactivate --sync"); }

// The first of `tools` that is not on PATH, or "" when all of them are.
inline std::string missing_tool(std::initializer_list<const char*> tools) {
    for (const char* tool : tools)
        if (!run_output(std::string("command -v ") + tool + " >/dev/null && echo ok")) return tool;
    return {};
}

}  // namespace zorvik::test_support
