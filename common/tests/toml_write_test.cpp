#include <gtest/gtest.h>

#include <string>

#include "zorvik/common/toml.h"
#include "zorvik/common/toml_write.h"

namespace zorvik::toml {
namespace {

// The text of `s = <written>` as the parser reads it back.
std::string read_back(const std::string& written) {
    auto doc = parse("s = " + written + "\n");
    EXPECT_TRUE(doc.has_value()) << written << "\n" << (doc ? "" : doc.error().render());
    if (!doc) return {};
    const Value* v = doc->root.find("s");
    EXPECT_TRUE(v && v->kind == Kind::String) << written;
    return v ? v->text : std::string();
}

struct Awkward {
    std::string text;
    std::string basic;  // basic_string
    std::string plain;  // plain_string
};

const Awkward kAwkward[] = {
    {"", R"("")", R"("")"},
    {"plain", R"("plain")", R"("plain")"},
    {R"(say "hi")", R"("say \"hi\"")", R"('say "hi"')"},
    {R"(C:\Users\me)", R"("C:\\Users\\me")", R"('C:\Users\me')"},
    {R"(it's C:\x)", R"("it's C:\\x")", R"("it's C:\\x")"},
    {R"('"\)", R"("'\"\\")", R"("'\"\\")"},
    {"tab\there", R"("tab\there")", "\"tab\there\""},
    {"line\nbreak\r\n", R"("line\nbreak\r\n")", R"("line\nbreak\r\n")"},
    {"\b\f", R"("\b\f")", R"("\b\f")"},
    {std::string("nul\0end", 7), R"("nul\u0000end")", R"("nul\u0000end")"},
    {"bell\x07 esc\x1B del\x7F", R"("bell\u0007 esc\u001B del\u007F")", R"("bell\u0007 esc\u001B del\u007F")"},
    {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80\"",
     "\"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80\""},
    {"# not a comment = [x]", R"("# not a comment = [x]")", R"("# not a comment = [x]")"},
    {"\"\"\" and '''", R"("\"\"\" and '''")", R"("\"\"\" and '''")"},
};

TEST(TomlWrite, AwkwardStringsAreWrittenExactlyAndReadBack) {
    for (const Awkward& c : kAwkward) {
        SCOPED_TRACE(c.basic);
        EXPECT_EQ(basic_string(c.text), c.basic);
        EXPECT_EQ(plain_string(c.text), c.plain);
        EXPECT_EQ(read_back(basic_string(c.text)), c.text);
        EXPECT_EQ(read_back(plain_string(c.text)), c.text);
    }
}

TEST(TomlWrite, KeysAreBareOnlyWhenTheyCanBe) {
    struct Case {
        std::string key;
        std::string written;
    } cases[] = {
        {"mode_keys", "mode_keys"}, {"a-b_9", "a-b_9"}, {"a b", R"("a b")"},
        {"a.b", R"("a.b")"},        {"", R"("")"},      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"q\"", R"("q\"")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key_text(c.key), c.written) << c.key;
        auto doc = parse(key_text(c.key) + " = 1\n");
        ASSERT_TRUE(doc.has_value()) << c.written;
        EXPECT_NE(doc->root.find(c.key), nullptr) << c.written;
    }
}

}  // namespace
}  // namespace zorvik::toml
