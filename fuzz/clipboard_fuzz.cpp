// What another program offers on the clipboard: any list of form names and any bytes. The
// forms chosen to keep are unique content forms with the text first, the text read from them
// is valid UTF-8, and 32-bit items survive the trip through Xlib's layout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard_forms.h"
#include "zorvik/common/text.h"
#include "zorvik/platform/clipboard.h"

using namespace zorvik::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const auto split = in.find('\0');
    const std::string_view list = in.substr(0, split);
    const std::string_view bytes = split == std::string_view::npos ? std::string_view() : in.substr(split + 1);

    std::vector<std::string> offered;
    for (std::size_t at = 0; at <= list.size();) {
        const auto end = std::min(list.find('\n', at), list.size());
        offered.emplace_back(list.substr(at, end - at));
        at = end + 1;
    }
    const auto kept = clipboard_forms_to_read(offered);
    std::set<std::string> seen;
    bool past_text = false;
    for (const auto& name : kept) {
        if (name.empty() || name == "TARGETS" || name == "MULTIPLE" || !seen.insert(name).second) std::abort();
        if (!is_clipboard_text_form(name))
            past_text = true;
        else if (past_text)
            std::abort();
    }

    ClipboardSnapshot snap;
    for (const auto& name : kept) snap.formats.push_back({name, name, 8, std::string(bytes)});
    if (auto text = snap.text(); text && zorvik::to_valid_utf8(*text) != *text) std::abort();

    const std::string whole(bytes.substr(0, bytes.size() / 4 * 4));
    if (items_from_xlib(items_to_xlib(bytes, 32), 32) != whole) std::abort();
    if (items_to_xlib(bytes, 8) != bytes) std::abort();
    return 0;
}
