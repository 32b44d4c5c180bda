#pragma once
// The command protocol: one JSON line on standard input is one Command.
//
// A command is an object whose member "type" names its kind (anywhere in the object), or an
// array whose first element is that name and whose further elements are the kind's members
// in order. Decoding refuses the whole line at the first fault, with a category and position.
#include "commands/kinds.h"

#include <zorvik/common/json_reader.h>

#include <array>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace zorvik::cmd {

namespace detail {
template <std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> command_tags(std::index_sequence<I...>) {
    return {std::variant_alternative_t<I, Command>::tag...};
}
template <typename K, std::size_t... I>
constexpr std::size_t kind_index(std::index_sequence<I...>) {
    std::size_t index = sizeof...(I);
    ((std::is_same_v<K, std::variant_alternative_t<I, Command>> ? (index = I) : 0), ...);
    return index;
}
}  // namespace detail

// The wire tags, in the order of the Command alternatives.
inline constexpr auto kCommandTags = detail::command_tags(std::make_index_sequence<std::variant_size_v<Command>>());

// The position of a kind among the Command alternatives (and in kCommandTags).
template <typename K>
inline constexpr std::size_t kind_index =
    detail::kind_index<K>(std::make_index_sequence<std::variant_size_v<Command>>());

// The wire tag of a command's kind.
std::string_view command_tag(const Command& c);

// A refused line: category, position (line 0 and column 0 for a fault in the members) and a
// message that is never shown for command lines.
using DecodeError = json::ParseError;

// Decodes one cleaned command line. Keeps no state between calls.
json::ParseResult<Command> deserialize_command(std::string_view line);

// The members of a command after its tag: the object's other members in order, or the array's
// further elements.
struct TaggedContent {
    std::size_t kind = 0;  // index into kCommandTags
    bool array_form = false;
    json::Object members;
    json::Array elements;
};

// Reads the command value from the text: finds the tag at once (so a bad tag wins over a later
// syntax fault) and buffers everything else. Leaves the reader just after the value.
json::ParseResult<TaggedContent> read_tagged_content(json::Reader& reader);

// Reads the kind's members out of the buffered content.
json::ParseResult<Command> decode_members(const TaggedContent& content);

}  // namespace zorvik::cmd
