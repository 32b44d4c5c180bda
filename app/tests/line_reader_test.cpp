// Lines out of a pipe: LF ends a line, a CR before it goes, the last line needs no LF, long
// lines cross the buffer, and bytes that are not UTF-8 become U+FFFD without ending anything.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "fake_process.h"
#include "engine_link/line_reader.h"

namespace zorvik::shell {
namespace {

std::vector<std::string> all_lines(const std::string& bytes) {
    platform::FakeChildProcess child;
    child.out->write(bytes);
    child.out->close();
    LineReader lines(child.take_stdout());
    std::vector<std::string> out;
    for (;;) {
        auto l = lines.next();
        EXPECT_TRUE(l);
        if (!l || !*l) break;
        out.push_back(**l);
    }
    return out;
}

TEST(LineReader, LinesEndAtLineFeeds) {
    EXPECT_EQ(all_lines("a\r\nb\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(all_lines("only\n"), std::vector<std::string>{"only"});
    EXPECT_EQ(all_lines(""), std::vector<std::string>{});
    EXPECT_EQ(all_lines("a\rb\n"), std::vector<std::string>{"a\rb"});
}

TEST(LineReader, LongLinesCrossTheBuffer) {
    const std::string big(20000, 'x');
    EXPECT_EQ(all_lines(big + "\n" + big), (std::vector<std::string>{big, big}));
}

TEST(LineReader, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    EXPECT_EQ(all_lines("ok\n\xff\xfe bad\nafter\n"),
              (std::vector<std::string>{"ok", "\xEF\xBF\xBD\xEF\xBF\xBD bad", "after"}));
}

TEST(LineReader, LinesArriveAsTheyAreWritten) {
    platform::FakeChildProcess child;
    LineReader lines(child.take_stdout());
    std::thread writer([&] {
        child.out->write("par");
        child.out->write("tial\nnext\n");
    });
    auto first = lines.next();
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, "partial");
    writer.join();
    auto second = lines.next();
    ASSERT_TRUE(second && *second);
    EXPECT_EQ(**second, "next");
}

TEST(LineReader, AReadFailureIsAnError) {
    platform::FakeChildProcess child;
    child.out->fail("Input/output error");
    LineReader lines(child.take_stdout());
    auto l = lines.next();
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error().display(), "Input/output error");
}

}  // namespace
}  // namespace zorvik::shell
