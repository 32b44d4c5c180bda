#include "zorvik/common/json_members.h"

#include <gtest/gtest.h>

#include <array>

using namespace zorvik::json;

namespace {

Value val(std::string_view text) {
    auto v = parse(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : Value{};
}

struct Sample {
    std::string name;
    std::optional<std::string> title;
    std::uint32_t count = 7;
    std::optional<std::vector<std::string>> tags;
};

constexpr Field<Sample> sample_fields[] = {
    field<&Sample::name, content_to_string>("name", Presence::Required),
    field<&Sample::title, read_optional_string>("title"),
    field<&Sample::count, read_u32>("count"),
    field<&Sample::tags, read_optional_string_list>("tags"),
};

ParseResult<Sample> sample(std::string_view text) {
    return read_record<Sample>(val(text), sample_fields, "struct Sample with 4 elements");
}

}  // namespace

TEST(JsonMembers, FixedMessageTexts) {
    constexpr std::array<std::string_view, 3> three{"a", "b", "c"};
    const std::span<const std::string_view> all(three);
    struct Case {
        ParseError error;
        std::string message;
    };
    const Case cases[] = {
        {unknown_variant_error("x", {}), "unknown variant `x`, there are no variants"},
        {unknown_variant_error("x", all.first(1)), "unknown variant `x`, expected `a`"},
        {unknown_variant_error("x", all.first(2)), "unknown variant `x`, expected `a` or `b`"},
        {unknown_variant_error("x", all), "unknown variant `x`, expected one of `a`, `b`, `c`"},
        {invalid_length_error(2, elements_in_sequence(0)), "invalid length 2, expected 0 elements in sequence"},
        {invalid_length_error(3, elements_in_sequence(1)), "invalid length 3, expected 1 element in sequence"},
        {invalid_length_error(1, "struct Edit with 6 elements"),
         "invalid length 1, expected struct Edit with 6 elements"},
        {missing_field_error("type"), "missing field `type`"},
        {duplicate_field_error("path"), "duplicate field `path`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message, c.message);
        EXPECT_EQ(c.error.category, Category::Data);
        EXPECT_EQ(c.error.line, 0u);
        EXPECT_EQ(c.error.column, 0u);
    }
}

TEST(JsonMembers, ScalarReadersAcceptOnlyTheirType) {
    struct Case {
        std::string text;
        bool u32_ok, u64_ok, opt_u32_ok, string_ok, opt_string_ok, bool_ok;
    };
    const Case cases[] = {
        {"0", true, true, true, false, false, false},
        {"4294967295", true, true, true, false, false, false},
        {"4294967296", false, true, false, false, false, false},
        {"18446744073709551615", false, true, false, false, false, false},
        {"18446744073709551616", false, false, false, false, false, false},
        {"-1", false, false, false, false, false, false},
        {"5.0", false, false, false, false, false, false},
        {"5e0", false, false, false, false, false, false},
        {"\"5\"", false, false, false, true, true, false},
        {"\"\"", false, false, false, true, true, false},
        {"null", false, false, true, false, true, false},
        {"true", false, false, false, false, false, true},
        {"[]", false, false, false, false, false, false},
        {"{}", false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        const Value v = val(c.text);
        EXPECT_EQ(read_u32(v).has_value(), c.u32_ok) << c.text;
        EXPECT_EQ(read_u64(v).has_value(), c.u64_ok) << c.text;
        EXPECT_EQ(read_optional_u32(v).has_value(), c.opt_u32_ok) << c.text;
        EXPECT_EQ(content_to_string(v).has_value(), c.string_ok) << c.text;
        EXPECT_EQ(read_optional_string(v).has_value(), c.opt_string_ok) << c.text;
        EXPECT_EQ(read_bool(v).has_value(), c.bool_ok) << c.text;
    }
    EXPECT_EQ(*read_u32(val("4294967295")), 4294967295u);
    EXPECT_EQ(*read_optional_string(val("null")), std::nullopt);
}

TEST(JsonMembers, EnumeratedValues) {
    constexpr std::array<std::string_view, 2> names{"dictation", "palette"};
    struct Case {
        std::string text;
        std::optional<std::size_t> index;
        std::string message;  // for unknown names
    };
    const Case cases[] = {
        {R"("palette")", 1, ""},
        {R"({"palette":null})", 1, ""},
        {R"({"palette":{}})", 1, ""},
        {R"("Palette")", std::nullopt, "unknown variant `Palette`, expected `dictation` or `palette`"},
        {R"({"nope":null})", std::nullopt, "unknown variant `nope`, expected `dictation` or `palette`"},
        {R"({"palette":1})", std::nullopt, ""},
        {R"({"palette":{"a":1}})", std::nullopt, ""},
        {R"({"palette":null,"dictation":null})", std::nullopt, ""},
        {R"({})", std::nullopt, ""},
        {"null", std::nullopt, ""},
        {"1", std::nullopt, ""},
        {"true", std::nullopt, ""},
        {R"(["palette"])", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto r = read_enum(val(c.text), names);
        if (c.index) {
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(*r, *c.index);
        } else {
            ASSERT_FALSE(r) << c.text;
            if (!c.message.empty()) { EXPECT_EQ(r.error().message, c.message); }
        }
    }
}

TEST(JsonMembers, RecordObjectForm) {
    auto s = sample(R"({"x":[1,{}],"title":null,"name":"","tags":["a","a"]})");
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->name, "");
    EXPECT_EQ(s->title, std::nullopt);
    EXPECT_EQ(s->count, 7u);  // absent keeps the default
    EXPECT_EQ(s->tags, (std::vector<std::string>{"a", "a"}));

    struct Bad {
        std::string text;
        std::string message;
    };
    const Bad bad[] = {
        {R"({"title":"t"})", "missing field `name`"},
        {R"({"name":"a","title":null,"title":"b"})", "duplicate field `title`"},
        {R"({"name":null})", ""},
        {R"({"name":"a","tags":["a",1]})", ""},
        {R"({"name":"a","tags":{}})", ""},
        {R"({"name":"a","count":null})", ""},
        {R"("name")", ""},
    };
    for (const auto& b : bad) {
        auto r = sample(b.text);
        ASSERT_FALSE(r) << b.text;
        EXPECT_EQ(r.error().category, Category::Data);
        if (!b.message.empty()) { EXPECT_EQ(r.error().message, b.message) << b.text; }
    }
}

TEST(JsonMembers, RecordArrayForm) {
    auto s = sample(R"(["n", null, 3])");
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->name, "n");
    EXPECT_EQ(s->count, 3u);
    EXPECT_EQ(s->tags, std::nullopt);

    auto few = sample("[]");
    ASSERT_FALSE(few);
    EXPECT_EQ(few.error().message, "invalid length 0, expected struct Sample with 4 elements");
    auto many = sample(R"(["n",null,1,[],5])");
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().message, "invalid length 5, expected 4 elements in sequence");
}

TEST(JsonMembers, StringMapKeepsTheLaterValue) {
    auto m = read_string_map(val(R"({"b":"1","a":"2","b":"3"})"));
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, (std::map<std::string, std::string>{{"a", "2"}, {"b", "3"}}));
    EXPECT_FALSE(read_string_map(val(R"({"a":1})")));
    EXPECT_FALSE(read_string_map(val("null")));
    EXPECT_EQ(*read_optional_string_map(val("null")), std::nullopt);
}
