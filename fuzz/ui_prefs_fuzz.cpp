// The shell's preferences file as it is read at start and before every save, on arbitrary
// bytes: whatever reads as preferences is written back in a form that reads as the same.
// Also the page call's text with lone surrogates masked, which must stay one JSON value or
// fail as the original did.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "payload/records.h"
#include "shell/json_text.h"
#include "zorvik/common/json_reader.h"

using namespace zorvik;
using namespace zorvik::shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto prefs = read_ui_prefs_text(text)) {
        auto again = read_ui_prefs_text(ui_prefs_file_text(*prefs));
        if (!again || !(*again == *prefs)) __builtin_trap();
    }
    // Masking only ever makes a failing call readable; a readable one reads the same.
    const std::string masked = mask_lone_surrogates(text);
    if (json::parse(text) && masked != text) __builtin_trap();
    return 0;
}
