// What a recording's files and a chat server's replies may hold: the notes sidecar, numbered
// chapter titles, a title and summary reply and a transcript file to rewrite, on arbitrary
// bytes. None crashes; a record that reads writes back to text that reads the same; the
// rewrite of a transcript settles after one run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "recording/notes.h"
#include "recording/sidecar.h"
#include "recording/titles.h"
#include "zorvik/common/text.h"

using namespace zorvik::recording;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);

    if (auto notes = parse_notes(raw)) {
        const std::string text = notes_json_text(*notes);
        auto again = parse_notes(text);
        if (!again || notes_json_text(*again) != text) __builtin_trap();
    }

    const std::string text = zorvik::to_valid_utf8(raw);
    for (std::size_t n : {1u, 3u})
        if (auto titles = parse_numbered_titles(text, n)) {
            if (titles->size() != n) __builtin_trap();
            for (const auto& t : *titles)
                if (t.empty() || zorvik::char_count(t) > 60) __builtin_trap();
        }
    if (auto pair = parse_title_and_summary(text))
        if (pair->first.empty() || pair->second.empty()) __builtin_trap();
    (void)title_from_transcript(text);

    const std::string title = clean_title(text.substr(0, 80));
    const std::string summary = clean_summary(text.substr(0, 200));
    const std::string once = apply_title_and_summary(text, title, summary);
    const std::string twice = apply_title_and_summary(once, title, summary);
    // A summary that reads like a header comment or a body line is a layout of its own.
    const bool plain = !summary.starts_with("<!--") && !summary.starts_with("_No speech");
    if (plain && apply_title_and_summary(twice, title, summary) != twice) __builtin_trap();
    return 0;
}
