#pragma once
// Table helpers shared by the command decoding tests.
#include "commands/commands.h"
#include "commands/stdin_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvik::test {

struct Accepted {
    std::string line;
    cmd::Command expected;
};

// Decodes every line and compares with the expected command.
inline void expect_accepted(const std::vector<Accepted>& cases) {
    for (const auto& c : cases) {
        auto got = cmd::deserialize_command(c.line);
        if (!got) {
            ADD_FAILURE() << c.line << "\n  refused: " << got.error().message;
            continue;
        }
        EXPECT_EQ(cmd::command_tag(*got), cmd::command_tag(c.expected)) << c.line;
        EXPECT_TRUE(*got == c.expected) << c.line << "\n  decoded to other members";
    }
}

struct Refused {
    std::string line;
    std::string message;  // the decoding error's message; empty when any
};

// Every line is refused as a member fault: Data without position, named by its tag when the
// tag is one of those the error message may name.
inline void expect_member_refusals(const std::vector<Refused>& cases) {
    for (const auto& c : cases) {
        auto got = cmd::deserialize_command(c.line);
        if (got) {
            ADD_FAILURE() << c.line << "\n  decoded as " << cmd::command_tag(*got);
            continue;
        }
        EXPECT_EQ(got.error().category, json::Category::Data) << c.line << ": " << got.error().message;
        EXPECT_EQ(got.error().line, 0u) << c.line;
        EXPECT_EQ(got.error().column, 0u) << c.line;
        if (!c.message.empty()) { EXPECT_EQ(got.error().message, c.message) << c.line; }
    }
}

// The error event text the reader emits for a refused cleaned line.
inline std::string bad_line_message(std::string_view line) {
    auto got = cmd::deserialize_command(line);
    if (got) return "decoded as " + std::string(cmd::command_tag(*got));
    return cmd::describe_bad_command(line, got.error());
}

}  // namespace zorvik::test
