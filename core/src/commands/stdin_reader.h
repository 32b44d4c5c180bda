#pragma once
// The standard-input command reader: one thread reads command lines, decodes each off the
// main loop and hands complete commands over a channel. It answers a bad line itself with an
// error message, and sends shutdown of its own at the end of input or on a failed read.
#include "commands/commands.h"

#include <zorvik/common/channel.h>
#include <zorvik/common/result.h>

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>

namespace zorvik::cmd {

// The largest file text a command carries: a dictionary (set_dictionary) or a note (save_note)
// at its 16 MiB bound.
inline constexpr std::size_t kMaxCommandTextBytes = std::size_t{16} << 20;
// Escaped as JSON, a byte takes at most six ("\u0001"; a client may write any character so), and
// the rest of the command fits in the margin. A longer command line is skipped with an error; no
// more than this much of it is kept in memory.
inline constexpr std::size_t kMaxCommandLineBytes = 6 * kMaxCommandTextBytes + (std::size_t{1} << 20);

// Receives the text of each `error` event the reader emits.
using ReaderErrorSink = std::function<void(std::string message)>;

// The message for a line that did not decode: a fixed head with the error's category and
// position, and a tail that names nothing of the line but its size and, for a few kinds, the tag.
std::string describe_bad_command(std::string_view line, const DecodeError& error);

// Removes leading byte-order marks and surrounding Unicode white space.
std::string_view clean_command_line(std::string_view line);

// The thread body: reads `in` until its end or a failed read. Returns early, sending nothing
// more, when the receiving end is gone.
void ipc_stdin_reader(std::istream& in, Sender<Command> tx, const ReaderErrorSink& report_error);

// Held by the reader thread for its whole life while it reads the process's standard input.
std::mutex& stdin_lock();

// Starts the detached reader thread over `in` and returns the receiving end. When `in` is
// std::cin the thread holds stdin_lock(). Fails with "failed to spawn thread: …".
Result<Receiver<Command>> spawn_stdin_reader(std::istream& in, ReaderErrorSink report_error);

}  // namespace zorvik::cmd
