// Note files and note paths from outside: front matter splitting, time texts and the path
// check on arbitrary bytes never crash and never hand back a path outside the notes folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "history/notes.h"
#include "zorvik/common/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string text = zorvik::to_valid_utf8(raw);

    const zorvik::history::FrontMatter fm = zorvik::history::parse_front_matter(text);
    if (fm.body_start > text.size()) __builtin_trap();
    if (!fm.present && (fm.body_start != 0 || !fm.pairs.empty())) __builtin_trap();
    for (const auto& [key, value] : fm.pairs) (void)zorvik::history::note_time_text(value);
    (void)zorvik::history::note_time_text(text);

    static const std::filesystem::path dir = std::filesystem::temp_directory_path();
    if (auto checked = zorvik::history::check_note_path(dir, text)) {
        const std::string inside = std::filesystem::canonical(dir).string() + "/";
        if (!checked->string().starts_with(inside)) __builtin_trap();
    }
    return 0;
}
