// Element pick as the main loop drives it, inside a running free session: fake hooks, a fake
// desktop, a fake grabber and a clock the test moves.
#include "engine/pick_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/main_loop.h"
#include "fake_hooks.h"
#include "fake_input_grab.h"
#include "freemode/session.h"
#include "support/free_session.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/events.h"

using namespace zorvik;
using namespace zorvik::engine;
using namespace std::chrono_literals;
using platform::RawMouseKind;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;

namespace {

class ScriptedRecognizer : public Recognizer {
public:
    Status decode(const asr::RecogniserParams&, const std::vector<float>&) override { return {}; }
    std::vector<asr::Segment> segments() const override { return {}; }
    Result<std::shared_ptr<Recognizer>> fresh() const override { return std::make_shared<ScriptedRecognizer>(); }
};

class PickEngine : public test_support::FreeSessionTest {
protected:
    PickEngine() : FreeSessionTest("pick-home") {}
    void SetUp() override {
        FreeSessionTest::SetUp();
        st.logger = [this](std::string_view l) {
            std::lock_guard lk(mu);
            log_lines.emplace_back(l);
        };
        st.facilities.clock = clock;
        st.facilities.pick_hooks = hooks;
        st.facilities.grabber = grabber;
        st.facilities.pick_automation = [desk = desk]() -> Result<std::unique_ptr<uia::Automation>> {
            return std::make_unique<platform::fake::FakeFocus>(*desk);
        };
        st.recognizer = std::make_shared<ScriptedRecognizer>();
        auto [ptx, prx] = make_channel<pick::PickReply>();
        st.pick_replies = ptx;
        replies = std::move(prx);
        set_element("Press me", 50000);
    }
    void TearDown() override {
        stop_pick_on_exit(st);
        if (st.free_session) command(cmd::Cancel{});
        FreeSessionTest::TearDown();
    }

    void set_element(std::string name, std::int32_t type) {
        platform::PointedElement e;
        e.name = std::move(name);
        e.control_type = type;
        e.left = 10;
        e.top = 20;
        e.right = 110;
        e.bottom = 50;
        e.root_window = 0x42;
        desk->pointed = e;
    }
    // Takes the next pick reply, as the main loop would.
    bool pump(std::chrono::milliseconds wait = 3s) {
        auto r = replies.recv_timeout(wait).second;
        if (!r) return false;
        handle_message(st, EngineMsg{PickReply{std::move(*r)}});
        return true;
    }
    // A pick that captures the current element.
    void pick_one() {
        command(cmd::FreePick{});
        ASSERT_TRUE(st.pick_threads);
        ASSERT_TRUE(hooks->wait_mouse_running());
        ASSERT_EQ(hooks->mouse({RawMouseKind::LeftDown, 20, 30, false}), true);
        ASSERT_TRUE(pump());
        EXPECT_FALSE(st.pick_threads);
    }
    // Types, with the message of errors and logs (input chatter left out, and hovers, which
    // the hover thread sends on its own time).
    std::vector<std::string> said() {
        std::vector<std::string> out;
        for (const auto& l : snapshot()) {
            const std::string t = event_type(l);
            if (t == "pick_hover") continue;
            if (t == "log" || t == "error") {
                const std::string m = event_text(l, "message");
                if (!m.starts_with("input:")) out.push_back(t + ":" + m);
            } else if (t == "free_ref") {
                out.push_back(t + ":" + event_text(l, "kind"));
            } else {
                out.push_back(t);
            }
        }
        return out;
    }
    std::string screenshot(const std::string& name) {
        const auto p = st.free_session->assets_dir / name;
        std::ofstream(p) << "png";
        return p.string();
    }
    std::size_t element_refs() const {
        std::size_t n = 0;
        for (const auto& r : st.free_session->refs) n += r.kind == freemode::FreeRefKind::Element;
        return n;
    }

