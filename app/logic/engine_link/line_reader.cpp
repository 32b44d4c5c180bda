#include "engine_link/line_reader.h"

#include <array>

#include "zorvik/common/text.h"

namespace zorvik::shell {

namespace {
std::string finish(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!is_valid_utf8(line)) return to_valid_utf8(line);
    return line;
}
}  // namespace

Result<std::optional<std::string>> LineReader::next() {
    for (;;) {
        if (auto nl = buf_.find('\n', scanned_); nl != std::string::npos) {
            std::string line = buf_.substr(0, nl);
            buf_.erase(0, nl + 1);
            scanned_ = 0;
            return finish(std::move(line));
        }
        scanned_ = buf_.size();
        if (eof_ || !pipe_) {
            if (buf_.empty()) return std::optional<std::string>{};
            std::string line = std::move(buf_);
            buf_.clear();
            scanned_ = 0;
            return finish(std::move(line));
        }
        std::array<char, 8192> chunk;
        auto n = pipe_->read(chunk);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) {
            eof_ = true;
            continue;
        }
        buf_.append(chunk.data(), *n);
    }
}

void LineReader::close() {
    buf_.clear();
    buf_.shrink_to_fit();
    pipe_.reset();
}

}  // namespace zorvik::shell
