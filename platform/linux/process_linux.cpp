// Child processes with fork and exec. Children that die with this process are forked by one
// long-lived thread: the kernel sends PR_SET_PDEATHSIG when the thread that forked the child
// ends, so a short-lived caller thread would kill its children early.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fmt/format.h>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "zorvik/common/thread.h"
#include "zorvik/platform/process.h"
#include "zorvik/platform/thread_name.h"

extern char** environ;

namespace zorvik::platform {

namespace {

std::string errno_text(int e) { return std::strerror(e); }

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

class FdReader : public PipeReader {
public:
    explicit FdReader(int fd) : fd_(fd) {}
    ~FdReader() override { close_fd(fd_); }
    Result<std::size_t> read(std::span<char> buf) override {
        for (;;) {
            const ssize_t n = ::read(fd_, buf.data(), buf.size());
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno == EINTR) continue;
            return fail(errno_text(errno));
        }
    }
    Result<bool> wait_readable(std::chrono::milliseconds timeout) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
            if (r > 0) return true;
            if (r == 0) return false;
            if (errno != EINTR) return fail(errno_text(errno));
        }
    }

private:
    int fd_;
};

class FdWriter : public PipeWriter {
public:
    explicit FdWriter(int fd) : fd_(fd) {}
    ~FdWriter() override { close_fd(fd_); }
    Status write_all(std::string_view bytes) override {
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(errno_text(errno));
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        return {};
    }

private:
    int fd_;
};

ExitStatus decode(int status) {
    ExitStatus s;
    if (WIFEXITED(status))
        s.code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        s.signal = WTERMSIG(status);
    return s;
}

class LinuxChild : public ChildProcess {
public:
    LinuxChild(pid_t pid, bool own_group, bool end_group, bool keeper, int in, int out, int err)
        : pid_(pid),
          own_group_(own_group),
          end_group_(own_group && end_group),
          keeper_(keeper),
          in_(in),
          out_(out),
          err_(err) {}
    ~LinuxChild() override {
        close_fd(in_);
        close_fd(out_);
        close_fd(err_);
    }

    std::int64_t id() const override { return pid_; }
    std::unique_ptr<PipeWriter> take_stdin() override {
        std::unique_ptr<PipeWriter> p;
        if (in_ >= 0) p.reset(new FdWriter(std::exchange(in_, -1)));
        return p;
    }
    std::unique_ptr<PipeReader> take_stdout() override { return take_reader(out_); }
    std::unique_ptr<PipeReader> take_stderr() override { return take_reader(err_); }

    Result<std::optional<ExitStatus>> try_wait() override {
        std::lock_guard lock(mu_);
        if (status_) return status_;
        if (Result<bool> ended = end_group_once_exited(WNOHANG); !ended || !*ended) {
            if (!ended) return std::unexpected(ended.error());
            return std::optional<ExitStatus>{};
        }
        int st = 0;
        for (;;) {
            const pid_t r = ::waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                status_ = decode(st);
                return status_;
            }
            if (r == 0) return std::optional<ExitStatus>{};
            if (errno == EINTR) continue;
            return fail(errno_text(errno));
        }
    }

    Result<ExitStatus> wait() override {
        std::lock_guard lock(mu_);
        if (status_) return *status_;
        if (Result<bool> ended = end_group_once_exited(0); !ended) return std::unexpected(ended.error());
        int st = 0;
        for (;;) {
            const pid_t r = ::waitpid(pid_, &st, 0);
            if (r == pid_) {
                status_ = decode(st);
                return *status_;
            }
            if (errno == EINTR) continue;
            return fail(errno_text(errno));
        }
    }

    Status kill() override {
        std::lock_guard lock(mu_);
        if (status_) return {};  // reaped: the id may belong to someone else by now
        // A keeper ends everything it adopted, then itself.
        if (keeper_) {
            if (::kill(pid_, SIGTERM) != 0 && errno != ESRCH) return fail(errno_text(errno));
            return {};
        }
        // The whole group, so helpers the child started go with it.
        if (own_group_ && ::kill(-pid_, SIGKILL) == 0) return {};
        if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH) return fail(errno_text(errno));
        return {};
    }

private:
    // With `end_group_`: true once the child has exited, after what it left running in its
    // group is killed. The exit is seen without reaping, so the group id cannot be reused
    // before the kill. Without it: true at once.
    Result<bool> end_group_once_exited(int options) {
        if (!end_group_) return true;
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | options) == 0) {
                if (info.si_pid != pid_) return false;  // still running (WNOHANG)
                ::kill(-pid_, SIGKILL);
                return true;
            }
            if (errno == EINTR) continue;
            return fail(errno_text(errno));
        }
    }

    static std::unique_ptr<PipeReader> take_reader(int& fd) {
        std::unique_ptr<PipeReader> p;
        if (fd >= 0) p.reset(new FdReader(std::exchange(fd, -1)));
        return p;
    }

    std::mutex mu_;
    pid_t pid_;
    bool own_group_;
    bool end_group_;
    bool keeper_;
    int in_, out_, err_;
    std::optional<ExitStatus> status_;
};