    std::shared_ptr<platform::fake::FakeFocus> desk = std::make_shared<platform::fake::FakeFocus>();
    std::shared_ptr<platform::fake::FakeInputHooks> hooks = std::make_shared<platform::fake::FakeInputHooks>();
    std::shared_ptr<platform::fake::FakeInputGrabber> grabber = std::make_shared<platform::fake::FakeInputGrabber>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Receiver<pick::PickReply> replies;
    std::vector<std::string> log_lines;
};

}  // namespace

TEST_F(PickEngine, RefusesWithoutASessionOrAWaitingElementAndWhileAPickRuns) {
    command(cmd::FreePick{});
    command(cmd::FreeElement{"/tmp/shot.png"});
    command(cmd::FreePickCancel{});
    EXPECT_EQ(said(),
              (std::vector<std::string>{"error:free: no session running",
                                        "error:free: no element pick is waiting for a screenshot", "pick_cancelled"}));
    command(cmd::Start{});
    ASSERT_TRUE(st.free_session);
    clear();
    command(cmd::FreePick{});
    command(cmd::FreePick{});
    EXPECT_EQ(grabber->held(), 1);
    command(cmd::FreePickCancel{});
    EXPECT_FALSE(st.pick_threads);
    EXPECT_EQ(grabber->held(), 0);
    EXPECT_EQ(said(), (std::vector<std::string>{
                          "log:free: pick an element — click to capture, Esc or right-click to cancel",
                          "error:free: already picking an element — click one, or press Esc", "pick_cancelled"}));
}

TEST_F(PickEngine, AClickedElementIsFiledWithItsScreenshotOrWithoutARefusedOne) {
    command(cmd::Start{});
    ASSERT_TRUE(st.free_session);
    clear();
    pick_one();
    const auto lines_now = snapshot();
    ASSERT_EQ(event_type(lines_now.back()), "pick_done");
    EXPECT_EQ(
        lines_now.back(),
        R"({"type":"pick_done","x":10,"y":20,"w":100,"h":30,"name":"Press me","role":"button","text":"Press me"})");
    ASSERT_TRUE(st.pending_element);
    command(cmd::FreeElement{screenshot("shot.png")});
    EXPECT_FALSE(st.pending_element);
    EXPECT_EQ(said().back(), "free_ref:element");
    ASSERT_EQ(element_refs(), 1u);
    EXPECT_TRUE(st.free_session->refs.back().path.has_value());

    // A screenshot from outside the session is refused; the element still goes in, as text.
    pick_one();
    clear();
    command(cmd::FreeElement{"/etc/passwd"});
    const auto s = said();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(s[0].starts_with("error:free: ")) << s[0];
    EXPECT_TRUE(s[0].ends_with(" — filing the element without its screenshot")) << s[0];
    EXPECT_EQ(s[1], "free_ref:element");
    EXPECT_FALSE(st.free_session->refs.back().path.has_value());
    command(cmd::FreeElement{screenshot("late.png")});
    EXPECT_EQ(said().back(), "error:free: no element pick is waiting for a screenshot");
}

TEST_F(PickEngine, WithoutAScreenshotTheElementIsFiledAsTextAfterTenSeconds) {
    command(cmd::Start{});
    pick_one();
    clear();
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    clock->advance(10s);
    ASSERT_TRUE(pump());
    EXPECT_EQ(said(), (std::vector<std::string>{"error:free: no screenshot arrived for the picked element within 10s — "
                                                "filing it as text only",
                                                "free_ref:element"}));
    EXPECT_EQ(element_refs(), 1u);
}

