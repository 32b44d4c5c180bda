#include "zorvik/common/json_reader.h"

#include <gtest/gtest.h>

#include <string>

using namespace zorvik::json;

namespace {

std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

struct BadCase {
    std::string text;
    Category category;
    std::size_t line;
    std::size_t column;
};

}  // namespace

TEST(JsonReader, RefusesWithCategoryAndPosition) {
    const BadCase cases[] = {
        {"", Category::Eof, 1, 0},
        {"   ", Category::Eof, 1, 3},
        {R"({"type":"ping")", Category::Eof, 1, 14},
        {R"({"a":)", Category::Eof, 1, 5},
        {R"("abc)", Category::Eof, 1, 4},
        {"tru", Category::Eof, 1, 3},
        {"[1,2", Category::Eof, 1, 4},
        {"-", Category::Eof, 1, 1},
        {"1.", Category::Eof, 1, 2},
        {R"("\u12)", Category::Eof, 1, 5},
        {"\"\xC3", Category::Eof, 1, 2},
        {R"({"a":1} x)", Category::Syntax, 1, 9},
        {R"({"type":"ping"} {"type":"ping"})", Category::Syntax, 1, 17},
        {R"({"a":})", Category::Syntax, 1, 6},
        {R"({"a" 1})", Category::Syntax, 1, 6},
        {R"({a:1})", Category::Syntax, 1, 2},
        {"[1,]", Category::Syntax, 1, 4},
        {R"({"a":1,})", Category::Syntax, 1, 8},
        {"[1 2]", Category::Syntax, 1, 4},
        {"trux", Category::Syntax, 1, 4},
        {"nul1", Category::Syntax, 1, 4},
        {"x", Category::Syntax, 1, 1},
        {"01", Category::Syntax, 1, 2},
        {"-a", Category::Syntax, 1, 2},
        {"1.e5", Category::Syntax, 1, 3},
        {"1e+", Category::Eof, 1, 3},
        {"1e400", Category::Syntax, 1, 5},
        {"-1e400", Category::Syntax, 1, 6},
        {R"("a\x")", Category::Syntax, 1, 4},
        {R"("\u12g4")", Category::Syntax, 1, 6},
        {"\"a\tb\"", Category::Syntax, 1, 3},
        {R"("\udc00")", Category::Syntax, 1, 7},
        {R"("\ud800x")", Category::Syntax, 1, 8},
        {R"("\ud800\u0041")", Category::Syntax, 1, 13},
        {"\"\xFF\"", Category::Syntax, 1, 2},
        {"\"\xC3\x28\"", Category::Syntax, 1, 3},
        {"\"\xED\xA0\x80\"", Category::Syntax, 1, 3},  // encoded surrogate
        {"\"\xC0\xAF\"", Category::Syntax, 1, 2},      // overlong
        {"\xEF\xBB\xBF{}", Category::Syntax, 1, 1},
        {"{\n\"a\":\n}", Category::Syntax, 3, 1},
        {"[\n1,\n  x]", Category::Syntax, 3, 3},
        {"[\n1,\n", Category::Eof, 3, 0},
        {nested(128), Category::Syntax, 1, 128},
    };
    for (const auto& c : cases) {
        auto v = parse(c.text);
        ASSERT_FALSE(v.has_value()) << c.text;
        EXPECT_EQ(v.error().category, c.category) << c.text << ": " << v.error().message;
        EXPECT_EQ(v.error().line, c.line) << c.text;
        EXPECT_EQ(v.error().column, c.column) << c.text;
        EXPECT_FALSE(v.error().message.empty());
    }
}

TEST(JsonReader, DepthLimitCountsEveryOpening) {
    EXPECT_TRUE(parse(nested(127)).has_value());
    std::string mixed;
    for (int i = 0; i < 127; ++i) mixed += i % 2 ? "[" : "{\"k\":";
    mixed += "1";
    for (int i = 126; i >= 0; --i) mixed += i % 2 ? "]" : "}";
    EXPECT_TRUE(parse(mixed).has_value());
    EXPECT_FALSE(parse("[" + mixed + "]").has_value());
}