// A program started as the user's own: nothing here watches it or may end it.
class DetachedChild : public ChildProcess {
public:
    explicit DetachedChild(pid_t pid) : pid_(pid) {}
    std::int64_t id() const override { return pid_; }
    std::unique_ptr<PipeWriter> take_stdin() override { return nullptr; }
    std::unique_ptr<PipeReader> take_stdout() override { return nullptr; }
    std::unique_ptr<PipeReader> take_stderr() override { return nullptr; }
    Result<std::optional<ExitStatus>> try_wait() override { return std::optional<ExitStatus>(ExitStatus{.code = 0}); }
    Result<ExitStatus> wait() override { return ExitStatus{.code = 0}; }
    Status kill() override { return {}; }

private:
    pid_t pid_;
};

struct Pipe {
    int r = -1, w = -1;
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        r = fds[0];
        w = fds[1];
        return true;
    }
    void close() {
        close_fd(r);
        close_fd(w);
    }
};

// The keeper's helpers run in the forked copy of this process without an exec: only
// async-signal-safe calls, no allocation.

// The ids of this single-threaded process's children, at most `max` of them.
std::size_t adopted_children(pid_t* out, std::size_t max) {
    char path[48] = "/proc/self/task/";
    char digits[16];
    std::size_t n = 0;
    for (pid_t v = ::getpid(); v > 0 && n < sizeof digits; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    std::size_t at = std::strlen(path);
    while (n > 0) path[at++] = digits[--n];
    for (const char* tail = "/children"; *tail != '\0';) path[at++] = *tail++;
    path[at] = '\0';
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t count = 0;
    pid_t current = 0;
    bool in_number = false;
    char buf[1024];
    for (;;) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (buf[i] >= '0' && buf[i] <= '9') {
                current = current * 10 + (buf[i] - '0');
                in_number = true;
            } else if (in_number) {
                if (count < max) out[count++] = current;
                current = 0;
                in_number = false;
            }
        }
    }
    if (in_number && count < max) out[count++] = current;
    ::close(fd);
    return count;
}

