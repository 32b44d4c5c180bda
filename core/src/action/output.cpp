#include "action/output.h"

#include <fmt/format.h>

#include "zorvik/common/text.h"

namespace zorvik::action {

std::string shorten_for_display(std::string_view bytes, std::size_t n) {
    std::string text = take_chars(to_valid_utf8(bytes), n);
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return std::string(trim(text));
}

RunEnd route_output(OutputRoute route, std::string_view text, std::string_view fallback, const OutputTarget& target) {
    switch (route) {
        case OutputRoute::Insert: {
            if (text.empty()) return {true, fmt::format("{} — no output to insert", fallback)};
            const std::string pasted = take_chars(text, kInsertChars);
            Status done = target.paste ? target.paste(pasted) : fail(target.missing);
            if (!done) return {false, fmt::format("output captured but the paste failed ({})", done.error().display())};
            return {true, fmt::format("inserted {} characters at the caret", char_count(pasted))};
        }
        case OutputRoute::Clipboard: {
            if (text.empty()) return {true, fmt::format("{} — no output to copy", fallback)};
            Status done = target.copy ? target.copy(text) : fail(target.missing);
            if (!done)
                return {false,
                        fmt::format("output captured but the clipboard refused it ({})", done.error().display())};
            return {true, fmt::format("copied {} characters to the clipboard", char_count(text))};
        }
        case OutputRoute::Notify:
            if (text.empty()) return {true, std::string(fallback)};
            return {true, shorten_for_display(text, kNotifyChars)};
        case OutputRoute::Ignore: return {true, std::string(fallback)};
    }
    return {true, std::string(fallback)};
}

}  // namespace zorvik::action
