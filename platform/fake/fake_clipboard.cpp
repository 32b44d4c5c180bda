#include "fake_clipboard.h"

namespace zorvik::platform::fake {

Result<std::optional<std::string>> FakeClipboard::get_text() {
    std::lock_guard lk(mu_);
    if (fail_reads) return fail("the clipboard is busy");
    return text_;
}

Result<std::uint64_t> FakeClipboard::set_text(std::string_view text) {
    std::lock_guard lk(mu_);
    if (fail_writes) return fail("the clipboard is busy");
    text_ = std::string(text);
    writes_.emplace_back(text);
    ours_ = true;
    return ++generation_;
}

bool FakeClipboard::holds(std::uint64_t mark) {
    std::lock_guard lk(mu_);
    return ours_ && generation_ == mark;
}

void FakeClipboard::outside_copy(std::optional<std::string> text) {
    std::lock_guard lk(mu_);
    text_ = std::move(text);
    ours_ = false;
}

std::optional<std::string> FakeClipboard::text() const {
    std::lock_guard lk(mu_);
    return text_;
}

std::vector<std::string> FakeClipboard::writes() const {
    std::lock_guard lk(mu_);
    return writes_;
}

}  // namespace zorvik::platform::fake
