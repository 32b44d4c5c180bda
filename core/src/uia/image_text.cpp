#include "uia/image_text.h"

#include <mutex>

#include <fmt/format.h>

#include "zorvik/common/text.h"

namespace zorvik::uia {
namespace fs = std::filesystem;

bool is_image_file(const fs::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = name.substr(dot + 1);
    if (ext.empty() || !is_valid_utf8(ext)) return false;
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == "png" || ext == "jpg" || ext == "jpeg";
}

std::optional<fs::path> newest_image_in(const fs::path& folder) {
    std::optional<fs::path> best;
    fs::file_time_type best_time{};
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!is_image_file(it->path())) continue;
        std::error_code e2;
        const auto t = it->last_write_time(e2);
        if (e2) continue;
        if (!best || t >= best_time) {
            best = it->path();
            best_time = t;
        }
    }
    return best;
}

Result<ClipboardImage> read_clipboard_image(platform::Clipboard* clipboard, const fs::path& folder) {
    if (clipboard != nullptr) {
        // An unreadable clipboard is the same as an empty one: the folder is the fallback.
        auto img = clipboard->get_image();
        if (img && *img && (*img)->width > 0 && (*img)->height > 0) return ClipboardBitmap{std::move(**img)};
    }
    if (auto file = newest_image_in(folder)) return ClipboardImageFile{*file};
    return failf("no image to read — copy one to the clipboard, or take a screenshot first (none found in {})",
                 folder.string());
}

Result<std::string> image_text(platform::TextRecognizer& ocr, const ClipboardImage& image) {
    Result<std::string> text = std::visit(
        [&](const auto& i) -> Result<std::string> {
            if constexpr (std::is_same_v<std::decay_t<decltype(i)>, ClipboardBitmap>) {
                const std::size_t want = static_cast<std::size_t>(i.image.width) * i.image.height * 4;
                if (i.image.rgba.size() != want)
                    return failf("clipboard image is {} bytes for {}x{}, expected {}", i.image.rgba.size(),
                                 i.image.width, i.image.height, want);
                return ocr.recognize(i.image);
            } else {
                return ocr.recognize_file(i.path);
            }
        },
        image);
    if (!text) return text;
    std::string_view t = *text;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\n' || t.front() == '\t' || t.front() == '\r'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\n' || t.back() == '\t' || t.back() == '\r'))
        t.remove_suffix(1);
    if (t.empty()) return fail("no text was found in the image");
    return std::string(t);
}

Result<std::shared_ptr<platform::TextRecognizer>> shared_text_recognizer() {
    static std::mutex mu;
    // Never destroyed: at exit the recogniser would be torn down after the OCR library's own
    // caches are gone, and its words would be reported lost.
    static auto* shared = new std::shared_ptr<platform::TextRecognizer>();
    std::lock_guard lk(mu);
    if (!*shared) {
        auto opened = platform::open_text_recognizer();
        if (!opened) return std::unexpected(opened.error());
        *shared = *opened;
    }
    return *shared;
}

Result<std::string> ocr_text(platform::Clipboard* clipboard, const fs::path& captures_folder) {
    auto image = read_clipboard_image(clipboard, captures_folder);
    if (!image) return std::unexpected(image.error());
    auto ocr = shared_text_recognizer();
    if (!ocr) return std::unexpected(ocr.error());
    return image_text(**ocr, *image);
}

}  // namespace zorvik::uia
