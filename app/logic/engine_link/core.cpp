// The engine bridge: start, write, stop, and the report when the engine's output ends.
#include "engine_link/core.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "shell/json_text.h"
#include "shell/probe_log.h"
#include "engine_link/line_reader.h"
#include "engine_link/router.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/thread.h"
#include "zorvik/common/time.h"
#include "zorvik/platform/env.h"
#include "zorvik/platform/std_stream.h"

namespace fs = std::filesystem;

namespace zorvik::shell {

namespace {

constexpr std::string_view kExeName = "zorvik-core";
constexpr std::string_view kStageCommand = "./dev build";

bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// The engine's executable: the first candidate that is a regular file.
Result<fs::path> find_core_exe(const App& app) {
    std::vector<fs::path> candidates;
    if (auto env = app.env("ZORVIK_CORE_EXE")) candidates.emplace_back(*env);
    if (auto dir = app.exe_dir()) {
        candidates.push_back(*dir / kExeName);
        // The build tree: build/<flavour>/app[/gtk]/zorvik-ui beside build/<flavour>/core/zorvik-core.
        candidates.push_back(*dir / ".." / "core" / kExeName);
        candidates.push_back(*dir / ".." / ".." / "core" / kExeName);
    }
    std::vector<std::string> looked;
    for (const auto& c : candidates) {
        if (is_file(c)) return c;
        looked.push_back(c.string());
    }
    std::string list;
    for (std::size_t i = 0; i < looked.size(); ++i) {
        if (i) list += "\n  ";
        list += looked[i];
    }
    return failf("{} not found. Run {} to stage it, or set ZORVIK_CORE_EXE.\nlooked in:\n  {}", kExeName, kStageCommand,
                 list);
}

// The engine's working folder: ZORVIK_MODELS_DIR, else the nearest folder (the engine's own and
// up to five ancestors) with "models", or whose "core" has "models"; else the engine's folder.
fs::path core_working_dir(const App& app, const fs::path& exe) {
    if (auto env = app.env("ZORVIK_MODELS_DIR")) return fs::path(*env);
    const fs::path start = exe.parent_path();
    fs::path dir = start;
    for (int i = 0; i < 6; ++i) {
        if (is_dir(dir / "models")) return dir;
        if (is_dir(dir / "core" / "models")) return dir / "core";
        if (!dir.has_relative_path()) break;  // the root has no parent
        fs::path parent = dir.parent_path();
        if (parent == dir || parent.empty()) break;
        dir = std::move(parent);
    }
    return start;
}

void core_stderr_reader(std::shared_ptr<App> app, std::unique_ptr<platform::PipeReader> err) {
    LineReader lines(std::move(err));
    for (;;) {
        auto line = lines.next();
        if (!line || !*line) break;
        core_log_line(app->core_log(), **line);
        emit_text(app->pages(), page_event::core_log, **line);
    }
    lines.close();
}

}  // namespace

void write_core_log_header(const fs::path& path, const fs::path& exe, const fs::path& cwd) {
    auto out = open_private_log(path, true);
    if (!out) return;
    const std::string line = fmt::format("--- zorvik-core: {} (cwd {}) started {}\n", exe.string(), cwd.string(),
                                         local_log_stamp(std::chrono::system_clock::now()));
    (void)std::fwrite(line.data(), 1, line.size(), out->get());
}

void core_log_line(const fs::path& path, std::string_view text) {
    auto out = open_private_log(path, false);
    if (!out) {
        static std::once_flag reported;
        std::call_once(reported, [&] {
            const std::string msg =
                fmt::format("core log unavailable at {}: {} — the core's stderr will only reach the window",
                            path.string(), out.error().display());
            std::fprintf(stderr, "%s\n", msg.c_str());
            probe_log(msg);
        });
        return;
    }
    const std::string line = fmt::format("{} {}\n", local_clock_stamp(std::chrono::system_clock::now()), text);
    (void)std::fwrite(line.data(), 1, line.size(), out->get());
}

std::string exit_status_text(const platform::ExitStatus& status) {
    if (status.code) {
        const auto code = static_cast<std::uint32_t>(*status.code);
        if (code & 0x80000000u) return fmt::format("exit code: {:#x}", code);
        return fmt::format("exit code: {}", *status.code);
    }
    return status.display();
}

std::string exit_hint(const platform::ExitStatus& status) {
    const bool illegal = (status.code && static_cast<std::uint32_t>(*status.code) == 0xC000001Du) ||
                         (status.signal && *status.signal == SIGILL);
    if (illegal)
        return " This build needs CPU instructions this machine does not have. Update Zorvik (Settings → Updates) — "
               "builds from 0.5.3 on are made for a lower floor.";
    if (status.code && static_cast<std::uint32_t>(*status.code) == 0xC0000135u)
        return " A DLL it needs is missing — install the Microsoft Visual C++ Redistributable (x64) from "
               "https://aka.ms/vs/17/release/vc_redist.x64.exe and start Zorvik again.";
    // The dynamic loader's code for a shared library it cannot find.
    if (status.code && *status.code == 127)
        return " A library it needs is missing — install the packages that ./dev setup lists and start Zorvik "
               "again.";
    return " A missing model file is the usual cause.";
}

Status spawn_core(const std::shared_ptr<App>& app) {
    app->pick().spawn_pick_probe();
    auto exe = find_core_exe(*app);
    if (!exe) return std::unexpected(exe.error());
    const fs::path cwd = core_working_dir(*app, *exe);
    write_core_log_header(app->core_log(), *exe, cwd);

    // Writes to an engine that is gone must fail, not end the shell.
    platform::ignore_broken_pipe();
    platform::ProcessSpec spec;
    spec.program = *exe;
    spec.args = {"--ipc"};
    spec.cwd = cwd;
    spec.pipe_stdin = spec.pipe_stdout = spec.pipe_stderr = true;
    spec.die_with_parent = true;
    // Its own scheduling group: a build in a terminal then cannot crowd out a dictation.
    spec.own_session = true;
    auto child = app->services().spawn(spec);
    if (!child) return failf("could not start the core at {}: {}", exe->string(), child.error().display());

    auto out = (*child)->take_stdout();
    auto err = (*child)->take_stderr();
    auto in = (*child)->take_stdin();
    if (!out) return fail("core stdout was not piped");
    if (!err) return fail("core stderr was not piped");
    if (!in) return fail("core stdin was not piped");

    EngineLink& core = app->engine_link();
    {
        auto slot = core.child.lock();
        if (!slot) {
            (void)(*child)->kill();
            return fail("core child lock poisoned");
        }
        **slot = std::move(*child);
    }
    {
        auto slot = core.stdin_pipe.lock();
        if (!slot) return fail("core stdin lock poisoned");
        **slot = std::move(in);
    }
    if (auto ready = core.ready.lock()) (*ready)->reset();
    if (auto early = core.early_errors.lock()) **early = {};
    if (auto exiting = core.exiting_at.lock()) (*exiting)->reset();

    // std::function wants a copyable body; the pipes ride in shared pointers.
    auto out_pipe = std::make_shared<decltype(out)>(std::move(out));
    auto err_pipe = std::make_shared<decltype(err)>(std::move(err));
    Status started = spawn_detached([app, out_pipe] { core_stdout_reader(app, std::move(*out_pipe)); });
    if (started) started = spawn_detached([app, err_pipe] { core_stderr_reader(app, std::move(*err_pipe)); });
    if (!started) {
        // A core nobody reads would fill its pipe and stall: it is ended rather than left.
        if (auto slot = core.child.lock(); slot && **slot) (void)(**slot)->kill();
        return failf("could not read the core's output: {}", started.error().message());
    }
    return {};
}

Status send_to_core(EngineLink& core, std::string_view line) {
    auto slot = core.stdin_pipe.lock();
    if (!slot) return fail("core stdin lock poisoned");
    if (!**slot) return fail("core is not running");
    std::string bytes(line);
    bytes.push_back('\n');
    if (auto w = (**slot)->write_all(bytes); !w) return failf("could not write to core: {}", w.error().display());
    return {};
}

Status core_command(EngineLink& core, const json::Value& payload) { return send_to_core(core, json_text(payload)); }

std::optional<json::Value> core_ready(EngineLink& core) {
    auto slot = core.ready.lock();
    if (!slot) return std::nullopt;
    return **slot;
}

std::optional<std::string> core_failure(EngineLink& core) {
    auto slot = core.failure.lock();
    if (!slot) return std::nullopt;
    return **slot;
}

void hold_early_error(EngineLink& core, const json::Value& event) {
    auto slot = core.early_errors.lock();
    if (!slot || (*slot)->taken || (*slot)->held.size() >= EngineLink::kEarlyErrorLimit) return;
    (*slot)->held.push_back(event);
}

std::string core_early_errors(EngineLink& core) {
    auto slot = core.early_errors.lock();
    if (!slot) return "[]";
    std::string out = "[";
    for (const json::Value& e : (*slot)->held) {
        if (out.size() > 1) out += ',';
        append_json_text(out, e);
    }
    out += ']';
    (*slot)->held.clear();
    (*slot)->taken = true;
    return out;
}

std::optional<std::string> core_assets_dir(EngineLink& core) {
    auto slot = core.assets_dir.lock();
    if (!slot) return std::nullopt;
    return **slot;
}

void core_shutdown(EngineLink& core) {
    (void)send_to_core(core, R"({"type":"shutdown"})");
    if (auto slot = core.stdin_pipe.lock()) (*slot)->reset();

    std::unique_ptr<platform::ChildProcess> child;
    if (auto slot = core.child.lock()) child = std::move(**slot);
    if (!child) return;
    // Asked often: an engine with nothing left to do is gone within a few tens of milliseconds,
    // and each poll it outlives is time the quit waits.
    const auto until = std::chrono::steady_clock::now() + kEngineStopBound;
    // Its stop bound is for its own work: the pause after "exiting" is waited out, not taken for a hang.
    auto ending_by_itself = [&core](std::chrono::steady_clock::time_point now) {
        auto said = core.exiting_at.lock();
        return said && **said && now < ***said + kEngineExitPause + kEngineStopBound;
    };
    std::optional<platform::ExitStatus> status;
    for (;;) {
        auto st = child->try_wait();
        if (!st) break;
        if (*st) {
            status = **st;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= until && !ending_by_itself(now)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (status) {
        probe_log(fmt::format("core: stopped: {}", status->success() ? "exited cleanly" : exit_status_text(*status)));
        return;
    }
    (void)child->kill();
    (void)child->wait();
    probe_log("core: did not stop within a second of the shutdown; ended it");
}

void report_core_failed(App& app, const std::string& text) {
    if (auto slot = app.engine_link().failure.lock()) **slot = text;
    emit_text(app.pages(), page_event::core_failed, text);
}

void report_core_start_error(App& app, const std::string& text) {
    const std::string line = "core: " + text;
    core_log_line(app.core_log(), line);
    emit_text(app.pages(), page_event::core_log, line);
    report_core_failed(app, text);
}

void on_core_exit(App& app) {
    app.pick().end_pick();
    toolbar_generation().fetch_add(1);
    hide_window(app.windows(), "toolbar");

    EngineLink& core = app.engine_link();
    if (auto slot = core.ready.lock()) (*slot)->reset();

    std::optional<platform::ExitStatus> status;
    if (auto slot = core.child.lock(); slot && **slot) {
        if (auto st = (**slot)->wait()) status = *st;
    }

    std::string line;
    if (!status) {
        line = "core: stdout closed";
    } else if (status->success()) {
        line = "core: exited cleanly";
    } else {
        const std::string message = fmt::format("The core stopped with {}. Its stderr is in {}.{}",
                                                exit_status_text(*status), app.core_log().string(), exit_hint(*status));
        report_core_failed(app, message);
        line = "core: " + message;
    }
    core_log_line(app.core_log(), line);
    emit_text(app.pages(), page_event::core_log, line);
}

}  // namespace zorvik::shell
