#pragma once
// A process id that a child writes to a file. The file can exist before its line is written
// (a shell's `echo $$ > f` creates it first), so only a whole line counts.
#include <signal.h>
#include <sys/types.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zorvik/common/fs.h"
#include "zorvik/test_support/slow.h"

namespace zorvik::test_support {

inline std::optional<pid_t> read_pid_line(const std::filesystem::path& path) {
    const auto text = zorvik::read_file(path);
    if (!text || text->empty() || text->back() != '\n') return std::nullopt;
    const char* last = text->data() + text->size() - 1;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(text->data(), last, pid);
    if (ec != std::errc{} || end != last || pid <= 0) return std::nullopt;
    return pid;
}

// The process is there and runs `program`: not a zombie, and its id not taken by another.
inline bool process_runs(pid_t pid, std::string_view program) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string stat = zorvik::read_file(proc + "/stat").value_or("");
    const std::string cmdline = zorvik::read_file(proc + "/cmdline").value_or("");
    return !stat.empty() && stat.find(") Z ") == std::string::npos && cmdline.starts_with(program);
}

// Ends, when the test goes, a process the test let outlive the engine.
struct Reaper {
    pid_t pid;
    std::string_view program;
    ~Reaper() {
        if (process_runs(pid, program)) ::kill(pid, SIGKILL);
    }
};

// Waits, within a bound that stretches on a slow build, for the file's whole line.
inline std::optional<pid_t> wait_for_pid_file(const std::filesystem::path& path,
                                              std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    std::optional<pid_t> pid;
    eventually([&] { return (pid = read_pid_line(path)).has_value(); }, bound);
    return pid;
}

}  // namespace zorvik::test_support
