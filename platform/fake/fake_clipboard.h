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
    // Keeps only the text (marked too large) when the forms together pass `snapshot_limit`.
    Result<std::optional<ClipboardSnapshot>> snapshot() override;
    Result<std::uint64_t> restore(const ClipboardSnapshot& saved) override;

    // Another program puts text on the clipboard; with nothing, empties it.
    void outside_copy(std::optional<std::string> text);
    // Another program offers these forms (an image, a file list, rich text, …).
    void outside_copy(ClipboardSnapshot forms);
    std::optional<std::string> text() const;
    std::optional<ClipboardSnapshot> content() const;  // what it holds now, every form
    std::vector<std::string> writes() const;           // every text the engine put there, in order
    std::vector<ClipboardSnapshot> restored() const;   // every snapshot the engine put back

    std::optional<Image> image;  // what get_image returns
    bool fail_reads = false;
    bool fail_writes = false;
    std::size_t snapshot_limit = clipboard_snapshot_limit;

private:
    mutable std::mutex mu_;
    std::optional<ClipboardSnapshot> content_;
    std::vector<std::string> writes_;
    std::vector<ClipboardSnapshot> restored_;
    std::uint64_t generation_ = 0;
    bool ours_ = false;
};

}  // namespace zorvik::platform::fake
