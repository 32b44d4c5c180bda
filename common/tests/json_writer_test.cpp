#include "zorvik/common/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

using namespace zorvik;

namespace {

std::string text(std::string_view s) {
    std::string out;
    JsonWriter(out).str(s);
    return out;
}

std::string f32(float v) {
    std::string out;
    JsonWriter(out).f32(v);
    return out;
}

std::string f64(double v) {
    std::string out;
    JsonWriter(out).f64(v);
    return out;
}

}  // namespace

TEST(JsonWriter, TextEscapes) {
    struct Case {
        std::string in;
        std::string want;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"a\"b\\c\td\x01"
         "é",
         "\"a\\\"b\\\\c\\td\\u0001é\""},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {"\x1b", R"("\u001b")"},
        {"\x1f\x7f", "\"\\u001f\x7f\""},  // DEL is not escaped
        {"a/b", R"("a/b")"},              // nor is the slash
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"line1\nline2", R"("line1\nline2")"},
        {"日本 😀", "\"日本 😀\""},
        {"", R"("")"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.in), c.want) << c.in;
}

TEST(JsonWriter, InvalidUtf8BecomesReplacementCharacter) {
    struct Case {
        std::string in;
        std::string want;
    };
    const Case cases[] = {
        {"a\xff"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
        {"\xc3", "\"\xEF\xBF\xBD\""},                                  // cut sequence at the end
        {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
        {"\"\xfe\n", "\"\\\"\xEF\xBF\xBD\\n\""},                       // escapes still apply
    };
    for (const auto& c : cases) {
        const std::string got = text(c.in);
        EXPECT_EQ(got, c.want);
        EXPECT_TRUE(nlohmann::json::accept(got)) << got;
    }
}

TEST(JsonWriter, Integers) {
    std::string out;
    JsonWriter w(out);
    w.begin_array()
        .u64(std::numeric_limits<std::uint64_t>::max())
        .i64(-5)
        .u64(std::uint8_t{255})
        .u64(0)
        .i64(std::numeric_limits<std::int64_t>::min())
        .i64(std::numeric_limits<std::int32_t>::min())
        .end_array();
    EXPECT_EQ(out, "[18446744073709551615,-5,255,0,-9223372036854775808,-2147483648]");
}

// Floats are written at their own width with the shortest digits that read back, and a
// whole number carries no fraction ("1", not "1.0").
TEST(JsonWriter, FloatsShortestAtOwnWidth) {
    struct F32 {
        float v;
        std::string want;
    };
    const F32 f32s[] = {
        {0.1f, "0.1"},
        {1.0f, "1"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {-2.5f, "-2.5"},
        {16777216.0f, "16777216"},
        {0.3f, "0.3"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {std::nanf(""), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
        {-std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& c : f32s) EXPECT_EQ(f32(c.v), c.want) << c.want;

    struct F64 {
        double v;
        std::string want;
    };
    const F64 f64s[] = {
        {0.1, "0.1"},
        {static_cast<double>(0.1f), "0.10000000149011612"},  // widening is the caller's choice, not ours
        {1.0, "1"},
        {100.0, "100"},
        {12.5, "12.5"},
        {1e300, "1e+300"},
        {5e-324, "5e-324"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : f64s) EXPECT_EQ(f64(c.v), c.want) << c.want;
}

// The point forms differ from the shortest form only on whole numbers.
TEST(JsonWriter, PointFormsKeepTheFractionOfWholeNumbers) {
    struct Case {
        double v;
        std::string f64, f32;
    };
    const Case cases[] = {
        {0.0, "0.0", "0.0"},
        {-0.0, "-0.0", "-0.0"},
        {12.0, "12.0", "12.0"},
        {2.5, "2.5", "2.5"},
        {1830.0, "1830.0", "1830.0"},
        {1e30, "1e+30", "1e+30"},
        {5e-324, "5e-324", "0.0"},
        {std::nan(""), "null", "null"},
        {std::numeric_limits<double>::infinity(), "null", "null"},
    };
    for (const auto& c : cases) {
        std::string out;
        JsonWriter(out).begin_array().f64_point(c.v).f32_point(static_cast<float>(c.v)).end_array();
        EXPECT_EQ(out, "[" + c.f64 + "," + c.f32 + "]") << c.f64;
    }
}

TEST(JsonWriter, FloatsReadBackExactly) {
    const float floats[] = {0.1f, 1.0f / 3.0f, 123456.789f, 1e-7f, 3.14159265f, 65504.0f};
    for (float v : floats) {
        const std::string s = f32(v);
        EXPECT_EQ(std::strtof(s.c_str(), nullptr), v) << s;
    }
    const double doubles[] = {0.1, 1.0 / 3.0, 123456.789, 1e-7, 2.0 / 7.0, 9007199254740993.0};
    for (double v : doubles) {
        const std::string s = f64(v);
        EXPECT_EQ(std::strtod(s.c_str(), nullptr), v) << s;
        EXPECT_EQ(nlohmann::json::parse(s).get<double>(), v) << s;
    }
}

TEST(JsonWriter, CompactAndIndentedForms) {
    auto record = [](JsonForm form) {
        std::string out;
        JsonWriter w(out, form);
        w.begin_object().member("a", std::uint64_t{1}).member("b", true).end_object();
        return out;
    };
    EXPECT_EQ(record(JsonForm::Compact), R"({"a":1,"b":true})");
    EXPECT_EQ(record(JsonForm::Compact).size(), 16u);
    EXPECT_EQ(record(JsonForm::Indented), "{\n  \"a\": 1,\n  \"b\": true\n}");

    for (JsonForm form : {JsonForm::Compact, JsonForm::Indented}) {
        std::string out;
        JsonWriter w(out, form);
        w.begin_array().begin_object().end_object().begin_array().end_array().end_array();
        EXPECT_EQ(out, form == JsonForm::Compact ? "[{},[]]" : "[\n  {},\n  []\n]");
    }
}

TEST(JsonWriter, NestedIndented) {
    std::string out;
    JsonWriter w(out, JsonForm::Indented);
    w.begin_object();
    w.member("v", std::uint32_t{2});
    w.key("streams").begin_object();
    w.key("mic").begin_object().member("rate", std::uint32_t{16000}).end_object();
    w.end_object();
    w.key("tags").str_list({"x", "y"});
    w.key("none").str_list({});
    w.end_object();
    EXPECT_EQ(out,
              "{\n"
              "  \"v\": 2,\n"
              "  \"streams\": {\n"
              "    \"mic\": {\n"
              "      \"rate\": 16000\n"
              "    }\n"
              "  },\n"
              "  \"tags\": [\n"
              "    \"x\",\n"
              "    \"y\"\n"
              "  ],\n"
              "  \"none\": []\n"
              "}");
    EXPECT_EQ(nlohmann::json::parse(out)["streams"]["mic"]["rate"], 16000);
}

TEST(JsonWriter, OptionalsAndListsAlwaysWriteTheKey) {
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    serialize_entry_opt_str(w, "email", std::nullopt);
    serialize_entry_opt_str(w, "name", std::string("x"));
    w.member("fetched_at", std::optional<std::uint64_t>{});
    serialize_entry_str_list(w, "apps", {"a", "b\"c"});
    serialize_entry_str_list(w, "none", {});
    serialize_entry_team_object(w, "organization", "o1", "Team");
    w.end_object();
    EXPECT_EQ(out, R"({"email":null,"name":"x","fetched_at":null,"apps":["a","b\"c"],"none":[],)"
                   R"("organization":{"id":"o1","name":"Team"}})");
}

TEST(JsonWriter, PrettyMapWritesKeysInByteOrder) {
    std::map<std::string, std::uint64_t> m{{"b", 2}, {"a", 1}, {"\xc3\xa9", 3}, {"Z", 0}};
    std::string out;
    JsonWriter w(out, JsonForm::Indented);
    w.begin_object();
    serialize_pretty_entry_map(w, "streams", m, [](JsonWriter& w, std::uint64_t v) { w.u64(v); });
    w.end_object();
    EXPECT_EQ(out, "{\n  \"streams\": {\n    \"Z\": 0,\n    \"a\": 1,\n    \"b\": 2,\n    \"\xc3\xa9\": 3\n  }\n}");
}

TEST(JsonWriter, DeepNestingStaysBalanced) {
    std::string out;
    JsonWriter w(out);
    for (int i = 0; i < 100; ++i) w.begin_array().u64(i);
    for (int i = 0; i < 100; ++i) w.end_array();
    EXPECT_EQ(w.depth(), 0u);
    auto j = nlohmann::json::parse(out);
    EXPECT_EQ(j[0], 0);
    EXPECT_EQ(j[1][1][0], 2);
}

TEST(JsonWriter, StrArray) {
    std::string out = "vocab: ";
    json_str_array(out, {"Kubernetes", "naïve"});
    EXPECT_EQ(out, R"(vocab: ["Kubernetes","naïve"])");
}