// The timer of an earlier pick must not file the element of a later one, and the earlier
// element, replaced while it waited, is filed rather than lost.
TEST_F(PickEngine, ALateTimerLeavesALaterPickAloneAndAReplacedElementIsFiled) {
    command(cmd::Start{});
    pick_one();
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    clock->advance(5s);
    set_element("Message", 50004);
    clear();
    pick_one();
    EXPECT_EQ(said(),
              (std::vector<std::string>{"log:free: pick an element — click to capture, Esc or right-click to cancel",
                                        "free_ref:element", "pick_done"}));
    EXPECT_EQ(st.free_session->refs.back().name, std::optional<std::string>("Press me"));
    ASSERT_TRUE(clock->wait_for_sleepers(2));
    clear();
    clock->advance(5s);  // the first pick's timer
    ASSERT_TRUE(pump());
    EXPECT_TRUE(said().empty());
    ASSERT_TRUE(st.pending_element);
    EXPECT_EQ(st.pending_element->element.name, "Message");
    command(cmd::FreeElement{screenshot("message.png")});
    EXPECT_EQ(said(), (std::vector<std::string>{"free_ref:element"}));
    EXPECT_EQ(element_refs(), 2u);
    clock->advance(5s);  // the second pick's timer: its element is filed already
    ASSERT_TRUE(pump());
    EXPECT_EQ(said(), (std::vector<std::string>{"free_ref:element"}));
}

TEST_F(PickEngine, TheElementChordStartsAPick) {
    command(cmd::Start{});
    clear();
    bool stop = false;
    handle_hotkey(st, hotkey::HotkeyEvent{hotkey::HotkeyEvent::Action{hotkey::ActionId{hotkey::ActionKind::Element}}},
                  stop);
    EXPECT_TRUE(st.pick_threads);
    const auto s = said();
    EXPECT_NE(
        std::find(s.begin(), s.end(), "log:free: pick an element — click to capture, Esc or right-click to cancel"),
        s.end())
        << ::testing::PrintToString(s);
}

TEST_F(PickEngine, EscapeCancelsAndAPickWithoutASessionIsCancelled) {
    command(cmd::Start{});
    command(cmd::FreePick{});
    ASSERT_TRUE(hooks->wait_keyboard_running());
    clear();
    EXPECT_EQ(hooks->key(27, true), true);
    ASSERT_TRUE(pump());
    EXPECT_EQ(said(), (std::vector<std::string>{"log:free: element pick cancelled (esc)", "pick_cancelled"}));
    EXPECT_EQ(grabber->held(), 0);

    // The session ended while the click was on its way.
    command(cmd::FreePick{});
    ASSERT_TRUE(hooks->wait_mouse_running());
    auto session = std::move(st.free_session);
    clear();
    EXPECT_EQ(hooks->mouse({RawMouseKind::LeftDown, 20, 30, false}), true);
    ASSERT_TRUE(pump());
    EXPECT_EQ(said(), (std::vector<std::string>{"pick_cancelled"}));
    EXPECT_FALSE(st.pending_element);
    st.free_session = std::move(session);
}

TEST_F(PickEngine, FinishingFilesTheWaitingElementAndCancellingDropsIt) {
    struct Case {
        cmd::Command ends;
        std::vector<std::string> first;  // what comes out before free mode's own events
        std::size_t element_refs;
    };
    for (const Case& c : {Case{cmd::Toggle{}, {"pick_cancelled", "free_ref:element"}, 1u},
                          Case{cmd::Cancel{}, {"pick_cancelled"}, 0u}}) {
        command(cmd::Start{});
        ASSERT_TRUE(st.free_session);
        pick_one();
        command(cmd::FreePick{});  // a second pick still running
        ASSERT_TRUE(hooks->wait_mouse_running());
        EXPECT_EQ(element_refs(), 0u);
        clear();
        command(c.ends);
        EXPECT_FALSE(st.pick_threads);
        EXPECT_FALSE(st.pending_element);
        EXPECT_EQ(grabber->held(), 0);
        const auto s = said();
        ASSERT_GE(s.size(), c.first.size());
        EXPECT_EQ(std::vector<std::string>(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(c.first.size())),
                  c.first);
        const auto refs_said = std::count(s.begin(), s.end(), "free_ref:element");
        EXPECT_EQ(static_cast<std::size_t>(refs_said), c.element_refs);
        EXPECT_FALSE(st.free_session);
        clear();
    }
}
