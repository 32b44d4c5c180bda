#include "commands/stdin_reader.h"

#include "zorvik/common/text.h"
#include "zorvik/common/thread.h"

#include <fmt/format.h>

#include <cerrno>
#include <iostream>
#include <optional>
#include <system_error>
#include <thread>

namespace zorvik::cmd {

namespace {
constexpr std::string_view bom = "\xEF\xBB\xBF";

// The kinds whose tag may be named in the message.
constexpr std::string_view kNamedTags[] = {
    "save_note",     "set_config",     "sign_in_start",   "insert_text",      "sign_in_verify",
    "custom_action", "set_dictionary", "edit_dictionary", "test_integration", "send_to_integration",
};

std::string tail_of(std::string_view line) {
    const std::size_t bytes = line.size();
    auto value = json::parse(line);
    if (!value) return fmt::format(" — not valid JSON, {} bytes", bytes);
    const json::Value* type = value->find_last("type");
    const std::string* tag = type ? type->as_string() : nullptr;
    if (!tag) return fmt::format(" — no usable type field, {} bytes", bytes);
    for (std::string_view named : kNamedTags)
        if (*tag == named) return fmt::format(" — type {}, {} bytes", named, bytes);
    return fmt::format(" — an unknown type, {} bytes", bytes);
}
}  // namespace

std::string describe_bad_command(std::string_view line, const DecodeError& error) {
    return fmt::format("ipc: unrecognised command ({} at line {}, column {}){}", json::category_name(error.category),
                       error.line, error.column, tail_of(line));
}

std::string_view clean_command_line(std::string_view line) {
    while (line.starts_with(bom)) line.remove_prefix(bom.size());
    return trim(line);
}

namespace {

enum class LineRead { Line, TooLong, End, Failed };

// A line buffer past this size is taken at the bound at once (growing by doubling would hold
// the old copy and the new one together) and let go once its line is handled.
constexpr std::size_t kSmallLineBytes = std::size_t{1} << 20;

// One line into `line`, its end (LF, or CR LF) removed. A line longer than `cap` is read to
// its end with no more than `cap` bytes of it kept: `length` then holds its size.
LineRead read_line(std::istream& in, std::string& line, std::size_t cap, std::size_t& length) {
    line.clear();
    length = 0;
    std::streambuf* buf = in.rdbuf();
    errno = 0;
    for (;;) {
        int c;
        try {
            c = buf->sbumpc();
        } catch (...) { return LineRead::Failed; }
        if (c == std::char_traits<char>::eof()) {
            if (errno != 0) return LineRead::Failed;
            if (length == 0) return LineRead::End;
            break;  // a last line without its line feed
        }
        if (c == '\n') break;
        if (++length > cap) continue;
        if (line.size() == line.capacity() && line.size() >= kSmallLineBytes) line.reserve(cap);
        line.push_back(static_cast<char>(c));
    }
    if (length > cap) return LineRead::TooLong;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return LineRead::Line;
}

}  // namespace

void ipc_stdin_reader(std::istream& in, Sender<Command> tx, const ReaderErrorSink& report_error) {
    std::string line;
    for (;;) {
        if (line.capacity() > kSmallLineBytes) std::string().swap(line);
        std::size_t length = 0;
        const LineRead read = read_line(in, line, kMaxCommandLineBytes, length);
        if (read == LineRead::End) break;
        if (read == LineRead::Failed) {
            const int code = errno;
            report_error(fmt::format("ipc: stdin read failed: {}",
                                     code ? std::generic_category().message(code) : std::string("read error")));
            break;
        }
        if (read == LineRead::TooLong) {
            report_error(fmt::format("ipc: command line of {} bytes is over the limit of {} MiB — skipped", length,
                                     kMaxCommandLineBytes >> 20));
            continue;
        }
        if (!is_valid_utf8(line)) {
            report_error("ipc: stdin read failed: stream did not contain valid UTF-8");
            break;
        }
        const std::string_view cleaned = clean_command_line(line);
        if (cleaned.empty()) continue;
        auto command = deserialize_command(cleaned);
        if (command) {
            // The main loop is gone: the engine is stopping already.
            if (!tx.send(std::move(*command))) return;
        } else {
            report_error(describe_bad_command(cleaned, command.error()));
        }
    }
    tx.send(cmd::Shutdown{});
}

std::mutex& stdin_lock() {
    static std::mutex lock;
    return lock;
}

Result<Receiver<Command>> spawn_stdin_reader(std::istream& in, ReaderErrorSink report_error) {
    auto [tx, rx] = make_channel<Command>();
    // The reader keeps its sender in a shared cell: the thread body must be copyable.
    Status started = spawn_detached(
        [&in, tx = std::make_shared<Sender<Command>>(std::move(tx)), report = std::move(report_error)]() mutable {
            std::optional<std::lock_guard<std::mutex>> held;
            if (&in == &std::cin) held.emplace(stdin_lock());
            ipc_stdin_reader(in, std::move(*tx), report);
        });
    if (!started) return std::unexpected(started.error());
    return std::move(rx);
}

}  // namespace zorvik::cmd
