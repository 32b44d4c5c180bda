// The insertion self-test run as a user would, against the GTK test window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/insert_tools.h"
#include "zorvik/platform/accessibility.h"
#include "zorvik/test_support/test_window.h"

using namespace zorvik;

TEST(InsertToolsX11, SelftestTypesTheSampleAndReadsItBack) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
    if (auto access = platform::open_accessibility(); !access) GTEST_SKIP() << access.error().display();
    test_support::TestWindow win("Selftest target");
    ASSERT_TRUE(win.wait_ready()) << "the test window did not get the focus";
    test_support::run_output("xdotool search --name 'Selftest target' windowactivate --sync >/dev/null 2>&1");
    const auto out = test_support::run_output(std::string(ZORVIK_CORE_EXE) + " --selftest-insert 2>&1");
    ASSERT_TRUE(out) << "the self-test failed";
    EXPECT_TRUE(out->starts_with("launching notepad — click into it (or any empty text field)\n\ntarget: ")) << *out;
    EXPECT_NE(out->find("\nPASS — 50 chars in "), std::string::npos) << *out;
    EXPECT_NE(out->find(" ms/char), read back identical\n"), std::string::npos) << *out;
    const std::string sample(engine::kSelfTestSample);
    EXPECT_EQ(win.wait_text(sample), sample);
}
