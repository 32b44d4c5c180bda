#include "commands/commands.h"

#include <zorvik/common/json_members.h>

#include <utility>

namespace zorvik::cmd {

using json::ParseResult;
using json::Reader;

std::string_view command_tag(const Command& c) { return kCommandTags[c.index()]; }

namespace {

// The tag: a JSON text naming a kind. An array or object is refused before it is read.
ParseResult<std::size_t> read_tag(Reader& r) {
    r.skip_ws();
    if (r.peek() == '[' || r.peek() == '{')
        return r.data_error_at(r.offset(), r.peek() == '[' ? "invalid type: a sequence, expected a command tag"
                                                           : "invalid type: a map, expected a command tag");
    auto v = r.read_value();
    if (!v) return std::unexpected(std::move(v.error()));
    const std::string* tag = v->as_string();
    if (!tag) return r.data_error_at(r.offset(), json::invalid_type_error(*v, "a command tag").message);
    auto index = json::variant_index(*tag, kCommandTags);
    if (!index) return r.data_error_at(r.offset(), std::move(index.error().message));
    return *index;
}

ParseResult<TaggedContent> read_object_form(Reader& r) {
    if (auto e = r.enter_object(); !e) return std::unexpected(std::move(e.error()));
    TaggedContent content;
    bool have_tag = false;
    bool first = true;
    for (;;) {
        auto key = r.next_key(first);
        if (!key) return std::unexpected(std::move(key.error()));
        if (!*key) break;
        if (**key == "type") {
            if (have_tag) return r.data_error_at(r.offset(), json::duplicate_field_error("type").message);
            if (auto e = r.expect_colon(); !e) return std::unexpected(std::move(e.error()));
            auto kind = read_tag(r);
            if (!kind) return std::unexpected(std::move(kind.error()));
            content.kind = *kind;
            have_tag = true;
            continue;
        }
        if (auto e = r.expect_colon(); !e) return std::unexpected(std::move(e.error()));
        auto value = r.read_value();
        if (!value) return std::unexpected(std::move(value.error()));
        content.members.emplace_back(std::move(**key), std::move(*value));
    }
    if (!have_tag) return r.data_error_at(r.offset(), json::missing_field_error("type").message);
    return content;
}

ParseResult<TaggedContent> read_array_form(Reader& r) {
    if (auto e = r.enter_array(); !e) return std::unexpected(std::move(e.error()));
    TaggedContent content;
    content.array_form = true;
    bool first = true;
    auto more = r.next_element(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return r.data_error_at(r.offset(), json::missing_field_error("type").message);
    auto kind = read_tag(r);
    if (!kind) return std::unexpected(std::move(kind.error()));
    content.kind = *kind;
    for (;;) {
        more = r.next_element(first);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        auto value = r.read_value();
        if (!value) return std::unexpected(std::move(value.error()));
        content.elements.push_back(std::move(*value));
    }
    return content;
}

}  // namespace

ParseResult<TaggedContent> read_tagged_content(Reader& r) {
    r.skip_ws();
    switch (r.peek()) {
        case -1: return std::unexpected(r.error_at(json::Category::Eof, r.offset(), "empty command line"));
        case '{': return read_object_form(r);
        case '[': return read_array_form(r);
        case '"':
        case '-':
        case 't':
        case 'f':
        case 'n':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
            auto v = r.read_value();
            if (!v) return std::unexpected(std::move(v.error()));
            return r.data_error_at(r.offset(), json::invalid_type_error(*v, "a command object or array").message);
        }
        default: return std::unexpected(r.error_at_byte(r.offset(), "expected a command object or array"));
    }
}

ParseResult<Command> deserialize_command(std::string_view line) {
    Reader r(line);
    auto content = read_tagged_content(r);
    if (!content) return std::unexpected(std::move(content.error()));
    auto command = decode_members(*content);
    if (!command) return command;
    if (auto e = r.expect_end(); !e) return std::unexpected(std::move(e.error()));
    return command;
}

}  // namespace zorvik::cmd
