// A page window opens in its page's background colour: the shell's colours are the pages' own.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "gtk/webview/page_background.h"

using zorvik::shell::gtk::page_background_rgb;

namespace {

// The --g0 of a theme block of the pages' stylesheet, as 0xRRGGBB.
std::uint32_t css_g0(const std::string& css, const std::string& theme) {
    const std::regex block(":root\\[data-theme=\"" + theme + "\"\\]\\s*\\{([^}]*)\\}");
    std::smatch m;
    if (!std::regex_search(css, m, block)) return 0xffffffffu;
    const std::string body = m[1];
    const std::regex g0("--g0:\\s*#([0-9a-fA-F]{6})\\s*;");
    if (!std::regex_search(body, m, g0)) return 0xffffffffu;
    return static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16));
}

}  // namespace

TEST(PageBackground, EachThemeChoiceIsThePagesOwnBackground) {
    std::ifstream in(std::string(ZORVIK_SOURCE_DIR) + "/web/src/styles/app.css");
    ASSERT_TRUE(in) << "web/src/styles/app.css not found";
    std::stringstream text;
    text << in.rdbuf();
    const std::string css = text.str();
    // The page's background is its --g0.
    ASSERT_NE(css.find("--app-bg: var(--g0);"), std::string::npos);
    const auto dark = css_g0(css, "instrument-dark");
    const auto light = css_g0(css, "instrument-light");
    ASSERT_NE(dark, 0xffffffffu);
    ASSERT_NE(light, 0xffffffffu);
    struct Case {
        const char* theme;
        bool desktop_dark;
        std::uint32_t want;
    } cases[] = {
        {"dark", false, dark},  {"dark", true, dark},     {"light", true, light}, {"light", false, light},
        {"system", true, dark}, {"system", false, light}, {"", false, dark},      {"sepia", false, dark},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page_background_rgb(c.theme, c.desktop_dark), c.want) << c.theme << " " << c.desktop_dark;
}
