#include "commands/edit.h"

#include <zorvik/common/json_reader.h>

#include <gtest/gtest.h>

using namespace zorvik;

namespace {

json::ParseResult<cmd::Edit> edit(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    if (!v) return std::unexpected(v.error());
    return cmd::parse_dictionary_edit(*v);
}

}  // namespace

TEST(DictionaryEdit, Accepted) {
    struct Case {
        std::string text;
        cmd::Edit expected;
    };
    const Case cases[] = {
        {R"({"op":"add_vocabulary","term":"Zorvik"})", cmd::AddVocabulary{"Zorvik"}},
        {R"({"term":"Zorvik","op":"add_vocabulary"})", cmd::AddVocabulary{"Zorvik"}},
        {R"({"op":"add_vocabulary","term":""})", cmd::AddVocabulary{""}},
        {R"({"op":"rename_vocabulary","to":"b","from":"a"})", cmd::RenameVocabulary{"a", "b"}},
        {R"({"op":"remove_vocabulary","term":"a","word":5})", cmd::RemoveVocabulary{"a"}},
        {R"({"op":3,"from":"sorbic","to":"Zorvik"})", cmd::SetReplacement{"sorbic", "Zorvik"}},
        {R"({"op":"set_replacement","from":"a","to":"b","term":[1]})", cmd::SetReplacement{"a", "b"}},
        {R"({"op":"remove_replacement","from":"a"})", cmd::RemoveReplacement{"a"}},
        {R"({"op":"add_filler","word":"um","term":"x"})", cmd::AddFiller{"um"}},
        {R"(["remove_filler","um"])", cmd::RemoveFiller{"um"}},
        {R"({"op":"set_pack_enabled","pack":"rust","enabled":false})", cmd::SetPackEnabled{"rust", false}},
        {R"([7,"rust",true])", cmd::SetPackEnabled{"rust", true}},
        {R"([0,"a"])", cmd::AddVocabulary{"a"}},
    };
    for (const auto& c : cases) {
        auto got = edit(c.text);
        ASSERT_TRUE(got) << c.text << ": " << got.error().message;
        EXPECT_EQ(*got, c.expected) << c.text;
    }
}

TEST(DictionaryEdit, Refused) {
    struct Case {
        std::string text;
        std::string message;  // empty when any
    };
    const Case cases[] = {
        {R"({"op":"set_replacement","from":"a"})", "missing field `to`"},
        {R"({"op":"set_replacement"})", "missing field `from`"},
        {R"({"op":"add_vocabulary","op":"add_vocabulary","term":"a"})", "duplicate field `op`"},
        {R"({"op":"Add_vocabulary","term":"a"})", ""},
        {R"({"op":"nope","term":"a"})",
         "unknown variant `nope`, expected one of `add_vocabulary`, `rename_vocabulary`, `remove_vocabulary`, "
         "`set_replacement`, `remove_replacement`, `add_filler`, `remove_filler`, `set_pack_enabled`"},
        {R"({"op":8,"term":"a"})", ""},
        {R"({"op":-1,"term":"a"})", ""},
        {R"({"op":1.0,"from":"a","to":"b"})", ""},
        {R"({"op":null,"term":"a"})", ""},
        {R"({"term":"a"})", "missing field `op`"},
        {R"({"op":"set_pack_enabled","pack":"p","enabled":"true"})", ""},
        {R"({"op":"add_vocabulary","term":null})", ""},
        {R"({"op":"add_vocabulary","term":"a","term":"a"})", "duplicate field `term`"},
        {R"(["remove_filler"])", ""},
        {R"(["remove_filler","a","b"])", "invalid length 2, expected 1 element in sequence"},
        {R"([])", "missing field `op`"},
        {R"("add_vocabulary")", ""},
        {"null", ""},
        {"5", ""},
    };
    for (const auto& c : cases) {
        auto got = edit(c.text);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error().category, json::Category::Data);
        if (!c.message.empty()) { EXPECT_EQ(got.error().message, c.message) << c.text; }
    }
}

TEST(DictionaryEdit, ListIsInOrderAndRefusedWhole) {
    auto list = json::parse(R"([{"op":"add_vocabulary","term":"a"},["set_replacement","b","c"],{"op":6,"word":"um"}])");
    ASSERT_TRUE(list);
    auto edits = cmd::content_edit_list(*list);
    ASSERT_TRUE(edits);
    EXPECT_EQ(*edits, (std::vector<cmd::Edit>{cmd::AddVocabulary{"a"}, cmd::SetReplacement{"b", "c"},
                                              cmd::RemoveFiller{"um"}}));

    auto bad = json::parse(R"([{"op":"add_vocabulary","term":"a"},{"op":"set_replacement","from":"b"}])");
    ASSERT_TRUE(bad);
    EXPECT_FALSE(cmd::content_edit_list(*bad));
    auto empty = json::parse("[]");
    EXPECT_EQ(cmd::content_edit_list(*empty)->size(), 0u);
}
