// The insertion tools run as a user would, against the GTK test window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/insert_tools.h"
#include "zorvik/platform/accessibility.h"
#include "zorvik/test_support/test_window.h"

using namespace zorvik;

namespace {

class InsertToolsX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
        if (auto access = platform::open_accessibility(); !access) GTEST_SKIP() << access.error().display();
    }

    // The test window, focused and empty; the tool's standard output and error together.
    std::optional<std::string> run_against(const std::string& title, const std::string& args) {
        window_.emplace(title);
        if (!window_->wait_ready()) return std::nullopt;
        test_support::activate_window_named(title);
        return test_support::run_output(std::string(ZORVIK_CORE_EXE) + " " + args + " 2>&1");
    }

    std::optional<test_support::TestWindow> window_;
};

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(InsertToolsX11, SelftestTypesTheSampleAndReadsItBack) {
    const std::optional<std::string> out = run_against("Selftest target", "--selftest-insert");
    ASSERT_TRUE(out) << "the self-test failed";
    EXPECT_TRUE(out->starts_with("launching notepad — click into it (or any empty text field)\n\ntarget: <Edit>"))
        << *out;
    EXPECT_NE(out->find("\nPASS — 50 chars in "), std::string::npos) << *out;
    EXPECT_NE(out->find(" ms/char), read back identical\n"), std::string::npos) << *out;
    const std::string sample(engine::kSelfTestSample);
    EXPECT_EQ(window_->wait_text(sample), sample);
}

TEST_F(InsertToolsX11, TuningSweepsEveryRowAndLeavesTheFieldEmpty) {
    const std::optional<std::string> out = run_against("Tune target", "--tune-insert");
    ASSERT_TRUE(out) << "the sweep found no passing row";
    EXPECT_EQ(out->find("could not clear field"), std::string::npos) << *out;
    EXPECT_TRUE(
        out->starts_with("launching notepad — click into it, then leave it focused\n\ntarget: <Edit>\n\n"
                         "chunk    delay   elapsed   result\n1024     0       "))
        << *out;
    EXPECT_EQ(count(*out, " ms "), 10u) << *out;  // nine rows and the summary
    EXPECT_NE(out->find("\n1        0       "), std::string::npos) << *out;
    EXPECT_NE(out->find("\n\nfastest passing: chunk="), std::string::npos) << *out;
    EXPECT_TRUE(out->ends_with(" chars)\nupdate DEFAULT_CHUNK_CHARS / DEFAULT_CHUNK_DELAY_MS in uia to match.\n"))
        << *out;
    EXPECT_EQ(window_->wait_text(""), "");
}

TEST_F(InsertToolsX11, DiagnosisPastesAndTypesEverySample) {
    const std::optional<std::string> out = run_against("Diag target", "--diag-insert");
    ASSERT_TRUE(out) << "the diagnosis failed";
    EXPECT_TRUE(out->starts_with("launching notepad — click into it, then leave it focused\n\ntarget: <Edit>\n\n"))
        << *out;
    std::size_t at = 0;
    for (const engine::DiagSample& s : engine::kDiagSamples) {
        for (const std::string method : {"paste", "type"}) {
            const std::string head = std::string(s.label) + " via " + method + "\n  expect (";
            const auto found = out->find(head, at);
            ASSERT_NE(found, std::string::npos) << head << "\n" << *out;
            // Pasting is the engine's way in and must always round-trip.
            if (method == "paste") { EXPECT_EQ(out->substr(found - 7, 7), "[PASS] ") << head; }
            at = found;
        }
    }
    EXPECT_NE(out->find("ms (50 ch): " + std::string(engine::kSelfTestSample) + "\n"), std::string::npos) << *out;
    EXPECT_TRUE(out->ends_with("\n\npaste should pass everywhere; type is expected to fail on longer strings.\n"))
        << *out;
    EXPECT_EQ(window_->wait_text(""), "");
}
