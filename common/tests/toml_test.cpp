#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "zorvik/common/toml.h"
#include "zorvik/common/toml_read.h"

namespace zorvik::toml {
namespace {

const Value& at(const Value& t, std::string_view key) {
    const Value* v = t.find(key);
    EXPECT_NE(v, nullptr) << key;
    static const Value none;
    return v ? *v : none;
}

Document must_parse(std::string_view text) {
    auto doc = parse(text);
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().render());
    return doc ? std::move(*doc) : Document{};
}

TEST(TomlParse, StringForms) {
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {R"(s = "a\tb\n\"q\" \\ \u00e9 \U0001F600 \x41 \e")", "a\tb\n\"q\" \\ \xC3\xA9 \xF0\x9F\x98\x80 A \x1B"},
        {R"(s = 'C:\Users\me\model.bin')", R"(C:\Users\me\model.bin)"},
        {"s = \"\"\"\nline one\nline two\"\"\"", "line one\nline two"},
        {"s = \"\"\"\\\n   joined \\\n\n  here\"\"\"", "joined here"},
        {"s = \"\"\"two quotes at end\"\"\"\"\"", "two quotes at end\"\""},
        {"s = '''\nraw \\n 'quoted' '''", "raw \\n 'quoted' "},
        {"s = ''''one quote''''", "'one quote'"},
        {"s = \"tab\there\"", "tab\there"},
        {"s = \"\"", ""},
    };
    for (const auto& c : cases) {
        Document doc = must_parse(c.text);
        EXPECT_EQ(at(doc.root, "s").kind, Kind::String) << c.text;
        EXPECT_EQ(at(doc.root, "s").text, c.want) << c.text;
    }
}

TEST(TomlParse, ScalarKinds) {
    struct Case {
        const char* literal;
        Kind kind;
    } cases[] = {
        {"0", Kind::Integer},
        {"+17", Kind::Integer},
        {"-1_000", Kind::Integer},
        {"0xDEAD_beef", Kind::Integer},
        {"0o755", Kind::Integer},
        {"0b1101", Kind::Integer},
        {"3.14", Kind::Float},
        {"-0.0", Kind::Float},
        {"5e+22", Kind::Float},
        {"1E06", Kind::Float},
        {"6.626e-34", Kind::Float},
        {"inf", Kind::Float},
        {"-inf", Kind::Float},
        {"nan", Kind::Float},
        {"+nan", Kind::Float},
        {"true", Kind::Boolean},
        {"false", Kind::Boolean},
        {"1979-05-27T07:32:00Z", Kind::DateTime},
        {"1979-05-27 07:32:00.999-07:00", Kind::DateTime},
        {"1979-05-27t07:32:00", Kind::DateTime},
        {"1979-05-27", Kind::DateTime},
        {"07:32:00", Kind::DateTime},
        {"07:32", Kind::DateTime},
        {"2024-02-29", Kind::DateTime},
    };
    for (const auto& c : cases) {
        Document doc = must_parse(std::string("v = ") + c.literal + " # note");
        EXPECT_EQ(at(doc.root, "v").kind, c.kind) << c.literal;
        EXPECT_EQ(at(doc.root, "v").text, c.literal) << c.literal;
    }
}

