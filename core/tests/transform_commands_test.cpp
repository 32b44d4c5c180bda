// insert_text, translate and palette_dismiss on the main loop, in process: fakes for the
// focus, clipboard and keys, and a cleanup service and webhook stand-in on 127.0.0.1.
#include "engine/transform_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/main_loop.h"
#include "fake_accessibility.h"
#include "fake_clipboard.h"
#include "fake_focus.h"
#include "fake_input.h"
#include "fake_secret.h"
#include "zorvik/test_support/events.h"
#include "zorvik/test_support/stand_in.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/slow.h"

using namespace zorvik;
using namespace zorvik::engine;
using namespace std::chrono_literals;
using test_support::StandIn;

namespace {

class TransformCommands : public ::testing::Test {
protected:
    void SetUp() override {
        env.unset("ZORVIK_TRANSLATE_LANGUAGE");
        focus = std::make_shared<platform::fake::FakeFocus>();
        st.emit = [this](const events::Event& e) {
            std::lock_guard lk(mu);
            lines.push_back(events::event_line(e));
        };
        st.logger = [this](std::string_view l) { logged.emplace_back(l); };
        st.facilities.uia = focus;
        st.facilities.inserter =
            std::make_shared<uia::Inserter>(clipboard, input, uia::InsertTiming{1ms, 1ms, 50ms, 5ms});
        st.dictionary = std::make_shared<const dictionary::Dictionary>(dictionary::Dictionary{.terms = {"useEffect"}});
        st.config.translate_language = "English";
    }
    void TearDown() override { st.facilities.inserter.reset(); }

    void use_service(const std::string& base) {
        cleanup::CleanupSettings s;
        s.cleanup_endpoint = base;
        s.timeout_ms = 400;
        st.cleanup_client = cleanup::cleanup_client_from_settings(s);
    }
    void select(std::string text) { focus->ranges = std::vector<std::string>{std::move(text)}; }
    void run(cmd::Command c) {
        bool stop = false;
        handle_command(st, std::move(c), stop);
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lk(mu);
        return lines;
    }
    // type: message, for the error and log events; the whole line for the others
    std::vector<std::string> told() {
        std::vector<std::string> out;
        for (const auto& l : snapshot()) {
            const std::string t = test_support::event_type(l);
            out.push_back(t == "error" || t == "log" ? t + ": " + test_support::event_text(l, "message") : l);
        }
        return out;
    }

