// Free-mode input from outside: capture paths from the front end and selected text. The
// path check never hands back a file outside the assets folder; rendering and refs.json
// never crash and always give valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "freemode/refs.h"
#include "freemode/session.h"
#include "zorvik/common/text.h"

using namespace zorvik::freemode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);

    static const std::filesystem::path assets = [] {
        auto p = std::filesystem::temp_directory_path() / "zorvik-freemode-fuzz" / "assets";
        std::filesystem::create_directories(p);
        return p;
    }();
    if (auto checked = check_capture_path(assets, raw)) {
        const std::string inside = std::filesystem::canonical(assets).string() + "/";
        if (!checked->string().starts_with(inside)) __builtin_trap();
    }

    FreeRef r;
    r.kind = static_cast<FreeRefKind>(size % 3);
    r.n = size;
    r.at_secs = static_cast<double>(size) / 7.0;
    r.text = raw;
    r.name = raw;
    r.source = raw;
    r.rect = Rect{-1, 0, static_cast<std::int32_t>(size), 1};
    const std::vector<FreePiece> pieces = {FreePiece{raw, 0.0, 1.0}, FreePiece{raw, 1.5, 2.0}};
    const std::string narrative = weave_narrative(pieces, {r});
    const std::string json = serialize_refs_json({r});
    if (!zorvik::is_valid_utf8(json)) __builtin_trap();
    const std::string excerpt = text_excerpt(narrative, 600);
    if (zorvik::char_count(excerpt) > 601) __builtin_trap();
    (void)ref_preview(r);
    return 0;
}
