// The diagnostic tools that need neither a model nor a desktop, run as a person runs them.
#include <gtest/gtest.h>

#include "zorvik/test_support/tool_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zorvik/test_support/env.h"

namespace fs = std::filesystem;

namespace {

using zorvik::test_support::ToolRun;

ToolRun run_core(const std::string& args, const fs::path& dir) {
    return zorvik::test_support::run_tool(ZORVIK_CORE_EXE, args, dir);
}

class Tools : public ::testing::Test {
protected:
    zorvik::test_support::TempHome home_{"tools"};
    zorvik::test_support::EnvGuard config_{"ZORVIK_CONFIG", std::nullopt};
    zorvik::test_support::EnvGuard endpoint_{"ZORVIK_CLEANUP_ENDPOINT", std::nullopt};
    zorvik::test_support::EnvGuard local_url_{"ZORVIK_LOCAL_MODEL_URL", std::nullopt};
    zorvik::test_support::EnvGuard local_name_{"ZORVIK_LOCAL_MODEL_NAME", std::nullopt};
    zorvik::test_support::EnvGuard display_{"DISPLAY", std::nullopt};
};

}  // namespace

TEST_F(Tools, CleanupUsesTheEnvironmentOnlyAndShowsTheRoute) {
    // A saved endpoint is not what the tool tests.
    fs::create_directories(home_.path() / ".zorvik");
    std::ofstream(home_.path() / ".zorvik" / "config.toml") << "cleanup_endpoint = \"http://127.0.0.1:9/\"\n";
    const ToolRun r = run_core("--cleanup 'um so this is  a test'", home_.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.out.starts_with("proxy: unset (rules only) — set ZORVIK_CLEANUP_ENDPOINT to test it\ndictionary: "))
        << r.out;
    EXPECT_NE(r.out.find("\nescalation: auto\nroute: rules in "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" ms\n  raw: um so this is  a test\n  ->   "), std::string::npos) << r.out;
}

TEST_F(Tools, ToolsOfMissingAreasFailWithTheirReason) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"--notes somewhere", "Error: somewhere is not an absolute path\n"},
        {"--transcribe somewhere", "Error: somewhere is not an absolute path\n"},
        {"--capture-transcript x.mp4", "Error: x.mp4 is not an absolute path\n"},
        {"--capture-notes x.mp4", "Error: x.mp4 is not an absolute path\n"},
    };
    for (const auto& [args, err] : cases) {
        const ToolRun r = run_core(args, home_.path());
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_NE(r.err.find(err), std::string::npos) << args << "\n" << r.err;
    }
}
