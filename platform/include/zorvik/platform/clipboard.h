#pragma once
// The clipboard: its text, its image, and its whole content kept aside and put back. On X11
// the CLIPBOARD selection, served by an owner thread while this process holds it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorvik/common/result.h"
#include "zorvik/platform/ocr.h"  // Image

namespace zorvik::platform {

// One form the clipboard's content was offered in.
struct ClipboardFormat {
    std::string name;  // what a reader asks for: "UTF8_STRING", "image/png", "text/uri-list", …
    std::string type;  // the type its bytes were handed over as (often the name again)
    int unit = 8;      // bits per item of `bytes`: 8, 16 or 32 (items in the machine's byte order)
    std::string bytes;

    bool operator==(const ClipboardFormat&) const = default;
};

// Everything the clipboard offered at one moment: every data form with its bytes, text and
// non-text alike. Queries about the offer itself (TARGETS, TIMESTAMP, MULTIPLE, …) and forms
// that name the owner's own resources (a PIXMAP, a WINDOW) are not kept.
struct ClipboardSnapshot {
    std::vector<ClipboardFormat> formats;
    // The whole was larger than the clipboard's snapshot limit: only the text was kept (and
    // `formats` is empty when there was none).
    bool too_large = false;

    // The text among the forms as UTF-8 ("UTF8_STRING", then "text/plain;charset=utf-8", then
    // Latin-1 "STRING"); nothing when none holds text.
    std::optional<std::string> text() const;
    const ClipboardFormat* find(std::string_view name) const;

    bool operator==(const ClipboardSnapshot&) const = default;
};

// A snapshot of `text` alone, as set_text offers it.
ClipboardSnapshot text_snapshot(std::string_view text);

class Clipboard {
public:
    virtual ~Clipboard() = default;

    // The clipboard's text; nothing when it holds no text (empty, an image, a file list).
    // An error when the clipboard cannot be read at all.
    virtual Result<std::optional<std::string>> get_text() = 0;

    // Replaces the clipboard's content with `text`. The returned mark names this write:
    // `holds(mark)` stays true until anything else takes the clipboard.
    virtual Result<std::uint64_t> set_text(std::string_view text) = 0;

    virtual bool holds(std::uint64_t mark) = 0;

    // The clipboard's image (a copied picture or screenshot); nothing when it holds none.
    // An error when the clipboard cannot be read at all.
    virtual Result<std::optional<Image>> get_image() { return std::optional<Image>{}; }

    // Everything the clipboard holds now, to be put back later with `restore`; nothing when it
    // is empty (or offers nothing that can be kept). Each form is read within the read timeouts below and all of them within
    // `clipboard_snapshot_budget`; a form the owner refuses or is too slow to give is left out,
    // text forms are read first. An error only when the owner does not answer at all.
    virtual Result<std::optional<ClipboardSnapshot>> snapshot() = 0;

    // Replaces the clipboard's content with every form of `saved`, served byte for byte as it
    // was read (large forms in pieces). The mark is as for set_text.
    virtual Result<std::uint64_t> restore(const ClipboardSnapshot& saved) = 0;
};

// How long a read waits for the clipboard's owner to answer.
inline constexpr std::chrono::milliseconds clipboard_read_timeout{500};
// Images come in pieces; each piece must arrive within this.
inline constexpr std::chrono::milliseconds clipboard_image_timeout{2000};
// A snapshot larger than this keeps only the clipboard's text, unless the clipboard was opened
// with another limit.
inline constexpr std::size_t clipboard_snapshot_limit = std::size_t{64} << 20;
// All the reads of one snapshot together.
inline constexpr std::chrono::milliseconds clipboard_snapshot_budget{5000};

// The desktop's clipboard, or "unavailable" without a display. A snapshot larger than
// `snapshot_limit` keeps only the text (tests pass a small one).
Result<std::shared_ptr<Clipboard>> open_clipboard(std::size_t snapshot_limit = clipboard_snapshot_limit);

}  // namespace zorvik::platform
