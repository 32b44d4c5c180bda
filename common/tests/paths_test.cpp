// The profile folder is picked from what the environment holds, read through the reader handed in.
#include "zorvik/common/paths.h"

#include <gtest/gtest.h>

#include <map>

using namespace zorvik;

TEST(Paths, ProfileFolderPrefersUserProfileThenHomeAndSkipsEmptyValues) {
    struct Case {
        std::map<std::string, std::string> env;
        std::filesystem::path profile;
    };
    const Case cases[] = {
        {{{"USERPROFILE", "/u"}, {"HOME", "/h"}}, "/u"},
        {{{"USERPROFILE", ""}, {"HOME", "/h"}}, "/h"},
        {{{"HOME", "/h"}}, "/h"},
        {{{"HOME", ""}}, "."},
        {{}, "."},
    };
    for (const auto& c : cases) {
        const EnvReader env = [&](std::string_view name) -> std::optional<std::string> {
            auto it = c.env.find(std::string(name));
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        };
        EXPECT_EQ(profile_dir(env), c.profile);
        EXPECT_EQ(data_dir(env), c.profile / ".zorvik");
    }
}
