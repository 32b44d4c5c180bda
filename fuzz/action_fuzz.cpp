// What a button's program prints is outside input: the pipe reader keeps at most its limit,
// and every route turns any bytes into a report line without crashing or overrunning its caps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "action/command.h"
#include "action/output.h"
#include "zorvik/common/text.h"

namespace {

// A pipe over fixed bytes, handed out in uneven pieces.
class BytesPipe : public zorvik::platform::PipeReader {
public:
    explicit BytesPipe(std::string_view bytes) : bytes_(bytes) {}
    zorvik::Result<std::size_t> read(std::span<char> buf) override {
        const std::size_t n = std::min({buf.size(), bytes_.size() - at_, step_});
        std::copy_n(bytes_.data() + at_, n, buf.data());
        at_ += n;
        step_ = step_ % 5000 + 97;
        return n;
    }
    zorvik::Result<bool> wait_readable(std::chrono::milliseconds) override { return true; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    std::size_t step_ = 1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvik;
    using namespace zorvik::action;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::uint64_t limit = size > 0 ? data[0] * 37u : 0;

    BytesPipe pipe(bytes);
    const std::string kept = read_child_output(pipe, limit);
    if (kept.size() > limit || bytes.substr(0, kept.size()) != kept) __builtin_trap();
    if (kept.size() != std::min<std::size_t>(limit, size)) __builtin_trap();

    const std::string line = shorten_for_display(bytes, limit);
    if (!is_valid_utf8(line) || char_count(line) > limit) __builtin_trap();
    if (line.find_first_of("\r\n") != std::string::npos) __builtin_trap();

    const std::string text = std::string(trim(to_valid_utf8(bytes)));
    OutputTarget target;
    target.paste = [](std::string_view t) -> Status {
        if (char_count(t) > kInsertChars) __builtin_trap();
        return {};
    };
    target.copy = [](std::string_view) -> Status { return {}; };
    for (auto route : {OutputRoute::Insert, OutputRoute::Clipboard, OutputRoute::Notify, OutputRoute::Ignore}) {
        const RunEnd end = route_output(route, text, "exited 0", target);
        if (!end.ok || !is_valid_utf8(end.detail)) __builtin_trap();
    }
    return 0;
}
