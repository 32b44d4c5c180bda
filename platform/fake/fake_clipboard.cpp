#include "fake_clipboard.h"

namespace zorvik::platform::fake {

Result<std::optional<std::string>> FakeClipboard::get_text() {
    std::lock_guard lk(mu_);
    if (fail_reads) return fail("the clipboard is busy");
    return content_ ? content_->text() : std::nullopt;
}

Result<std::uint64_t> FakeClipboard::set_text(std::string_view text) {
    std::lock_guard lk(mu_);
    if (fail_writes) return fail("the clipboard is busy");
    content_ = text_snapshot(text);
    writes_.emplace_back(text);
    ours_ = true;
    return ++generation_;
}

bool FakeClipboard::holds(std::uint64_t mark) {
    std::lock_guard lk(mu_);
    return ours_ && generation_ == mark;
}

Result<std::optional<ClipboardSnapshot>> FakeClipboard::snapshot() {
    std::lock_guard lk(mu_);
    if (fail_reads) return fail("the clipboard is busy");
    if (!content_ || content_->formats.empty()) return std::optional<ClipboardSnapshot>{};
    std::size_t total = 0;
    for (const auto& f : content_->formats) total += f.bytes.size();
    if (total <= snapshot_limit) return content_;
    auto text = content_->text();
    ClipboardSnapshot kept = text ? text_snapshot(*text) : ClipboardSnapshot{};
    kept.too_large = true;
    return std::optional(std::move(kept));
}

Result<std::uint64_t> FakeClipboard::restore(const ClipboardSnapshot& saved) {
    std::lock_guard lk(mu_);
    if (fail_writes) return fail("the clipboard is busy");
    content_ = saved;
    content_->too_large = false;
    restored_.push_back(saved);
    if (auto text = saved.text()) writes_.push_back(std::move(*text));
    ours_ = true;
    return ++generation_;
}

void FakeClipboard::outside_copy(std::optional<std::string> text) {
    std::lock_guard lk(mu_);
    content_ = text ? std::optional(text_snapshot(*text)) : std::nullopt;
    ours_ = false;
}

void FakeClipboard::outside_copy(ClipboardSnapshot forms) {
    std::lock_guard lk(mu_);
    content_ = std::move(forms);
    ours_ = false;
}

std::optional<std::string> FakeClipboard::text() const {
    std::lock_guard lk(mu_);
    return content_ ? content_->text() : std::nullopt;
}

std::optional<ClipboardSnapshot> FakeClipboard::content() const {
    std::lock_guard lk(mu_);
    return content_;
}

std::vector<std::string> FakeClipboard::writes() const {
    std::lock_guard lk(mu_);
    return writes_;
}

std::vector<ClipboardSnapshot> FakeClipboard::restored() const {
    std::lock_guard lk(mu_);
    return restored_;
}

}  // namespace zorvik::platform::fake
