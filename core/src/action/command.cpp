#include "action/command.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "action/output.h"
#include "zorvik/common/text.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/private_temp.h"

namespace zorvik::action {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kScratch = 4096;
constexpr auto kPoll = 25ms;

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

std::string replace_all(std::string s, std::string_view what, std::string_view with) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

// Reads away both pipes of a program nobody waits for, then reaps it.
Status watch_unwaited(std::shared_ptr<platform::ChildProcess> child) {
    auto err = std::shared_ptr<platform::PipeReader>(child->take_stderr());
    auto out = std::shared_ptr<platform::PipeReader>(child->take_stdout());
    auto drain = [](const std::shared_ptr<platform::PipeReader>& pipe) {
        std::array<char, kScratch> buf{};
        while (pipe) {
            auto n = pipe->read(buf);
            if (!n || *n == 0) break;
        }
    };
    if (Status s = spawn_detached([err, drain] { drain(err); }); !s) return s;
    return spawn_detached([child, out, drain] {
        drain(out);
        (void)child->wait();
    });
}

std::string exit_text(const platform::ExitStatus& status, std::string_view stderr_bytes) {
    const std::string shown = shorten_for_display(stderr_bytes, kStderrLimit);
    std::string head;
    if (status.code)
        head = fmt::format("exited with code {}", static_cast<std::int32_t>(*status.code));
    else
        head = fmt::format("was ended by {}", status.display());
    if (shown.empty()) return head;
    return fmt::format("{}: {}", head, shown);
}

}  // namespace

std::string read_child_output(std::unique_ptr<platform::PipeReader> pipe, std::uint64_t limit,
                              const std::atomic<bool>* stop) {
    std::string kept;
    if (!pipe) return kept;
    std::array<char, kScratch> scratch{};
    for (;;) {
        if (stop != nullptr) {
            auto ready = pipe->wait_readable(50ms);
            if (!ready) break;
            if (!*ready) {
                if (stop->load()) break;
                continue;
            }
        }
        const std::uint64_t room = limit - std::min<std::uint64_t>(limit, kept.size());
        const std::size_t ask = room > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(room, kScratch)) : kScratch;
        auto n = pipe->read(std::span<char>(scratch.data(), ask));
        if (!n || *n == 0) break;
        if (room > 0) kept.append(scratch.data(), *n);
    }
    return kept;
}

CommandOutcome run_command_button(const CommandSpec& spec, const IntegrationEvent& payload, const ProgramHost& host) {
    const std::string json = integrations::payload_json(payload);
    // A private folder and a random name: the button id never shapes the path, and nobody else
    // can read the selection or plant the file.
    if (!host.payload_dir) return CommandFailed{"could not write the payload file: no private folder for it"};
    auto dir = host.payload_dir();
    if (!dir) return CommandFailed{fmt::format("could not write the payload file: {}", dir.error().display())};
    auto file = platform::create_private_file(*dir, "zorvik-payload-", ".json", json);
    if (!file) return CommandFailed{fmt::format("could not write the payload file: {}", file.error().display())};
    const std::string path = file->string();

    platform::ProcessSpec ps;
    ps.program = spec.command;
    ps.search_path = true;
    for (const auto& a : spec.args) ps.args.push_back(replace_all(a, "{payload}", path));
    ps.env.push_back({"ZORVIK_PAYLOAD", path});
    ps.pipe_stdout = true;
    ps.pipe_stderr = true;
    ps.die_with_parent = true;
    // A waited run ends when its program exits, and takes along what it started; whatever it
    // started, even in a session of its own, ends with the engine.
    ps.end_group_on_exit = spec.wait;
    ps.keep_tree = true;
    auto started = host.launch(ps);
    if (!started) {
        remove_quietly(*file);
        return CommandFailed{
            fmt::format("could not start {}: {}", debug_quoted(spec.command), started.error().display())};
    }
    std::shared_ptr<platform::ChildProcess> child = std::move(*started);

    if (!spec.wait) {
        // Its output is read away, so a program that prints after "ok" is not killed by a closed
        // pipe; the payload file stays for it and the start-up sweep removes it later.
        if (Status watched = watch_unwaited(child); !watched) {
            (void)child->kill();
            (void)child->wait();
            return CommandFailed{
                fmt::format("could not watch {}: {}", debug_quoted(spec.command), watched.error().display())};
        }
        return NotWaited{};
    }

    std::atomic<bool> give_up{false};
    std::atomic<int> readers_done{0};
    std::string out_bytes, err_bytes;
    std::optional<std::thread> out_reader, err_reader;
    try {
        out_reader.emplace([&, pipe = child->take_stdout()]() mutable {
            out_bytes = read_child_output(std::move(pipe), kStdoutLimit, &give_up);
            ++readers_done;
        });
        err_reader.emplace([&, pipe = child->take_stderr()]() mutable {
            err_bytes = read_child_output(std::move(pipe), kStderrLimit, &give_up);
            ++readers_done;
        });
    } catch (const std::system_error& e) {
        (void)child->kill();
        (void)child->wait();
        give_up = true;
        if (out_reader) out_reader->join();
        remove_quietly(*file);
        return CommandFailed{fmt::format("could not watch {}: {}", debug_quoted(spec.command), e.what())};
    }

    const auto now = std::chrono::steady_clock::now();
    const auto max_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::time_point::max() - now - 1h);
    // A time-out too large for the clock waits without a limit.
    const bool limited = spec.timeout_ms < static_cast<std::uint64_t>(max_ms.count());
    const auto deadline = limited ? now + std::chrono::milliseconds(spec.timeout_ms) : now;

    std::optional<std::string> failure;
    std::optional<platform::ExitStatus> status;
    for (;;) {
        auto polled = child->try_wait();
        if (!polled) {
            failure = fmt::format("could not wait for the child: {}", polled.error().display());
            (void)child->kill();
            break;
        }
        if (*polled) {
            status = **polled;
            break;
        }
        if (limited && std::chrono::steady_clock::now() >= deadline) {
            (void)child->kill();  // the whole process group
            (void)child->wait();
            failure = fmt::format("timed out after {} ms and was killed", spec.timeout_ms);
            break;
        }
        std::this_thread::sleep_for(kPoll);
    }
    // Something the program left behind may hold its pipes open: the readers get until the
    // deadline (at least a moment) and then let go.
    const auto grace_end =
        std::max(limited ? deadline : std::chrono::steady_clock::now() + 2s, std::chrono::steady_clock::now() + 200ms);
    while (readers_done.load() < 2 && std::chrono::steady_clock::now() < grace_end) std::this_thread::sleep_for(kPoll);
    give_up = true;
    out_reader->join();
    err_reader->join();
    remove_quietly(*file);

    if (failure) return CommandFailed{*failure};
    if (status->success()) return CommandOutput{std::string(trim(to_valid_utf8(out_bytes)))};
    return CommandFailed{exit_text(*status, err_bytes)};
}

RunEnd run_command_action(const Action& a, const StepContext& ctx) {
    const CommandSpec spec{a.command, a.args, a.wait, a.timeout_ms};
    CommandOutcome outcome = run_command_button(spec, ctx.payload, ctx.programs);
    if (auto* f = std::get_if<CommandFailed>(&outcome)) return {false, f->detail};
    if (std::holds_alternative<NotWaited>(outcome))
        return {true, fmt::format("launched {} (not waiting)", debug_quoted(a.command))};
    return route_output(a.stdout_route, std::get<CommandOutput>(outcome).text, "exited 0", ctx.output);
}

}  // namespace zorvik::action