    zorvik::test_support::EnvScope env;
    std::shared_ptr<platform::fake::FakeFocus> focus;
    std::shared_ptr<platform::fake::FakeClipboard> clipboard = std::make_shared<platform::fake::FakeClipboard>();
    std::shared_ptr<platform::fake::FakeInput> input = std::make_shared<platform::fake::FakeInput>();
    EngineState st;
    std::mutex mu;
    std::vector<std::string> lines;
    std::vector<std::string> logged;
};

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST_F(TransformCommands, InsertTextPastesTrimmedTextUpToTheLimit) {
    struct Case {
        std::string text;
        std::vector<std::string> told;
        std::optional<std::string> pasted;
    } cases[] = {
        {"  hello there \n", {}, "hello there"},
        {repeat("\u00e9", 6000), {}, repeat("\u00e9", 6000)},  // characters, not bytes
        {" " + repeat("a", 6001) + " ",
         {"error: insert: 6001 characters is more than the 6000 this will paste"},
         std::nullopt},
        {" \t\n ", {"error: insert: nothing to insert"}, std::nullopt},
        {"", {"error: insert: nothing to insert"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        lines.clear();
        clipboard->outside_copy("user clip");
        const std::size_t writes = clipboard->writes().size();
        run(cmd::InsertText{c.text});
        EXPECT_EQ(told(), c.told);
        const auto w = clipboard->writes();
        if (c.pasted) {
            ASSERT_EQ(w.size(), writes + 1);
            EXPECT_EQ(w.back(), *c.pasted);
        } else {
            EXPECT_EQ(w.size(), writes);
        }
    }
}

TEST_F(TransformCommands, InsertTextFailuresAreToldWithTheirBlockedKind) {
    st.facilities.inserter.reset();
    run(cmd::InsertText{"hi"});
    EXPECT_EQ(told(), std::vector<std::string>{"error: insert: paste failed (no clipboard on this desktop)"});

    lines.clear();
    auto access = std::make_shared<platform::fake::FakeAccessibility>();
    platform::AccessibleElement field;
    field.secret = true;
    access->set_focused(field);
    st.facilities.inserter =
        std::make_shared<uia::Inserter>(clipboard, input, uia::InsertTiming{1ms, 1ms, 50ms, 5ms}, access);
    run(cmd::InsertText{"hi"});
    const auto t = told();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], std::string("error: insert: paste failed (") + std::string(uia::kSecureInputRefusal) + ")");
    EXPECT_EQ(test_support::event_type(t[1]), "insert_blocked");
    EXPECT_TRUE(clipboard->writes().empty());
}

TEST_F(TransformCommands, TranslateSendsTheSelectionAndReportsTheTranslation) {
    StandIn service([](const httplib::Request&, httplib::Response& res) {
        test_support::reply(res, 200, R"({"text":"  Good morning \n"})");
    });
    use_service(service.base());
    select("  Guten Morgen\n");
    run(cmd::Translate{});
    EXPECT_EQ(told(),
              (std::vector<std::string>{
                  "log: translate: 12 characters into English\u2026",
                  R"({"type":"translation","original":"Guten Morgen","text":"Good morning","language":"English"})",
              }));
    const auto seen = service.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/translate");
    EXPECT_EQ(seen[0].body, R"({"language":"English","text":"Guten Morgen","vocabulary":["useEffect"]})");
    EXPECT_EQ(focus->last_max_len, 6001u);
    EXPECT_TRUE(input->sends().empty());  // nothing typed into the selection
}

TEST_F(TransformCommands, TranslateTakes6000CharactersAndRefuses6001) {
    StandIn service(
        [](const httplib::Request&, httplib::Response& res) { test_support::reply(res, 200, R"({"text":"ok"})"); });
    use_service(service.base());
    select(repeat("\u00fc", 6000));
    run(cmd::Translate{});
    EXPECT_EQ(test_support::event_type(snapshot().back()), "translation");
    EXPECT_EQ(service.requests().size(), 1u);

    // The reader stops at 6001; a cut selection is never translated in part, even when its
    // white space trims it under the limit.
    for (const std::string& big : {repeat("\u00fc", 6001), " " + repeat("\u00fc", 7000), repeat("a", 6000) + "\n b"}) {
        lines.clear();
        select(big);
        run(cmd::Translate{});
        EXPECT_EQ(told(), std::vector<std::string>{
                              "error: translate: the selection is over 6000 characters \u2014 select less"});
    }
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(TransformCommands, TranslateRefusalsAndFailures) {
    StandIn* self = nullptr;
    StandIn service([&](const httplib::Request& req, httplib::Response& res) {
        if (req.body.find("stall") != std::string::npos) self->stall(5s);
        if (req.body.find("blank") != std::string::npos) return test_support::reply(res, 200, R"({"text":" \n "})");
        res.set_content("<html>oops</html>", "text/html");
    });
    self = &service;

    run(cmd::Translate{});
    EXPECT_EQ(told(),
              std::vector<std::string>{"error: translate: needs the cleanup endpoint in Settings \u2192 Cleanup"});

    use_service(service.base());
    struct Case {
        std::optional<std::string> selected;
        std::string error_start;
    } cases[] = {
        {std::nullopt, "translate: nothing is selected"},
        {" \n ", "translate: nothing is selected"},
        {"blank", "translate: the model returned nothing"},
        {"stall", "translate: "},
        {"garbage", "translate: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected.value_or("(none)"));
        lines.clear();
        if (c.selected)
            select(*c.selected);
        else
            focus->ranges.reset();
        clipboard->outside_copy("user clip");
        run(cmd::Translate{});
        const auto l = snapshot();
        ASSERT_FALSE(l.empty());
        EXPECT_EQ(test_support::event_type(l.back()), "error");
        const std::string message = test_support::event_text(l.back(), "message");
        EXPECT_TRUE(message.starts_with(c.error_start)) << message;
        EXPECT_GT(message.size(), std::string("translate: ").size());
        for (const auto& e : l) EXPECT_NE(test_support::event_type(e), "translation");
        EXPECT_EQ(clipboard->text(), "user clip");
    }
    // Nothing selected went through a copy; nothing was ever pasted over the selection.
    for (const auto& s : input->delivered()) EXPECT_NE(s.code, 0x56);
}

TEST_F(TransformCommands, TranslationIsDeliveredToSubscribedIntegrations) {
    StandIn service([](const httplib::Request&, httplib::Response& res) {
        test_support::reply(res, 200, R"({"text":"Good morning"})");
    });
    StandIn hook([](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    use_service(service.base());
    auto deliveries =
        integrations::spawn_delivery_worker(st.emit, std::make_shared<platform::fake::FakeSecretProtector>());
    ASSERT_TRUE(deliveries);
    st.deliveries = *deliveries;
    st.deliveries->replace_integrations(
        {{.name = "log", .url = hook.base() + "/in", .secret = "s3cret", .events = {"translation"}}});
    select("Guten Morgen");
    run(cmd::Translate{});
    zorvik::test_support::eventually([&] { return !hook.requests().empty(); }, 4s);
    const auto seen = hook.requests();
    ASSERT_EQ(seen.size(), 1u);
    const std::string& body = seen[0].body;
    const auto id = test_support::event_text(body, "id");
    const auto created = test_support::event_text(body, "created_at");
    EXPECT_EQ(test_support::event_text(body, "event"), "translation");
    EXPECT_TRUE(created.ends_with("Z")) << created;
    std::string want_id = created.substr(0, created.size() - 1);
    std::ranges::replace(want_id, ':', '-');
    EXPECT_EQ(id, want_id);
    EXPECT_EQ(test_support::event_text(body, "title"), "English");
    EXPECT_EQ(test_support::event_text(body, "text"), "Good morning");
    EXPECT_EQ(test_support::event_text(body, "markdown"), "Good morning");
    EXPECT_NE(body.find(R"("kind":"text")"), std::string::npos) << body;
    EXPECT_NE(body.find(R"("text":"Guten Morgen")"), std::string::npos) << body;
}

TEST_F(TransformCommands, PaletteDismissResetsTheListenerAndClosesThePalette) {
    auto [tx, rx] = make_channel<hotkey::ListenerCommand>();
    st.listener = tx;
    run(cmd::PaletteDismiss{});
    EXPECT_EQ(snapshot(), std::vector<std::string>{R"({"type":"palette","open":false,"pinned":false})"});
    auto [status, got] = rx.try_recv();
    ASSERT_TRUE(got);
    EXPECT_TRUE(std::holds_alternative<hotkey::ListenerCommand::ResetPalette>(got->value));
}