// Kills and reaps every process the keeper has adopted, and what those leave behind, until
// none is left (bounded: a few seconds at most).
void end_adopted(pid_t program_group) {
    for (int round = 0; round < 5000; ++round) {
        int st = 0;
        pid_t r;
        while ((r = ::waitpid(-1, &st, WNOHANG)) > 0) {}
        if (r < 0 && errno == ECHILD) return;
        pid_t pids[256];
        const std::size_t n = adopted_children(pids, 256);
        for (std::size_t i = 0; i < n; ++i) ::kill(pids[i], SIGKILL);
        if (n == 0 && program_group > 0) ::kill(-program_group, SIGKILL);
        const timespec pause{0, 2'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

// Ends the keeper as its program ended.
[[noreturn]] void exit_as(int status) {
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
    ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::kill(::getpid(), sig);
    ::_exit(128 + sig);
}

[[noreturn]] void report_and_exit(int report) {
    const int e = errno;
    (void)!::write(report, &e, sizeof e);
    ::_exit(127);
}

// The keeper: a subreaper that starts the program and ends what it adopted (see
// `ProcessSpec::keep_tree`). SIGTERM (from kill() or, as the death signal, from this process
// ending) and SIGCHLD are taken synchronously.
[[noreturn]] void keeper_side(const ProcessSpec& spec, const char* path, char* const* argv, char* const* envp,
                              pid_t parent, int report) {
    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGTERM);
    sigaddset(&wanted, SIGCHLD);
    ::sigprocmask(SIG_SETMASK, &wanted, nullptr);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGCHLD, SIG_DFL);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);  // the parent is already gone
    // The keeper never execs: without this it would hold every descriptor of this process,
    // other children's pipes among them, for as long as it lives.
    if (report > 3) ::close_range(3, static_cast<unsigned>(report) - 1, 0);
    ::close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
    const pid_t program = ::fork();
    if (program < 0) report_and_exit(report);
    if (program == 0) {
        // A group of its own, which end_adopted falls back on: what the program starts and
        // does not move elsewhere is in it.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) ::signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(path, argv, envp);
        report_and_exit(report);
    }
    ::setpgid(program, program);  // also here, so the group is there before the keeper needs it
    ::close(report);
    // The program's pipes end when the last of its tree goes, not with the keeper's copies.
    if (const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC); null_fd >= 0) {
        for (int fd : {0, 1, 2}) ::dup2(null_fd, fd);
        ::close(null_fd);
    }
    int status = 0;
    bool exited = false;
    for (;;) {
        siginfo_t info{};
        const int sig = ::sigwaitinfo(&wanted, &info);
        if (sig == SIGTERM) {
            end_adopted(program);
            exit_as(exited ? status : SIGKILL);  // a wait status: ended by SIGKILL
        }
        int st = 0;
        pid_t r;
        while ((r = ::waitpid(-1, &st, WNOHANG)) > 0)
            if (r == program) {
                status = st;
                exited = true;
            }
        if (exited) {
            // Without `end_group_on_exit` what the program left running is let go: the keeper's
            // end hands it to the system, and nothing of this process will end it.
            if (spec.end_group_on_exit) end_adopted(program);
            exit_as(status);
        }
    }
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void child_side(const ProcessSpec& spec, const char* path, char* const* argv, char* const* envp,
                             const char* cwd, pid_t parent, int in, int out, int err, int report, int started) {
    if (spec.detach) {
        // The intermediate: a session of its own, then the program in it, and gone, so the
        // system adopts the program.
        ::setsid();
        const pid_t program = ::fork();
        if (program < 0) report_and_exit(report);
        if (program > 0) {
            (void)!::write(started, &program, sizeof program);
            ::_exit(0);
        }
    } else if (spec.own_session) {
        ::setsid();
    } else if (spec.die_with_parent) {
        ::setpgid(0, 0);
    }
    const bool tied = spec.die_with_parent && !spec.detach;
    const bool keeper = tied && spec.keep_tree;
    if (tied && !keeper) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the parent is already gone
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) ::signal(s, SIG_DFL);
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
        const int e = errno;
        (void)!::write(report, &e, sizeof e);
        ::_exit(127);
    }
    if (cwd && ::chdir(cwd) != 0) {
        const int e = errno;
        (void)!::write(report, &e, sizeof e);
        ::_exit(127);
    }
    if (keeper) keeper_side(spec, path, argv, envp, parent, report);
    ::execve(path, argv, envp);
    const int e = errno;
    (void)!::write(report, &e, sizeof e);
    ::_exit(127);
}

// The first executable file named `name` in PATH's folders; nothing when none is.
std::optional<std::string> find_on_path(const std::string& name) {
    const char* raw = ::getenv("PATH");
    const std::string path = raw != nullptr && *raw != '\0' ? raw : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find(':', start);
        const std::string_view dir =
            std::string_view(path).substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate(dir.empty() ? std::string_view(".") : dir);
        candidate.push_back('/');
        candidate.append(name);
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos) return std::nullopt;
        start = end + 1;
    }
}

// This process's environment with the launch request's variables set on top.
std::vector<std::string> child_environment(const ProcessSpec& spec) {
    std::vector<std::string> out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [k, v] : spec.env) replaced = replaced || k == name;
        if (!replaced) out.emplace_back(entry);
    }
    for (const auto& [k, v] : spec.env) out.push_back(k + "=" + v);
    return out;
}

