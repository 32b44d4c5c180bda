#pragma once
// Raw writes to the process's standard output.
#include <string_view>

namespace zorvik::platform {

// Writes all of `bytes` to standard output, bypassing the C library's buffered stream: a
// write blocked on a reader that stopped then holds none of that stream's locks, so the
// process can still flush its streams and end. False when the output is closed or broken.
bool write_standard_output(std::string_view bytes);

// Ignores the broken-pipe signal, so that writing to a closed pipe fails instead of ending
// the process.
void ignore_broken_pipe();

}  // namespace zorvik::platform