TEST(TomlParse, RejectsMalformedDocuments) {
    const char* cases[] = {
        "a = 01",                                       // leading zero
        "a = 1__0",                                     // double underscore
        "a = _1",                                       // leading underscore
        "a = 0x",                                       // empty hex
        "a = +0x10",                                    // sign on hex
        "a = 1.",                                       // no fraction digits
        "a = .5",                                       // no integer part
        "a = 1e",                                       // no exponent digits
        "a = tru",                                      // not a boolean
        "a = 2023-02-29",                               // not a leap year
        "a = 1979-13-01",                               // month 13
        "a = 24:00:00",                                 // hour 24
        "a = \"unterminated",                           // string runs into end
        "a = \"line\nbreak\"",                          // newline in a basic string
        "a = \"bad \\q escape\"",                       // unknown escape
        "a = \"\\uD800\"",                              // surrogate
        "a = 'ctrl \x01'",                              // control character
        "a = \"\"\"x\"\"\"\"\"\"",                      // six quotes at the end
        "a = 1\na = 2",                                 // duplicate key
        "[t]\n[t]",                                     // table defined twice
        "a = {x = 1}\n[a]",                             // inline table reopened
        "a = {x = 1}\na.y = 2",                         // inline table extended by a dotted key
        "a.b = 1\n[a.b]",                               // dotted value reopened as a table
        "[fruit]\napple.color = 'red'\n[fruit.apple]",  // dotted table reopened by a header
        "a = [1]\n[[a]]",                               // static array appended
        "[[a]]\n[a]",                                   // array of tables as a table
        "a = 1 b = 2",                                  // two statements on one line
        "a",                                            // key without value
        "a =",                                          // missing value
        "= 1",                                          // missing key
        "[a",                                           // unclosed header
        "a = [1 2]",                                    // missing comma
        "a = {x = 1 y = 2}",                            // missing comma in inline table
        "a = 1\r",                                      // bare carriage return
        "# comment \x7F",                               // control character in a comment
        "a = \"\xFF\"",                                 // invalid UTF-8
        "\"\"\"k\"\"\" = 1",                            // multi-line key
    };
    for (const char* text : cases) {
        auto doc = parse(text);
        EXPECT_FALSE(doc.has_value()) << text;
        if (!doc) {
            EXPECT_TRUE(doc.error().span().has_value()) << text;
            EXPECT_TRUE(doc.error().input().has_value()) << text;
        }
    }
}

TEST(TomlParse, NestingIsBounded) {
    auto dotted = [](int n) {
        std::string k = "a";
        for (int i = 1; i < n; ++i) k += ".a";
        return k;
    };
    EXPECT_TRUE(parse(dotted(100) + " = 1").has_value());
    EXPECT_FALSE(parse(dotted(5000) + " = 1").has_value());
    EXPECT_FALSE(parse("[" + dotted(5000).append("]")).has_value());
    EXPECT_TRUE(parse("a = " + std::string(100, '[') + std::string(100, ']')).has_value());
    EXPECT_FALSE(parse("a = " + std::string(5000, '[') + std::string(5000, ']')).has_value());
    // Dotted keys inside nested inline tables add up.
    std::string nested = "x = ";
    for (int i = 0; i < 60; ++i) {
        nested.append("{ ");
        nested.append(dotted(60));
        nested.append(" = ");
    }
    nested.append("1");
    nested.append(60, '}');
    EXPECT_FALSE(parse(nested).has_value());
}

TEST(TomlParse, TablesHeadersAndDottedKeys) {
    Document doc = must_parse(
        "title = 'x'\n"
        "site.\"google.com\" = true\n"
        "[a.b.c]\n"
        "d = 1\n"
        "[a]\n"  // an implicitly made table may be defined once
        "e = 2\n"
        "[fruit]\napple.color = 'red'\n[fruit.apple.texture]\nsmooth = true\n"
        "[[buttons]]\nid = 'one'\n[[buttons.steps]]\nkind = 'ocr'\n[[buttons]]\nid = 'two'\n"
        "inline = { x = 1, y.z = 2 }\n");
    EXPECT_TRUE(at(at(doc.root, "site"), "google.com").text == "true");
    EXPECT_EQ(at(at(at(at(doc.root, "a"), "b"), "c"), "d").text, "1");
    EXPECT_EQ(at(at(doc.root, "a"), "e").text, "2");
    EXPECT_EQ(at(at(at(at(doc.root, "fruit"), "apple"), "texture"), "smooth").text, "true");
    const Value& buttons = at(doc.root, "buttons");
    ASSERT_EQ(buttons.kind, Kind::Array);
    ASSERT_EQ(buttons.items.size(), 2u);
    EXPECT_EQ(at(buttons.items[0], "steps").items.size(), 1u);
    EXPECT_EQ(at(at(at(buttons.items[1], "inline"), "y"), "z").text, "2");
    // Entries are kept in ascending byte order of their keys, not file order.
    std::vector<std::string> keys;
    for (const auto& e : doc.root.entries) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "buttons", "fruit", "site", "title"}));
}

