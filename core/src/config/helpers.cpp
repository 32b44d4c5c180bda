#include "config/helpers.h"

#include <array>

#include "zorvik/common/chars.h"
#include "zorvik/common/text.h"

namespace zorvik::config {
namespace {

constexpr std::size_t kContextChars = 400;

}  // namespace

std::string squash_context(std::string_view text) {
    std::string joined;
    bool pending_space = false;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c = next_scalar(text, i);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) c = ' ';
        if (chars::is_white_space(c)) {
            pending_space = !joined.empty();
            continue;
        }
        if (pending_space) joined += ' ';
        pending_space = false;
        append_utf8(joined, c);
    }
    const std::size_t n = char_count(joined);
    if (n <= kContextChars) return joined;
    return skip_chars(joined, n - kContextChars);
}

std::string describe_element(const ElementRecord& e) {
    return events::describe_element(e.name.value_or(""), e.control_type.value_or(""), e.value.value_or(""));
}

bool is_text_target_control(const ElementRecord& e) {
    static constexpr std::array<std::string_view, 10> kNever = {
        "", "List", "Button", "Window", "ToolBar", "CheckBox", "MenuItem", "ListItem", "Hyperlink", "RadioButton"};
    const std::string_view type = e.control_type ? std::string_view(*e.control_type) : std::string_view{};
    for (auto t : kNever)
        if (type == t) return false;
    return true;
}

bool replacement_from_matches(std::string_view from, const toml::Value& table) {
    if (table.kind != toml::Kind::Table) return false;
    const toml::Value* v = table.find("from");
    return v != nullptr && v->kind == toml::Kind::String && ascii_iequal(v->text, from);
}

void serialize_replacement(JsonWriter& w, std::string_view from, std::string_view to) {
    events::write_json(w, events::ReplacementView{std::string(from), std::string(to)});
}

void serialize_button_info(JsonWriter& w, const ControlInfo& c) { events::write_json(w, c); }

void serialize_button_info2(JsonWriter& w, const ModeKeyInfo& m) { events::write_json(w, m); }

}  // namespace zorvik::config
