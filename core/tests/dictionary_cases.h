#pragma once
// Dictionary edits on fixture files: the golden file each one gives, or its exact refusal.
// Shared by the in-process applier test and the test that drives the engine over its pipe.
#include <string>
#include <vector>

namespace zorvik::test_support {

struct DictionaryEditCase {
    std::string name;
    std::string fixture;  // file under fixtures/dictionary, or "" for no dictionary file
    std::string edits;    // the JSON `edits` array
    std::string golden;   // file under fixtures/dictionary/golden holding the result, or ""
    std::string refusal;  // the exact refusal when `golden` is ""
};

inline std::vector<DictionaryEditCase> dictionary_edit_cases() {
    return {
        {"add_vocabulary", "base.toml", R"([{"op":"add_vocabulary","term":"  Bun  "}])", "add_vocabulary.toml", ""},
        {"rename_vocabulary", "base.toml", R"([{"op":"rename_vocabulary","from":"Kafka","to":"Apache Kafka"}])",
         "rename_vocabulary.toml", ""},
        {"remove_vocabulary", "base.toml", R"([{"op":"remove_vocabulary","term":"Zig"}])", "remove_vocabulary.toml",
         ""},
        {"set_replacement_existing", "base.toml", R"([{"op":"set_replacement","from":"TEH","to":"THE"}])",
         "set_replacement_existing.toml", ""},
        {"set_replacement_new", "base.toml", R"([{"op":"set_replacement","from":"reakt","to":"React"}])",
         "set_replacement_new.toml", ""},
        {"remove_replacement", "base.toml", R"([{"op":"remove_replacement","from":"KUBE CONTROL"}])",
         "remove_replacement.toml", ""},
        {"add_filler", "base.toml", R"([{"op":"add_filler","word":"honestly"}])", "add_filler.toml", ""},
        {"remove_filler", "base.toml", R"([{"op":"remove_filler","word":"basically"}])", "remove_filler.toml", ""},
        {"set_pack_enabled", "base.toml", R"([{"op":"set_pack_enabled","pack":"medical","enabled":true}])",
         "set_pack_enabled.toml", ""},
        {"set_pack_disabled", "base.toml", R"([{"op":"set_pack_enabled","pack":"developer","enabled":false}])",
         "set_pack_disabled.toml", ""},
        {"term_with_replacement", "base.toml",
         R"([{"op":"add_vocabulary","term":"Bun"},{"op":"set_replacement","from":"bunn","to":"Bun"}])",
         "term_with_replacement.toml", ""},
        {"no_edits", "base.toml", "[]", "base.toml", ""},
        {"no_file", "", R"([{"op":"add_vocabulary","term":"Kafka"}])", "no_file.toml", ""},
        {"no_file_replacement", "", R"([{"op":"set_replacement","from":"teh","to":"the"}])", "no_file_replacement.toml",
         ""},

        {"already_there", "base.toml", R"([{"op":"add_vocabulary","term":"Kafka"}])", "",
         "Kafka is already in your vocabulary"},
        {"in_builtin_library", "base.toml", R"([{"op":"add_vocabulary","term":"Docker"}])", "",
         "Docker is already in the built-in Software development library"},
        {"empty_term", "base.toml", R"([{"op":"add_vocabulary","term":"   "}])", "", "the term is empty"},
        {"control_term", "base.toml", R"([{"op":"add_vocabulary","term":"a\u0007b"}])", "",
         "a term cannot contain control characters"},
        {"long_term", "base.toml", R"([{"op":"add_vocabulary","term":"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}])",
         "", "a term must be 40 characters or fewer \u2014 that is a sentence"},
        {"rename_untrimmed", "base.toml", R"([{"op":"rename_vocabulary","from":"Kafka ","to":"Kafka"}])", "",
         "Kafka  is not in your vocabulary"},
        {"remove_missing", "base.toml", R"([{"op":"remove_vocabulary","term":"Rust"}])", "",
         "Rust is not in your vocabulary"},
        {"empty_correction", "base.toml", R"([{"op":"set_replacement","from":"teh","to":""}])", "",
         "the correction is empty"},
        {"no_replacement", "base.toml", R"([{"op":"remove_replacement","from":"nope"}])", "",
         "there is no replacement for nope"},
        {"filler_there", "base.toml", R"([{"op":"add_filler","word":"like"}])", "",
         "like is already in your filler list"},
        {"filler_missing", "base.toml", R"([{"op":"remove_filler","word":"um"}])", "", "um is not in your filler list"},
        {"unknown_library", "base.toml", R"([{"op":"set_pack_enabled","pack":"rust","enabled":true}])", "",
         "there is no vocabulary library called rust"},
        {"second_edit_refuses", "base.toml",
         R"([{"op":"add_vocabulary","term":"Bun"},{"op":"add_vocabulary","term":"Kafka"}])", "",
         "Kafka is already in your vocabulary"},
        {"inline_replacements", "inline.toml", R"([{"op":"add_filler","word":"um"}])", "",
         "`replacements` is written as an inline list in this file rather than as `[[replacements]]` sections "
         "\u2014 use the raw editor for it"},
    };
}

}  // namespace zorvik::test_support
