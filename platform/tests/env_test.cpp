#include "zorvik/platform/env.h"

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
    auto put = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
    for (const Case& c : cases) {
        put("LOCALAPPDATA", c.localappdata);
        put("XDG_DATA_HOME", c.xdg);
        put("HOME", c.home);
        const auto got = zorvik::platform::local_app_data_dir();
        EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, c.want);
    }
}

}  // namespace