TEST(JsonReader, ClassifiesNumbers) {
    auto kind = [](std::string_view t) -> std::string {
        auto v = parse(t);
        if (!v) return "error";
        if (v->as_unsigned()) return "u:" + std::to_string(*v->as_unsigned());
        if (v->as_signed()) return "s:" + std::to_string(*v->as_signed());
        if (v->as_float()) return "f";
        return "other";
    };
    EXPECT_EQ(kind("0"), "u:0");
    EXPECT_EQ(kind("18446744073709551615"), "u:18446744073709551615");
    EXPECT_EQ(kind("18446744073709551616"), "f");
    EXPECT_EQ(kind("-1"), "s:-1");
    EXPECT_EQ(kind("-9223372036854775808"), "s:-9223372036854775808");
    EXPECT_EQ(kind("-9223372036854775809"), "f");
    EXPECT_EQ(kind("-0"), "f");
    EXPECT_EQ(kind("5.0"), "f");
    EXPECT_EQ(kind("5e0"), "f");
    EXPECT_EQ(kind("1E2"), "f");
    EXPECT_EQ(kind("1e-400"), "f");
    EXPECT_DOUBLE_EQ(*parse("2.5e1")->as_float(), 25.0);
    EXPECT_DOUBLE_EQ(*parse("1e-400")->as_float(), 0.0);
}

TEST(JsonReader, StringsResolveEscapesAndKeepUtf8) {
    auto v = parse(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00€")");
    ASSERT_TRUE(v) << v.error().message;
    EXPECT_EQ(*v->as_string(), "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC");
    // U+FEFF inside a string and DEL are ordinary characters.
    EXPECT_EQ(*parse("\"\xEF\xBB\xBF\x7F\"")->as_string(), "\xEF\xBB\xBF\x7F");
}

TEST(JsonReader, ObjectsKeepOrderAndDuplicates) {
    auto v = parse(R"( {"b":1, "a":[true,false,null], "b":"x", "typ\u0065":{}} )");
    ASSERT_TRUE(v) << v.error().message;
    const Object& o = *v->as_object();
    ASSERT_EQ(o.size(), 4u);
    EXPECT_EQ(o[0].first, "b");
    EXPECT_EQ(o[1].first, "a");
    EXPECT_EQ(o[2].first, "b");
    EXPECT_EQ(o[3].first, "type");
    EXPECT_EQ(*v->find_last("b")->as_string(), "x");
    EXPECT_EQ(v->find_last("zz"), nullptr);
    const Array& a = *o[1].second.as_array();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(*a[0].as_bool(), true);
    EXPECT_EQ(*a[1].as_bool(), false);
    EXPECT_TRUE(a[2].is_null());
    // Byte ranges point into the text.
    EXPECT_EQ(v->begin, 1u);
    EXPECT_EQ(o[1].second.begin, 13u);
    EXPECT_EQ(o[1].second.end, 30u);
}

TEST(JsonReader, StepwiseReadingStopsAtTheFirstFault) {
    // A step-by-step decoder sees the first member before a later syntax fault.
    Reader r(R"({"type":"nope","x":})");
    ASSERT_TRUE(r.enter_object());
    bool first = true;
    auto key = r.next_key(first);
    ASSERT_TRUE(key && *key);
    EXPECT_EQ(**key, "type");
    EXPECT_EQ(r.offset(), 7u);
    ASSERT_TRUE(r.expect_colon());
    auto v = r.read_value();
    ASSERT_TRUE(v);
    EXPECT_EQ(*v->as_string(), "nope");
    auto err = r.data_error_at(r.offset(), "unknown");
    EXPECT_EQ(err.error().category, Category::Data);
    EXPECT_EQ(err.error().line, 1u);
    EXPECT_EQ(err.error().column, 14u);
}

TEST(JsonReader, LongMalformedInputIsRefused) {
    std::string big = "[\"" + std::string(10 << 20, 'a');  // unterminated 10 MiB string
    auto v = parse(big);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().category, Category::Eof);
    EXPECT_EQ(v.error().column, big.size());
}
