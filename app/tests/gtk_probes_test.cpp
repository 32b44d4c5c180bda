// The self-tests' switches, the style text of the non-activating windows and the heads-up
// display's first place; no display needed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gtk/windows/guard.h"
#include "gtk/shell/probes.h"
#include "surface/app_config.h"
#include "zorvik/test_support/env.h"

using namespace zorvik::shell;
using namespace zorvik::shell::gtk;

TEST(Switches, OnUnlessMissingOrExactlyZero) {
    const char* name = "ZORVIK_TEST_PROBE_SWITCH";
    zorvik::test_support::EnvGuard probe(name, std::nullopt);
    EXPECT_FALSE(switch_on(name));
    struct Case {
        const char* value;
        bool on;
    } cases[] = {{"", true}, {"0", false}, {"1", true}, {"00", true}, {" 0", true}, {"shy", true}, {"\xff", false}};
    for (const auto& c : cases) {
        probe.set(c.value);
        EXPECT_EQ(switch_on(name), c.on) << '"' << c.value << '"';
    }
}

TEST(NonActivating, StyleTextListsTheFlagsInOrder) {
    EXPECT_EQ(describe_ex_style(kNoActivate | kToolWindow),
              "ex-style 0x8000080 set=[NOACTIVATE,TOOLWINDOW] absent=[TRANSPARENT,LAYERED]");
    EXPECT_EQ(describe_ex_style(0), "ex-style 0x0 set=[] absent=[NOACTIVATE,TOOLWINDOW,TRANSPARENT,LAYERED]");
}

TEST(HudStart, CentredAboveTheBottomOfThePrimaryMonitor) {
    EXPECT_EQ(hud_start_position(1920, 1080, 1.0), (Point{778, 838}));
    EXPECT_EQ(hud_start_position(1920, 1080, 1.25), (Point{732, 778}));
    EXPECT_EQ(hud_start_position(2880, 1620, 1.5), (Point{1167, 1257}));
    EXPECT_EQ(hud_start_position(1280, 800, 1.0), (Point{458, 558}));
}