Result<std::unique_ptr<ChildProcess>> spawn_here(const ProcessSpec& spec) {
    std::string path = spec.program.string();
    if (spec.search_path && !path.empty() && path.find('/') == std::string::npos) {
        auto found = find_on_path(path);
        if (!found) return fail(errno_text(ENOENT));
        path = std::move(*found);
    }
    std::vector<std::string> args;
    args.push_back(path);
    args.insert(args.end(), spec.args.begin(), spec.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = child_environment(spec);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string cwd = spec.cwd ? spec.cwd->string() : std::string();

    // A detached program gets no pipes: the null device stands for all three streams.
    const bool pipe_in = spec.pipe_stdin && !spec.detach;
    const bool pipe_out = spec.pipe_stdout && !spec.detach;
    const bool pipe_err = spec.pipe_stderr && !spec.detach;
    Pipe in, out, err, report, started;
    int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    auto cleanup = [&] {
        in.close();
        out.close();
        err.close();
        report.close();
        started.close();
        close_fd(null_fd);
    };
    if (null_fd < 0 || (pipe_in && !in.open()) || (pipe_out && !out.open()) || (pipe_err && !err.open()) ||
        !report.open() || (spec.detach && !started.open())) {
        const int e = errno;
        cleanup();
        return fail(errno_text(e));
    }
    const int child_in = pipe_in ? in.r : null_fd;
    const int child_out = pipe_out ? out.w : spec.detach ? null_fd : STDOUT_FILENO;
    const int child_err = pipe_err ? err.w : spec.detach ? null_fd : STDERR_FILENO;
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        cleanup();
        return fail(errno_text(e));
    }
    if (pid == 0)
        child_side(spec, path.c_str(), argv.data(), envp.data(), spec.cwd ? cwd.c_str() : nullptr, parent, child_in,
                   child_out, child_err, report.w, started.w);

    // Also here, so kill(-pid) works at once. A child that makes its own session does so
    // before the exec this waits for below (and must not lead a group before it does).
    if (spec.die_with_parent && !spec.own_session && !spec.detach) ::setpgid(pid, pid);
    close_fd(report.w);
    close_fd(started.w);
    close_fd(in.r);
    close_fd(out.w);
    close_fd(err.w);
    close_fd(null_fd);
    int child_errno = 0;
    ssize_t n;
    do { n = ::read(report.r, &child_errno, sizeof child_errno); } while (n < 0 && errno == EINTR);
    close_fd(report.r);
    if (n == static_cast<ssize_t>(sizeof child_errno)) {
        int st;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
        in.close();
        out.close();
        err.close();
        started.close();
        return fail(errno_text(child_errno));
    }
    if (spec.detach) {
        // The intermediate has ended (the report pipe closed with it); reap it and take the
        // program's id it left.
        int st;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
        pid_t program = 0;
        do { n = ::read(started.r, &program, sizeof program); } while (n < 0 && errno == EINTR);
        started.close();
        if (n != static_cast<ssize_t>(sizeof program)) return fail("the program's starter ended without starting it");
        return std::unique_ptr<ChildProcess>(new DetachedChild(program));
    }
    return std::unique_ptr<ChildProcess>(new LinuxChild(pid, spec.die_with_parent || spec.own_session,
                                                        spec.end_group_on_exit, spec.die_with_parent && spec.keep_tree,
                                                        in.w, out.r, err.r));
}

// The long-lived thread that forks every child tied to this process.
class Spawner {
public:
    static Spawner& instance() {
        static Spawner* s = new Spawner();  // never destroyed: the thread must outlive everyone
        return *s;
    }

    Result<std::unique_ptr<ChildProcess>> run(const ProcessSpec& spec) {
        if (!started_) return std::unexpected(started_.error());
        Request req{&spec};
        std::unique_lock lock(mu_);
        queue_.push_back(&req);
        cv_.notify_all();
        done_.wait(lock, [&] { return req.done; });
        return std::move(req.result);
    }

private:
    struct Request {
        const ProcessSpec* spec;
        Result<std::unique_ptr<ChildProcess>> result = fail("not started");
        bool done = false;
    };

    Spawner() {
        started_ = spawn_detached([this] {
            set_current_thread_name("zorvik-spawn");
            for (;;) {
                Request* req;
                {
                    std::unique_lock lock(mu_);
                    cv_.wait(lock, [&] { return !queue_.empty(); });
                    req = queue_.front();
                    queue_.pop_front();
                }
                auto result = spawn_here(*req->spec);
                std::lock_guard lock(mu_);
                req->result = std::move(result);
                req->done = true;
                done_.notify_all();
            }
        });
    }

    // Without its thread nothing can be started; every request says so instead of waiting.
    Status started_;

    std::mutex mu_;
    std::condition_variable cv_;
    std::condition_variable done_;
    std::deque<Request*> queue_;
};

std::string_view signal_name(int sig) {
    switch (sig) {
        case SIGHUP: return "SIGHUP";
        case SIGINT: return "SIGINT";
        case SIGQUIT: return "SIGQUIT";
        case SIGILL: return "SIGILL";
        case SIGTRAP: return "SIGTRAP";
        case SIGABRT: return "SIGABRT";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGKILL: return "SIGKILL";
        case SIGUSR1: return "SIGUSR1";
        case SIGSEGV: return "SIGSEGV";
        case SIGUSR2: return "SIGUSR2";
        case SIGPIPE: return "SIGPIPE";
        case SIGALRM: return "SIGALRM";
        case SIGTERM: return "SIGTERM";
        default: return "";
    }
}

}  // namespace

std::string ExitStatus::display() const {
    if (code) return fmt::format("exit code: {}", *code);
    if (signal) {
        const auto name = signal_name(*signal);
        return name.empty() ? fmt::format("signal: {}", *signal) : fmt::format("signal: {} ({})", *signal, name);
    }
    return "exit status unknown";
}

Result<std::unique_ptr<ChildProcess>> spawn_process(const ProcessSpec& spec) {
    if (spec.die_with_parent && !spec.detach) return Spawner::instance().run(spec);
    return spawn_here(spec);
}

}  // namespace zorvik::platform
