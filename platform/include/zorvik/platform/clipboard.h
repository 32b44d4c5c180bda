#pragma once
// Clipboard text. On X11 the CLIPBOARD selection, served by an owner thread while this
// process holds it.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zorvik/common/result.h"
#include "zorvik/platform/ocr.h"  // Image

namespace zorvik::platform {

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
};

// How long a read waits for the clipboard's owner to answer.
inline constexpr std::chrono::milliseconds clipboard_read_timeout{500};
// Images come in pieces; each piece must arrive within this.
inline constexpr std::chrono::milliseconds clipboard_image_timeout{2000};

// The desktop's clipboard, or "unavailable" without a display.
Result<std::shared_ptr<Clipboard>> open_clipboard();

}  // namespace zorvik::platform
