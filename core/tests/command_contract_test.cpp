// The command corpus in contract/commands: every line sent through the reader, compared with
// its expected decode or its exact error text.
#include "commands/commands.h"
#include "commands/stdin_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace zorvik;
namespace fs = std::filesystem;

namespace {

struct Case {
    std::string file;
    int line_no = 0;
    std::string input;
    std::string expectation;
};

std::vector<Case> load_corpus() {
    std::vector<Case> cases;
    const fs::path dir = fs::path(ZORVIK_SOURCE_DIR) / "contract" / "commands";
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".txt") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string line;
        int n = 0;
        Case pending;
        bool have_input = false;
        while (std::getline(in, line)) {
            ++n;
            if (!have_input) {
                if (line.empty() || line.starts_with("#")) continue;
                pending = Case{entry.path().filename().string(), n, line, ""};
                have_input = true;
            } else {
                pending.expectation = line;
                cases.push_back(pending);
                have_input = false;
            }
        }
        EXPECT_FALSE(have_input) << entry.path() << ": a case without its expectation";
    }
    return cases;
}

// What the reader does with one line: the decoded command, or the error messages it emits.
struct Outcome {
    std::vector<cmd::Command> commands;
    std::vector<std::string> errors;
};

Outcome run_reader(const std::string& line) {
    std::istringstream in(line + "\n");
    auto [tx, rx] = make_channel<cmd::Command>();
    Outcome out;
    cmd::ipc_stdin_reader(in, std::move(tx), [&](std::string m) { out.errors.push_back(std::move(m)); });
    while (auto c = rx.try_recv().second) out.commands.push_back(std::move(*c));
    // The end of input always adds a shutdown; it is not part of the line's answer.
    EXPECT_FALSE(out.commands.empty());
    if (!out.commands.empty()) out.commands.pop_back();
    return out;
}

}  // namespace

TEST(CommandContract, CorpusHolds) {
    const auto cases = load_corpus();
    ASSERT_GT(cases.size(), 50u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + ":" + std::to_string(c.line_no) + ": " + c.input);
        const Outcome got = run_reader(c.input);
        if (c.expectation == "-") {
            EXPECT_TRUE(got.commands.empty());
            EXPECT_TRUE(got.errors.empty());
        } else if (c.expectation.starts_with("! ")) {
            EXPECT_TRUE(got.commands.empty());
            ASSERT_EQ(got.errors.size(), 1u);
            EXPECT_EQ(got.errors[0], c.expectation.substr(2));
        } else if (c.expectation.starts_with("= ")) {
            ASSERT_TRUE(got.errors.empty()) << got.errors[0];
            ASSERT_EQ(got.commands.size(), 1u);
            auto expected = cmd::deserialize_command(c.expectation.substr(2));
            ASSERT_TRUE(expected) << "expectation does not decode: " << expected.error().message;
            EXPECT_EQ(cmd::command_tag(got.commands[0]), cmd::command_tag(*expected));
            EXPECT_TRUE(got.commands[0] == *expected) << "members differ";
        } else {
            ADD_FAILURE() << "unknown expectation: " << c.expectation;
        }
    }
}
