#pragma once
// One change to dictionary.toml, as the edit_dictionary command carries it, tagged by "op".
#include <zorvik/common/json_reader.h>

#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvik::cmd {

struct AddVocabulary {
    std::string term;
    friend bool operator==(const AddVocabulary&, const AddVocabulary&) = default;
};
struct RenameVocabulary {
    std::string from;
    std::string to;
    friend bool operator==(const RenameVocabulary&, const RenameVocabulary&) = default;
};
struct RemoveVocabulary {
    std::string term;
    friend bool operator==(const RemoveVocabulary&, const RemoveVocabulary&) = default;
};
struct SetReplacement {
    std::string from;
    std::string to;
    friend bool operator==(const SetReplacement&, const SetReplacement&) = default;
};
struct RemoveReplacement {
    std::string from;
    friend bool operator==(const RemoveReplacement&, const RemoveReplacement&) = default;
};
struct AddFiller {
    std::string word;
    friend bool operator==(const AddFiller&, const AddFiller&) = default;
};
struct RemoveFiller {
    std::string word;
    friend bool operator==(const RemoveFiller&, const RemoveFiller&) = default;
};
struct SetPackEnabled {
    std::string pack;
    bool enabled = false;
    friend bool operator==(const SetPackEnabled&, const SetPackEnabled&) = default;
};

// The alternatives stand in the order of their "op" tags; a numeric "op" is that index.
using Edit = std::variant<AddVocabulary, RenameVocabulary, RemoveVocabulary, SetReplacement, RemoveReplacement,
                          AddFiller, RemoveFiller, SetPackEnabled>;

inline constexpr std::array<std::string_view, 8> kEditOpNames{
    "add_vocabulary",     "rename_vocabulary", "remove_vocabulary", "set_replacement",
    "remove_replacement", "add_filler",        "remove_filler",     "set_pack_enabled"};

// One element of an `edits` array: an object with "op", or an array led by the op.
json::ParseResult<Edit> parse_dictionary_edit(const json::Value& v);
// The whole `edits` array, in order; the first refused element refuses the list.
json::ParseResult<std::vector<Edit>> content_edit_list(const json::Value& v);

}  // namespace zorvik::cmd
