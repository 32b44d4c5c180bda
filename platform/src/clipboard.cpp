#include <algorithm>
#include <iterator>
#include <cstdint>
#include <cstring>
#include <set>

#include "clipboard_forms.h"
#include "zorvik/common/text.h"
#include "zorvik/platform/clipboard.h"

namespace zorvik::platform {

namespace {

// Queries about the offer, requests with side effects, handles to the owner's own resources
// (meaningless once it is gone), and a toolkit's in-process pointer.
constexpr std::string_view kNotContent[] = {"TARGETS",
                                            "TIMESTAMP",
                                            "MULTIPLE",
                                            "DELETE",
                                            "SAVE_TARGETS",
                                            "INSERT_SELECTION",
                                            "INSERT_PROPERTY",
                                            "LENGTH",
                                            "LIST_LENGTH",
                                            "PIXMAP",
                                            "DRAWABLE",
                                            "BITMAP",
                                            "COLORMAP",
                                            "WINDOW",
                                            "CLIENT_WINDOW",
                                            "PROCESS",
                                            "TASK",
                                            "HOST_NAME",
                                            "USER",
                                            "NAME",
                                            "CLASS",
                                            "OWNER_OS",
                                            "INCR",
                                            "ATOM",
                                            "ATOM_PAIR",
                                            "GTK_TEXT_BUFFER_CONTENTS"};

// The text forms in the order a reader prefers them.
constexpr std::string_view kTextForms[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT", "text/plain"};

}  // namespace

bool is_clipboard_text_form(std::string_view name) {
    return std::find(std::begin(kTextForms), std::end(kTextForms), name) != std::end(kTextForms);
}

std::vector<std::string> clipboard_forms_to_read(const std::vector<std::string>& offered) {
    std::vector<std::string> text, rest;
    std::set<std::string_view> seen;
    // A picture is offered in every format its program can encode, each encoded on request
    // (a screenshot as PNG, JPEG, TIFF, BMP, icon, ...): reading them all would hold up the
    // paste for seconds. One keeps the picture: PNG when offered, else the first.
    const bool png = std::find(offered.begin(), offered.end(), "image/png") != offered.end();
    bool picture = false;
    for (const auto& name : offered) {
        if (name.empty() || std::find(std::begin(kNotContent), std::end(kNotContent), name) != std::end(kNotContent))
            continue;
        if (!seen.insert(name).second) continue;
        if (name.starts_with("image/")) {
            if (picture || (png && name != "image/png")) continue;
            picture = true;
        }
        (is_clipboard_text_form(name) ? text : rest).push_back(name);
    }
    std::stable_sort(text.begin(), text.end(), [](const std::string& a, const std::string& b) {
        auto rank = [](const std::string& n) { return std::find(std::begin(kTextForms), std::end(kTextForms), n); };
        return rank(a) < rank(b);
    });
    text.insert(text.end(), rest.begin(), rest.end());
    return text;
}

std::string items_from_xlib(std::string_view bytes, int unit) {
    if (unit != 32) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() / sizeof(long) * 4);
    for (std::size_t i = 0; i + sizeof(long) <= bytes.size(); i += sizeof(long)) {
        long v = 0;
        std::memcpy(&v, bytes.data() + i, sizeof v);
        const auto item = static_cast<std::uint32_t>(v);
        out.append(reinterpret_cast<const char*>(&item), 4);
    }
    return out;
}

std::string items_to_xlib(std::string_view bytes, int unit) {
    if (unit != 32) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() / 4 * sizeof(long));
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::uint32_t item = 0;
        std::memcpy(&item, bytes.data() + i, 4);
        const long v = static_cast<long>(item);
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    return out;
}

const ClipboardFormat* ClipboardSnapshot::find(std::string_view name) const {
    for (const auto& f : formats)
        if (f.name == name) return &f;
    return nullptr;
}

std::optional<std::string> ClipboardSnapshot::text() const {
    for (std::string_view name : {"UTF8_STRING", "text/plain;charset=utf-8"})
        if (const auto* f = find(name); f && f->unit == 8) return to_valid_utf8(f->bytes);
    if (const auto* f = find("STRING"); f && f->unit == 8) {
        std::string out;
        out.reserve(f->bytes.size());
        for (unsigned char c : f->bytes) append_utf8(out, c);
        return out;
    }
    return std::nullopt;
}

ClipboardSnapshot text_snapshot(std::string_view text) {
    ClipboardSnapshot s;
    s.formats.push_back({"UTF8_STRING", "UTF8_STRING", 8, std::string(text)});
    return s;
}

}  // namespace zorvik::platform
