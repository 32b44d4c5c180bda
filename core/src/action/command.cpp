#include "action/command.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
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
// How long a reader told to stop may still read what keeps coming.
constexpr auto kAfterStop = 500ms;

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

std::string replace_all(std::string s, std::string_view what, std::string_view with) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

// What a finished program left running may still write to its pipes: they are read away
// while the engine lives, so it does not meet a closed pipe.
void leave_draining(std::unique_ptr<platform::PipeReader> pipe) {
    auto shared = std::shared_ptr<platform::PipeReader>(std::move(pipe));
    (void)spawn_detached([shared] {
        std::array<char, kScratch> buf{};
        for (;;) {
            auto n = shared->read(buf);
            if (!n || *n == 0) return;
        }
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

std::string read_child_output(platform::PipeReader& pipe, std::uint64_t limit, const std::atomic<bool>* stop,
                              bool* at_end) {
    std::string kept;
    if (at_end != nullptr) *at_end = false;
    std::array<char, kScratch> scratch{};
    std::optional<std::chrono::steady_clock::time_point> stopped;
    for (;;) {
        if (stop != nullptr) {
            if (!stopped && stop->load()) stopped = std::chrono::steady_clock::now();
            if (stopped && std::chrono::steady_clock::now() - *stopped > kAfterStop) break;
            auto ready = pipe.wait_readable(stopped ? 0ms : 50ms);
            if (!ready) break;
            if (!*ready) {
                if (stopped) break;
                continue;
            }
        }
        const std::uint64_t room = limit - std::min<std::uint64_t>(limit, kept.size());
        const std::size_t ask = room > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(room, kScratch)) : kScratch;
        auto n = pipe.read(std::span<char>(scratch.data(), ask));
        if (!n) break;
        if (*n == 0) {
            if (at_end != nullptr) *at_end = true;
            break;
        }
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
    if (spec.wait) {
        // A waited run is watched: its time-out and the engine's end take along everything the
        // program started, even in a session of its own. What it leaves running once it has
        // exited is the user's.
        ps.pipe_stdout = true;
        ps.pipe_stderr = true;
        ps.die_with_parent = true;
        ps.keep_tree = true;
    } else {
        // Not waited for: the user's program, like one started from a menu, that outlives the
        // engine, its restarts included.
        ps.die_with_parent = false;
        ps.detach = true;
    }
    auto started = host.launch(ps);
    if (!started) {
        remove_quietly(*file);
        return CommandFailed{
            fmt::format("could not start {}: {}", debug_quoted(spec.command), started.error().display())};
    }
    std::shared_ptr<platform::ChildProcess> child = std::move(*started);

    // The payload file stays for a program nobody waits for; the start-up sweep removes it later.
    if (!spec.wait) return NotWaited{};

    // Set once the program has ended: the readers take what it wrote and let go.
    std::atomic<bool> give_up{false};
    std::string out_bytes, err_bytes;
    auto reader = [&give_up](std::unique_ptr<platform::PipeReader> pipe, std::uint64_t limit, std::string& into) {
        if (!pipe) return;
        bool ended = false;
        into = read_child_output(*pipe, limit, &give_up, &ended);
        if (!ended) leave_draining(std::move(pipe));
    };
    std::optional<std::thread> out_reader, err_reader;
    try {
        out_reader.emplace(reader, child->take_stdout(), kStdoutLimit, std::ref(out_bytes));
        err_reader.emplace(reader, child->take_stderr(), kStderrLimit, std::ref(err_bytes));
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
    // Everything the program wrote is in its pipes by now; something it left running may hold
    // them open, and is not waited for.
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