TEST(TomlParse, MultiLineArraysAndInlineTablesWithComments) {
    Document doc = must_parse(
        "a = [\n  1, # one\n  [2, 'x'],\n  { k = 'v' },\n]\n"
        "t = {\n  x = 1, # first\n  y = [\n    2,\n  ],\n}\n");
    EXPECT_EQ(at(doc.root, "a").items.size(), 3u);
    EXPECT_EQ(at(doc.root, "a").items[1].items[1].text, "x");
    EXPECT_EQ(at(at(doc.root, "t"), "y").items.size(), 1u);
}

TEST(TomlParse, KeepsLayoutAndSpans) {
    const std::string text =
        "# header\n"
        "\n"
        "vocabulary = [ \"a\",\n  \"b\" ] # trailing\n"
        "  [[replacements]]\r\n"
        "from = 'x'\n"
        "to = \"y\"";
    Document doc = must_parse(text);
    ASSERT_EQ(doc.items.size(), 6u);
    EXPECT_EQ(doc.items[0].kind, ItemKind::Comment);
    EXPECT_EQ(doc.items[1].kind, ItemKind::Blank);
    const Item& vocab = doc.items[2];
    EXPECT_EQ(vocab.kind, ItemKind::KeyValue);
    EXPECT_EQ(text.substr(vocab.span.begin, vocab.span.size()), "vocabulary = [ \"a\",\n  \"b\" ] # trailing\n");
    EXPECT_EQ(text.substr(vocab.value_span.begin, vocab.value_span.size()), "[ \"a\",\n  \"b\" ]");
    EXPECT_EQ(text.substr(vocab.comment.begin, vocab.comment.size()), "# trailing");
    EXPECT_EQ(doc.items[3].kind, ItemKind::ArrayTable);
    EXPECT_EQ(text.substr(doc.items[3].span.begin, doc.items[3].span.size()), "  [[replacements]]\r\n");
    EXPECT_EQ(doc.items[4].section, 3u);
    EXPECT_EQ(doc.items[5].section, 3u);
    EXPECT_EQ(doc.items[2].section, Item::npos);
    // The statements cover the text exactly, so a splice at their spans keeps the rest.
    std::size_t pos = 0;
    for (const auto& item : doc.items) {
        EXPECT_EQ(item.span.begin, pos);
        pos = item.span.end;
    }
    EXPECT_EQ(pos, text.size());
    const Value& second = at(doc.root, "vocabulary").items[1];
    EXPECT_EQ(text.substr(second.span.begin, second.span.size()), "\"b\"");
}

TEST(TomlNumbers, IntegerClasses) {
    struct Case {
        const char* literal;
        IntClass cls;
        const char* decimal;
    } cases[] = {
        {"9223372036854775807", IntClass::I64, "9223372036854775807"},
        {"-9223372036854775808", IntClass::I64, "-9223372036854775808"},
        {"9223372036854775808", IntClass::U64, "9223372036854775808"},
        {"18446744073709551615", IntClass::U64, "18446744073709551615"},
        {"18446744073709551616", IntClass::I128, "18446744073709551616"},
        {"-9223372036854775809", IntClass::I128, "-9223372036854775809"},
        {"170141183460469231731687303715884105728", IntClass::U128, "170141183460469231731687303715884105728"},
        {"0xff", IntClass::I64, "255"},
        {"-0", IntClass::I64, "0"},
    };
    for (const auto& c : cases) {
        auto n = to_integer(c.literal);
        ASSERT_TRUE(n.has_value()) << c.literal;
        EXPECT_EQ(n->cls, c.cls) << c.literal;
        EXPECT_EQ(n->decimal(), c.decimal) << c.literal;
    }
    for (const char* over : {"340282366920938463463374607431768211456", "-170141183460469231731687303715884105729",
                             "1234567890123456789012345678901234567890"}) {
        auto n = to_integer(over);
        ASSERT_FALSE(n.has_value()) << over;
        EXPECT_EQ(n.error().message(), "integer number overflowed");
    }
}

