// Command decoding on arbitrary bytes: no crash, no hang, and refusals that hold together.
#include "commands/commands.h"
#include "commands/stdin_reader.h"

#include <zorvik/common/json_reader.h>
#include <zorvik/common/text.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    // The reader hands over only valid UTF-8 without line feeds; the decoder must survive anything.
    const std::string_view line = zorvik::is_valid_utf8(raw) ? zorvik::cmd::clean_command_line(raw) : raw;

    auto command = zorvik::cmd::deserialize_command(line);
    auto plain = zorvik::json::parse(line);
    if (command) {
        // A decoded command is always well-formed JSON too.
        if (!plain) __builtin_trap();
        (void)zorvik::cmd::command_tag(*command);
        return 0;
    }
    const auto& e = command.error();
    if (e.line == 0 && (e.column != 0 || e.category != zorvik::json::Category::Data)) __builtin_trap();
    if (e.column > line.size()) __builtin_trap();
    if (e.category == zorvik::json::Category::Io) __builtin_trap();
    // A syntax or end-of-input fault is one the plain reader sees as well.
    if ((e.category == zorvik::json::Category::Syntax || e.category == zorvik::json::Category::Eof) && plain)
        __builtin_trap();
    const std::string message = zorvik::cmd::describe_bad_command(line, e);
    if (!message.starts_with("ipc: unrecognised command (")) __builtin_trap();
    return 0;
}
