#pragma once
// Lines out of a pipe through an 8,192-byte buffer: a line ends at LF and a CR before it is
// dropped; the last line needs no LF. A line that is not UTF-8 is kept with U+FFFD in place of
// the bad bytes.
#include <memory>
#include <optional>
#include <string>

#include "zorvik/common/result.h"
#include "zorvik/platform/process.h"

namespace zorvik::shell {

class LineReader {
public:
    explicit LineReader(std::unique_ptr<platform::PipeReader> pipe) : pipe_(std::move(pipe)) {}
    // The next line; nothing at the end of the stream; an error when the read failed.
    Result<std::optional<std::string>> next();
    // Releases the buffer and closes the pipe.
    void close();

private:
    std::unique_ptr<platform::PipeReader> pipe_;
    std::string buf_;
    std::size_t scanned_ = 0;
    bool eof_ = false;
};

}  // namespace zorvik::shell