TEST(TomlNumbers, FloatsAndTheirFoundTexts) {
    EXPECT_EQ(to_float("1e400").error().message(), "floating-point number overflowed");
    EXPECT_EQ(to_float("-1e400").error().message(), "floating-point number overflowed");
    EXPECT_EQ(*to_float("1e-400"), 0.0);  // underflow is not a fault
    EXPECT_TRUE(std::isinf(*to_float("-inf")));
    EXPECT_TRUE(std::isnan(*to_float("nan")));
    EXPECT_EQ(*to_float("1_000.5"), 1000.5);
    EXPECT_EQ(float_found_text(6000.0), "6000.0");
    EXPECT_EQ(float_found_text(0.5), "0.5");
    EXPECT_EQ(float_found_text(1e21), "1000000000000000000000.0");
    EXPECT_EQ(float_found_text(0.1), "0.1");
}

TEST(TomlError, RendersTheWorkedExample) {
    const std::string text = "hotkey = \"Ctrl+Win\"\n# cues\nsounds = \"yes\"\n";
    Document doc = must_parse(text);
    const Entry& e = *std::find_if(doc.root.entries.begin(), doc.root.entries.end(),
                                   [](const Entry& x) { return x.key == "sounds"; });
    auto r = read_keyed(e, read_bool);
    ASSERT_FALSE(r.has_value());
    r.error().set_input(text);
    EXPECT_EQ(r.error().render(),
              "TOML parse error at line 3, column 10\n"
              "  |\n"
              "3 | sounds = \"yes\"\n"
              "  |          ^^^^^\n"
              "invalid type: string \"yes\", expected a boolean\n");
}

TEST(TomlError, RenderingEdges) {
    struct Case {
        std::string text;
        Span span;
        std::string want;
    } cases[] = {
        // Line 15: the gutter grows to three spaces.
        {std::string(14, '\n') + "abc = 1", Span{14, 17},
         "TOML parse error at line 15, column 1\n   |\n15 | abc = 1\n   | ^^^\nmsg\n"},
        // Column counts characters; the carets count bytes, cut at the line's byte length.
        {"k = \"\xC3\xA9\xC3\xA9\" x", Span{10, 12},
         "TOML parse error at line 1, column 9\n  |\n1 | k = \"\xC3\xA9\xC3\xA9\" x\n  |         ^^\nmsg\n"},
        {"ab", Span{1, 40}, "TOML parse error at line 1, column 2\n  |\n1 | ab\n  |  ^\nmsg\n"},
        // A zero-length range at the end of the text still gets one caret.
        {"a = 1\n", Span{6, 6}, "TOML parse error at line 2, column 1\n  |\n2 | \n  | ^\nmsg\n"},
    };
    for (const auto& c : cases) {
        TomlError err("msg", c.span);
        err.set_input(c.text);
        EXPECT_EQ(err.render(), c.want);
    }
    TomlError bare("missing field `vocabulary`");
    EXPECT_EQ(bare.render(), "missing field `vocabulary`\n");
    bare.prepend_key("b");
    bare.prepend_key("a");
    EXPECT_EQ(bare.render(), "missing field `vocabulary`\nin `a.b`\n");
}

TEST(TomlError, SyntaxFaultPointsAtTheFault) {
    auto doc = parse("a = 1\nb = 2\na = 3\n");
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error().render(), "TOML parse error at line 3, column 1\n  |\n3 | a = 3\n  | ^\nduplicate key `a`\n");
}

}  // namespace
}  // namespace zorvik::toml
