#pragma once
// Child processes on pipes.
//
//     auto child = platform::spawn_process({.program = exe, .args = {"--ipc"}, .pipe_stdin = true, ...});
//     child->stdin_pipe()->write_all("{\"type\":\"ping\"}\n");
//     while (auto n = child->stdout_pipe()->read(buf)) ...      // 0 at the end of the output
//     auto status = child->wait();
//
// Children can be tied to this process (`die_with_parent`): on Linux each child gets its own
// process group and PR_SET_PDEATHSIG, and every such child is forked by one long-lived thread
// of this process, since the kernel ties the death signal to the forking thread, not to the
// process. A child started that way ends when this process ends, however it ends (SIGKILL
// included). The broken-pipe signal must be ignored by a process that writes to children
// (ignore_broken_pipe in std_stream.h); writes to a child that is gone then fail with an error.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorvik/common/result.h"

namespace zorvik::platform {

// How a child ended: its exit code, or the signal that ended it.
struct ExitStatus {
    std::optional<std::int64_t> code;
    std::optional<int> signal;
    bool success() const { return code && *code == 0; }
    // "exit code: 3", "signal: 9 (SIGKILL)".
    std::string display() const;
    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// The read end of a pipe from a child. Owned by one reader at a time.
class PipeReader {
public:
    virtual ~PipeReader() = default;
    // Up to buf.size() bytes; 0 at the end of the stream; blocks until something arrives.
    virtual Result<std::size_t> read(std::span<char> buf) = 0;
    // True when a read would not block (data or the end of the stream is there), false when
    // `timeout` passed first.
    virtual Result<bool> wait_readable(std::chrono::milliseconds timeout) = 0;
};

// The write end of a pipe to a child. Closed when destroyed.
class PipeWriter {
public:
    virtual ~PipeWriter() = default;
    // Writes every byte (unbuffered); an error names the system's reason ("Broken pipe").
    virtual Status write_all(std::string_view bytes) = 0;
};

struct ProcessSpec {
    std::filesystem::path program;  // run as given unless `search_path`
    std::vector<std::string> args;  // after the program name, passed as they are (no shell)
    // A program name without a "/" is looked up on PATH, as a shell would.
    bool search_path = false;
    // Set for the child on top of this process's environment (a name given here wins).
    std::vector<std::pair<std::string, std::string>> env;
    // The child's working folder; the parent's when absent. A folder that does not exist fails
    // the start.
    std::optional<std::filesystem::path> cwd;
    bool pipe_stdin = false;   // otherwise the null device
    bool pipe_stdout = false;  // otherwise this process's own standard output
    bool pipe_stderr = false;  // otherwise this process's own standard error
    // Own process group and ended with this process (see the file comment).
    bool die_with_parent = true;
    // A session of its own (and so its own process group): the kernel's automatic scheduling
    // groups then share the processors between this child and, say, a build in a terminal,
    // instead of counting each of the build's jobs against it.
    bool own_session = false;
    // With `die_with_parent`: when the child exits, whatever it left running in its process
    // group is killed before the exit is reported (`sh -c 'helper & …'` leaves nothing behind).
    bool end_group_on_exit = false;
    // With `die_with_parent`: the program runs under a keeper, a small process of this one that
    // adopts everything the program starts (a subreaper), `setsid` and double forks included.
    // The keeper kills all of it when it is told to end (`kill()`, and when this process ends,
    // however it ends). When the program exits the keeper ends with the program's exit: with
    // `end_group_on_exit` it kills what it adopted first; otherwise what the program left
    // running is let go, no longer tied to this process in any way.
    bool keep_tree = false;
    // The program is the user's, not this process's: it is started through a short-lived
    // intermediate (so the system adopts it), in a session of its own, without a death signal,
    // with the null device as its standard input, output and error. The tie flags above and the
    // pipes are not used. The returned child's id is the program's; waiting for it returns at
    // once (nothing watches the program) and kill() does nothing.
    bool detach = false;
};

class ChildProcess {
public:
    virtual ~ChildProcess() = default;  // does not wait for or kill the child

    virtual std::int64_t id() const = 0;
    // The pipe ends, taken out once each (nullptr when not piped or already taken).
    virtual std::unique_ptr<PipeWriter> take_stdin() = 0;
    virtual std::unique_ptr<PipeReader> take_stdout() = 0;
    virtual std::unique_ptr<PipeReader> take_stderr() = 0;

    // The exit status when the child has ended, nothing while it runs; an error when the
    // system cannot tell. After an exit has been seen, later calls return it again.
    virtual Result<std::optional<ExitStatus>> try_wait() = 0;
    // Blocks until the child ends.
    virtual Result<ExitStatus> wait() = 0;
    // Ends the child (and its process group when it has one) at once. No error when it has
    // already ended.
    virtual Status kill() = 0;
};

// Starts a child. The error says why in the system's words ("No such file or directory").
Result<std::unique_ptr<ChildProcess>> spawn_process(const ProcessSpec& spec);

// What starts children for a caller that tests hand a fake (platform/fake/fake_process.h).
using ProcessLauncher = std::function<Result<std::unique_ptr<ChildProcess>>(const ProcessSpec&)>;
inline ProcessLauncher system_process_launcher() {
    return [](const ProcessSpec& s) { return spawn_process(s); };
}

}  // namespace zorvik::platform
