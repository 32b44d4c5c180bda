#include "zorvik/platform/env.h"
#include "zorvik/test_support/env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(LocalAppData, WindowsVariableThenTheDesktopsOwnFolder) {
    struct Case {
        const char* localappdata;
        const char* xdg;
        const char* home;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"/l", "/x", "/h", "/l"},
        {nullptr, "/x", "/h", "/x"},
        {"", "", "/h", "/h/.local/share"},
        {nullptr, nullptr, nullptr, std::nullopt},
    };
    auto value = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
    for (const Case& c : cases) {
        const zorvik::test_support::EnvScope env{
            {"LOCALAPPDATA", value(c.localappdata)}, {"XDG_DATA_HOME", value(c.xdg)}, {"HOME", value(c.home)}};
        const auto got = zorvik::platform::local_app_data_dir();
        EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, c.want);
    }
}

// A switch set for one call only: a user's own value is kept, and a value set for the call is
// gone after it.
TEST(EnvDefault, SetForTheCallUnlessTheUserSetItAndGoneAfter) {
    using zorvik::platform::env_raw;
    struct Case {
        std::optional<std::string> before, inside;
    };
    const Case cases[] = {{std::nullopt, "disable"}, {"always", "always"}, {"", ""}};
    for (const Case& c : cases) {
        const zorvik::test_support::EnvScope env{{"ZORVIK_ENV_DEFAULT_TEST", c.before}};
        std::optional<std::string> seen;
        zorvik::platform::with_env_default("ZORVIK_ENV_DEFAULT_TEST", "disable",
                                           [&] { seen = env_raw("ZORVIK_ENV_DEFAULT_TEST"); });
        EXPECT_EQ(seen, c.inside);
        EXPECT_EQ(env_raw("ZORVIK_ENV_DEFAULT_TEST"), c.before);
    }
}

}  // namespace
