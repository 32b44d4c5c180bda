// The quick-add dictionary card: created at the pointer on first use, re-shown and announced
// later, and failures reported in three places.
#include <gtest/gtest.h>

#include "dictadd/dictadd.h"
#include "shell/probe_log.h"
#include "support/shell_fixture.h"

namespace zorvik::shell::test {
namespace {

class DictAdd : public ShellTest {
public:
    void SetUp() override {
        ShellTest::SetUp();
        process_env.set("XDG_RUNTIME_DIR", (dir / "run").string());
    }
};

TEST_F(DictAdd, TheCardWindowsSettings) {
    const WindowSpec s = dictadd_window_spec();
    EXPECT_EQ(s.label, "dictadd");
    EXPECT_EQ(s.page, "index.html#dictadd");
    EXPECT_EQ(s.title, "Add to dictionary");
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 104);
    EXPECT_FALSE(s.visible);
    EXPECT_FALSE(s.decorations);
    EXPECT_FALSE(s.shadow);
    EXPECT_TRUE(s.always_on_top);
    EXPECT_TRUE(s.skip_taskbar);
    EXPECT_FALSE(s.resizable || s.minimizable || s.maximizable || s.transparent);
    EXPECT_TRUE(s.focused);
}

TEST_F(DictAdd, FirstOpenCreatesTheCardSecondReShowsAndAnnounces) {
    windows->set_pointer(Point{300, 200});
    open_dictadd_window(app());
    EXPECT_EQ(windows->ops(),
              (std::vector<std::string>{"create dictadd", "move dictadd 300,200", "show dictadd", "focus dictadd"}));
    EXPECT_TRUE(pages->payloads("dictadd://shown").empty());

    (void)windows->hide("dictadd");
    windows->clear_ops();
    windows->set_pointer(Point{900, 10});
    open_dictadd_window(app());
    EXPECT_EQ(windows->ops(), (std::vector<std::string>{"move dictadd 900,10", "show dictadd", "focus dictadd"}));
    EXPECT_EQ(pages->payloads("dictadd://shown"), std::vector<std::string>{"null"});
    EXPECT_TRUE(pages->payloads("core://log").empty());
}

TEST_F(DictAdd, WithoutAPointerPositionTheCardGoesToTheOrigin) {
    windows->set_pointer(std::nullopt);
    open_dictadd_window(app());
    EXPECT_EQ(desktop->calls(), std::vector<std::string>{"place_dictadd_window 0,0"});
}

TEST_F(DictAdd, TheMainThreadPlacesAFreshCard) {
    windows->hold_posted(true);
    open_dictadd_window(app());
    EXPECT_EQ(windows->ops(), std::vector<std::string>{"create dictadd"});
    windows->run_posted();
    EXPECT_TRUE(windows->visible("dictadd"));
}

TEST_F(DictAdd, ACreationFailureIsReportedThreeWays) {
    windows->fail_create("the display is gone");
    open_dictadd_window(app());
    EXPECT_EQ(pages->payloads("core://log"),
              std::vector<std::string>{quoted("dictionary: could not open quick-add (could not create the popup: the "
                                              "display is gone)")});
    EXPECT_EQ(read_file(probe_log_path()), "dictadd show FAILED: could not create the popup: the display is gone\n");
}

TEST_F(DictAdd, AnUnreachableMainThreadLeavesTheCardHiddenUntilNextTime) {
    windows->fail_post("the loop has ended");
    open_dictadd_window(app());
    EXPECT_EQ(pages->payloads("core://log"),
              std::vector<std::string>{quoted(
                  "dictionary: could not open quick-add (could not reach the main thread: the loop has ended)")});
    EXPECT_FALSE(windows->visible("dictadd"));
    windows->fail_post("");
    open_dictadd_window(app());
    EXPECT_TRUE(windows->visible("dictadd"));
    EXPECT_EQ(pages->payloads("dictadd://shown").size(), 1u);
}

TEST_F(DictAdd, ASecondCardWithTheSameLabelIsRefused) {
    ASSERT_TRUE(windows->create(dictadd_window_spec()));
    EXPECT_FALSE(windows->create(dictadd_window_spec()));
}

}  // namespace
}  // namespace zorvik::shell::test
