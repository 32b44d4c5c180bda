#pragma once
// A process id that a child writes to a file. The file can exist before its line is written
// (a shell's `echo $$ > f` creates it first), so only a whole line counts.
#include <sys/types.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "zorvik/test_support/slow.h"

namespace zorvik::test_support {

inline std::optional<pid_t> read_pid_line(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    if (s.empty() || s.back() != '\n') return std::nullopt;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size() - 1, pid);
    if (ec != std::errc{} || end != s.data() + s.size() - 1 || pid <= 0) return std::nullopt;
    return pid;
}

// Waits, within a bound that stretches on a slow build, for the file's whole line.
inline std::optional<pid_t> wait_for_pid_file(const std::filesystem::path& path,
                                              std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + slow(bound);
    for (;;) {
        if (auto pid = read_pid_line(path)) return pid;
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace zorvik::test_support
