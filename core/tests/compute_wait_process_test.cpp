// The compute threads' wait policy in the built engine: the OpenMP runtime the running program
// loaded reports the short spin (it prints its settings when OMP_DISPLAY_ENV asks), the
// program holds the variable in its own environment, and a user's own setting wins.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zorvik/platform/compute_wait.h"
#include "zorvik/test_support/engine_home.h"

using namespace std::chrono_literals;
using zorvik::test_support::EngineHome;

namespace {

// Each block the runtime printed while it loaded, in order.
std::vector<std::string> display_blocks(const std::string& err) {
    std::vector<std::string> out;
    const std::string begin = "OPENMP DISPLAY ENVIRONMENT BEGIN", end = "OPENMP DISPLAY ENVIRONMENT END";
    for (auto at = err.find(begin); at != std::string::npos; at = err.find(begin, at + 1)) {
        const auto stop = err.find(end, at);
        out.push_back(err.substr(at, stop == std::string::npos ? std::string::npos : stop - at));
    }
    return out;
}

// The running program's own environment, as the kernel holds it.
std::vector<std::string> environment_of(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(f)), {});
    std::vector<std::string> out;
    for (std::size_t at = 0; at < raw.size();) {
        const auto nul = raw.find('\0', at);
        out.push_back(raw.substr(at, nul - at));
        if (nul == std::string::npos) break;
        at = nul + 1;
    }
    return out;
}

std::optional<std::string> variable(const std::vector<std::string>& env, const std::string& name) {
    for (const auto& e : env)
        if (e.starts_with(name + "=")) return e.substr(name.size() + 1);
    return std::nullopt;
}

TEST(ComputeWaitPolicy, TheBuiltEngineRunsWithItUnlessTheUserChoseOne) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> user;
        std::string runtime_says;                // in the block the running program's runtime printed
        std::optional<std::string> spin_in_env;  // GOMP_SPINCOUNT in the running program
    };
    const std::string ours = zorvik::platform::kComputeSpinCount;
    const std::vector<Case> cases = {
        {"no setting", {}, "GOMP_SPINCOUNT = '" + ours + "'", ours},
        {"the user's spin", {{"GOMP_SPINCOUNT", "5000"}}, "GOMP_SPINCOUNT = '5000'", "5000"},
        {"the user's policy", {{"OMP_WAIT_POLICY", "active"}}, "OMP_WAIT_POLICY = 'ACTIVE'", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineHome home{"compute-wait"};
        home.env.unset_all({"GOMP_SPINCOUNT", "OMP_WAIT_POLICY"});
        auto child_env = c.user;
        child_env.emplace_back("OMP_DISPLAY_ENV", "verbose");
        auto engine = home.start_engine(child_env);
        ASSERT_FALSE(engine->until_event("ready", 30s).empty()) << "the engine did not start";
        // Same process, same pipes: the restart happens in place.
        const auto env = environment_of(engine->pid());
        EXPECT_EQ(variable(env, "GOMP_SPINCOUNT"), c.spin_in_env);
        engine->send(R"({"type":"shutdown"})");
        EXPECT_FALSE(engine->until_event("exiting", 10s).empty());
        EXPECT_EQ(engine->wait_exit(10s), 0);

        std::ifstream f(home.stderr_log());
        const std::string err((std::istreambuf_iterator<char>(f)), {});
        const auto blocks = display_blocks(err);
        ASSERT_FALSE(blocks.empty()) << err;
        // The runtime of the program that ran is the last one loaded.
        EXPECT_NE(blocks.back().find(c.runtime_says), std::string::npos) << blocks.back();
        // Started again only when the user had not chosen.
        EXPECT_EQ(blocks.size(), c.user.empty() ? 2u : 1u) << err;
    }
}

}  // namespace
