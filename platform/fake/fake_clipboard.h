#pragma once
// A clipboard tests drive: what it holds, what the engine wrote, and failures on demand.
#include <mutex>
#include <vector>

#include "zorvik/platform/clipboard.h"

namespace zorvik::platform::fake {

class FakeClipboard final : public Clipboard {
public:
    Result<std::optional<std::string>> get_text() override;
    Result<std::uint64_t> set_text(std::string_view text) override;
    bool holds(std::uint64_t mark) override;
    Result<std::optional<Image>> get_image() override {
        if (fail_reads) return fail("the clipboard could not be read");
        return image;
    }

    // Another program puts text (or, with nothing, an image) on the clipboard.
    void outside_copy(std::optional<std::string> text);
    std::optional<std::string> text() const;
    std::vector<std::string> writes() const;  // every text the engine put there, in order

    std::optional<Image> image;  // what get_image returns
    bool fail_reads = false;
    bool fail_writes = false;

private:
    mutable std::mutex mu_;
    std::optional<std::string> text_;
    std::vector<std::string> writes_;
    std::uint64_t generation_ = 0;
    bool ours_ = false;
};

}  // namespace zorvik::platform::fake
