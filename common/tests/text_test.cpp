#include "zorvik/common/text.h"

#include <gtest/gtest.h>

#include "zorvik/common/channel.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/result.h"

#include <filesystem>
#include <thread>

using namespace zorvik;

TEST(Text, TakeAndSkipCountCharactersNotBytes) {
    const std::string word = "h\xC3\xA9llo";  // five characters, the second accented
    EXPECT_EQ(take_chars(word, 2), "h\xC3\xA9");
    EXPECT_EQ(take_chars(word, 2).size(), 3u);
    EXPECT_EQ(skip_chars(word, 2), "llo");
    EXPECT_EQ(take_chars(word, 50), word);
    EXPECT_EQ(skip_chars(word, 50), "");
    EXPECT_EQ(collect_string(word, 1, 3), "\xC3\xA9l");
}

TEST(Text, LeadingDigits) {
    EXPECT_EQ(leading_digits("12. Intro"), "12");
    EXPECT_EQ(leading_digits("Intro 12"), "");
}

TEST(Text, InvalidUtf8BecomesReplacementCharacters) {
    EXPECT_TRUE(is_valid_utf8("plain \xE2\x82\xAC"));
    EXPECT_FALSE(
        is_valid_utf8("a\xFF"
                      "b"));
    EXPECT_EQ(to_valid_utf8("a\xFF"
                            "b"),
              "a\xEF\xBF\xBD"
              "b");
    // A truncated three-byte sequence is one maximal subpart: one replacement.
    EXPECT_EQ(to_valid_utf8("\xE2\x82"
                            "x"),
              "\xEF\xBF\xBD"
              "x");
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
}

// Trimming takes every Unicode white-space character off both ends, and nothing that only looks
// empty (zero-width space, byte-order mark) nor anything inside.
TEST(Text, TrimTakesUnicodeWhiteSpaceOnly) {
    const struct {
        std::string in, out;
    } cases[] = {
        {" \t\n\v\f\ra b\r\n", "a b"},
        {"\xC2\x85\xC2\xA0x\xE1\x9A\x80", "x"},                      // NEL, NBSP, ogham space
        {"\xE2\x80\x80\xE2\x80\x8Ax\xE2\x80\xA8\xE2\x80\xA9", "x"},  // U+2000, U+200A, line/paragraph separators
        {"\xE2\x80\xAFx\xE2\x81\x9F\xE3\x80\x80", "x"},              // U+202F, U+205F, ideographic space
        {"\xE2\x80\x8Bx\xEF\xBB\xBF", "\xE2\x80\x8Bx\xEF\xBB\xBF"},  // U+200B and U+FEFF stay
        {"\xC2\xA0", ""},
        {"\xFF ", "\xFF"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << debug_quoted(c.in);
}

TEST(Text, DebugQuotedEscapesWhatCannotBeShown) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"plain words", "\"plain words\""},
        {"a\"b\\c\n", "\"a\\\"b\\\\c\\n\""},
        {std::string_view("\t\r\0", 3), "\"\\t\\r\\0\""},
        {"\x01\x7f\xC2\x85", "\"\\u{1}\\u{7f}\\u{85}\""},     // C0, DEL, C1
        {"zero\xE2\x80\x8Bwidth", "\"zero\\u{200b}width\""},  // a format character
        {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\x99", "\"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\x99\""},  // shown as is
    };
    for (const Case& c : cases) EXPECT_EQ(debug_quoted(c.in), c.out) << c.in;
}

TEST(Error, DisplayShowsCausesOutermostFirst) {
    Result<int> r = fail("permission denied");
    r = with_context(std::move(r), "failed to create {}", "/x/config.toml");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "failed to create /x/config.toml: permission denied");
    EXPECT_EQ(r.error().message(), "failed to create /x/config.toml");
    Result<int> ok = 3;
    EXPECT_EQ(*with_context(std::move(ok), "never shown"), 3);
}

TEST(Channel, DisconnectsWhenEverySenderIsGone) {
    auto [tx, rx] = make_channel<int>();
    std::thread t([tx2 = tx] {
        for (int i = 0; i < 100; ++i) tx2.send(i);
    });
    tx.reset();
    t.join();
    int n = 0;
    while (auto v = rx.recv()) EXPECT_EQ(*v, n++);
    EXPECT_EQ(n, 100);
    EXPECT_EQ(rx.recv_timeout(std::chrono::milliseconds(1)).first, RecvStatus::Disconnected);
}

TEST(Channel, SendFailsOnceReceiverIsGone) {
    auto [tx, rx] = make_channel<int>();
    EXPECT_EQ(rx.recv_timeout(std::chrono::milliseconds(5)).first, RecvStatus::Timeout);
    { auto dropped = std::move(rx); }
    EXPECT_FALSE(tx.send(1));
}

TEST(Fs, AtomicWriteReplacesWholeAndLeavesNoTmp) {
    const auto dir = std::filesystem::temp_directory_path() / ("zorvik-fs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto p = dir / "a.txt";
    ASSERT_TRUE(write_file_atomic(p, "first version, longer"));
    ASSERT_TRUE(write_file_atomic(p, "second", {.owner_only = true}));
    EXPECT_EQ(*read_file(p), "second");
    EXPECT_FALSE(std::filesystem::exists(dir / "a.txt.tmp"));
    EXPECT_EQ(std::filesystem::status(p).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(write_file_atomic(dir / "missing" / "b.txt", "x"));
    std::filesystem::remove_all(dir);
}
