// The usage meter: reply parsing, the saved Claude Code sign-in, and reads against a
// stand-in usage endpoint on 127.0.0.1 with a clock the test moves.
#include "account/usage.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "cloud/cloud.h"
#include "zorvik/test_support/stand_in.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/slow.h"

using namespace zorvik;
using namespace std::chrono_literals;
using test_support::reply;
using test_support::StandIn;
namespace fs = std::filesystem;

namespace {

std::vector<events::UsageMeter> meters_of(const char* body) {
    return account::parse_usage_reply(cloud::reply_body(body)).meters;
}

}  // namespace

TEST(UsageParse, ListForm) {
    auto m = meters_of(
        R"({"limits":[{"kind":"session","percent":42},)"
        R"({"kind":"weekly_scoped","percent":10,"scope":{"model":{"display_name":"All Models"}}},)"
        R"({"kind":"weekly_scoped","percent":120,"scope":{"model":{"display_name":" Opus 4 "}},"resets_at":90},)"
        R"({"kind":"weekly_scoped","percent":5,"scope":{"model":{"display_name":"all models"}}}]})");
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].label, "5-hour limit");
    EXPECT_EQ(m[0].percent, 42);
    EXPECT_EQ(m[1].label, "Weekly · all models");
    EXPECT_EQ(m[2].label, "Weekly · Opus 4");
    EXPECT_EQ(m[2].percent, 100);
    EXPECT_EQ(m[2].resets_at, "90");

    m = meters_of(R"({"limits":[{"kind":"weekly_scoped","percent":1,"scope":{"model":{"display_name":"Sonnet"}}},)"
                  R"({"kind":"extra_thing","percent":2.5,"resets_at":"  "},{"kind":"session","percent":-3},)"
                  R"({"percent":"7"},{"percent":4},{"percent":6},)"
                  R"({"kind":"other","percent":8,"scope":{"model":{"display_name":"Haiku"}}}]})");
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].label, "5-hour limit");
    EXPECT_EQ(m[0].percent, 0);
    EXPECT_EQ(m[1].label, "Weekly · Sonnet");
    EXPECT_EQ(m[2].label, "Extra thing");
    EXPECT_FALSE(m[2].resets_at);
    EXPECT_EQ(m[3].label, "");
    EXPECT_EQ(m[3].percent, 4);
    EXPECT_EQ(m[4].label, "Weekly · Haiku");
}

TEST(UsageParse, TopLevelFormAndCredits) {
    auto m = meters_of(
        R"({"limits":[],"five_hour":{"utilization":0,"resets_at":null},"seven_day_opus":null,"new_thing":{"utilization":0},"spend":{"utilization":9}})");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].label, "5-hour limit");
    EXPECT_FALSE(m[0].resets_at);
    m = meters_of(
        R"({"new_thing":{"utilization":3},"a_b":{"utilization":0,"resets_at":"t"},"five_hour":{"utilization":50.5}})");
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].label, "5-hour limit");
    EXPECT_EQ(m[1].label, "A b");
    EXPECT_EQ(m[2].label, "New thing");
    EXPECT_EQ(account::humanize_limit_key("ßeta_x"), "SSeta x");

    auto credits =
        account::parse_usage_reply(
            cloud::reply_body(R"({"extra_usage":{"is_enabled":true,"monthly_limit":500,"used_credits":125}})"))
            .credits;
    ASSERT_TRUE(credits);
    EXPECT_EQ(credits->used, 1.25);
    EXPECT_EQ(credits->limit, 5);
    EXPECT_EQ(credits->currency, "USD");
    for (const char* body : {R"({"extra_usage":{"is_enabled":false,"monthly_limit":500}})",
                             R"({"extra_usage":{"is_enabled":true,"monthly_limit":0}})", "null", "[1]", R"("x")"}) {
        const auto r = account::parse_usage_reply(cloud::reply_body(body));
        EXPECT_FALSE(r.credits) << body;
        if (body[0] != '{') { EXPECT_TRUE(r.meters.empty()) << body; }
    }
}

namespace {

class UsageTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = tmp.path();
        fs::create_directories(home / ".claude");
        credentials(R"({"claudeAiOauth":{"accessToken":"  cc-token  ","expiresAt":0}})");
        std::ofstream(home / ".claude.json") << R"({"oauthAccount":{"emailAddress":" ann@example.com "}})";
    }

    void credentials(const std::string& text) { std::ofstream(home / ".claude" / ".credentials.json") << text; }

    std::shared_ptr<account::UsageState> meter() {
        account::UsageSettings s;
        s.endpoint = service.base();
        s.profile = home.string();
        s.user_agent = "zorvik-test/1";
        return std::make_shared<account::UsageState>(s, clock, [this] { return unix_now.load(); });
    }

    // Runs one `usage` command and waits until it has said all it will.
    std::vector<events::Usage> command(const std::shared_ptr<account::UsageState>& m) {
        std::mutex mu;
        std::condition_variable cv;
        std::vector<events::Usage> got;
        events::Emit emit = [&](const events::Event& e) {
            if (auto* u = std::get_if<events::Usage>(&e)) {
                std::lock_guard lock(mu);
                got.push_back(*u);
                cv.notify_all();
            }
        };
        account::UsageState::start_usage_read(m, emit);
        std::unique_lock lock(mu);
        cv.wait_for(lock, 10s, [&] { return !got.empty() && got.back().status != events::UsageStatus::Loading; });
        // a loading payload with nothing running is the whole answer
        if (got.size() == 1 && got[0].status == events::UsageStatus::Loading) cv.wait_for(lock, 200ms);
        lock.unlock();
        while (!m->usage_in_flight()) std::this_thread::sleep_for(1ms);
        m->clear_in_flight();
        return got;
    }

    zorvik::test_support::TempDir tmp{"usage"};
    fs::path home;
    std::atomic<int> status{200};
    std::string body = R"({"five_hour":{"utilization":12,"resets_at":"2026-12-14T20:00:00Z"}})";
    StandIn service{[this](const httplib::Request&, httplib::Response& res) { reply(res, status, body); }};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::atomic<std::uint64_t> unix_now{1'800'000'000};
};

}  // namespace

TEST_F(UsageTest, LoadingThenReadyThenReusedWithinTheWindow) {
    auto m = meter();
    auto got = command(m);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].status, events::UsageStatus::Loading);
    EXPECT_EQ(got[0].email, "ann@example.com");
    EXPECT_EQ(got[1].status, events::UsageStatus::Ready);
    EXPECT_FALSE(got[1].stale);
    EXPECT_EQ(got[1].fetched_at, 1'800'000'000u);
    ASSERT_EQ(got[1].meters.size(), 1u);
    EXPECT_EQ(got[1].meters[0].percent, 12);

    const auto seen = service.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/api/oauth/usage");
    EXPECT_EQ(seen[0].authorization, "Bearer cc-token");
    auto header = [&](const char* name) {
        auto it = seen[0].headers.find(name);
        return it == seen[0].headers.end() ? std::string() : it->second;
    };
    EXPECT_EQ(header("anthropic-beta"), "oauth-2025-04-20");
    EXPECT_EQ(header("accept"), "application/json");
    EXPECT_EQ(header("user-agent"), "zorvik-test/1");

    clock->advance(299s);
    got = command(m);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].status, events::UsageStatus::Ready);
    EXPECT_TRUE(got[0].stale);
    EXPECT_EQ(service.requests().size(), 1u);

    clock->advance(1s);
    got = command(m);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[1].stale);
    EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(UsageTest, StoredReadingStandsInOnlyForSoftFailures) {
    auto m = meter();
    // nothing stored yet: a 429 fails
    status = 429;
    auto got = command(m);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].status, events::UsageStatus::Failed);
    EXPECT_EQ(got[1].error, "rate limited — try again in a minute");

    status = 200;
    command(m);
    clock->advance(3600s);
    unix_now = 1'800'003'600;
    for (int soft : {429, 503}) {
        status = soft;
        got = command(m);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1].status, events::UsageStatus::Ready) << soft;
        EXPECT_TRUE(got[1].stale);
        EXPECT_EQ(got[1].fetched_at, 1'800'000'000u);
        EXPECT_FALSE(got[1].error);
    }
    for (int hard : {401, 404}) {
        status = hard;
        got = command(m);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1].status, events::UsageStatus::Failed) << hard;
    }
    // a 2xx body that is not JSON is a reading without meters, and it is stored
    status = 200;
    body = "not json";
    got = command(m);
    EXPECT_EQ(got[1].status, events::UsageStatus::Ready);
    EXPECT_TRUE(got[1].meters.empty());
    EXPECT_FALSE(got[1].credits);
}

TEST_F(UsageTest, SavedSignInProblems) {
    const auto now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    struct Case {
        std::string file;
        std::string detail;
    };
    const Case cases[] = {
        {"{oops", "the saved Claude Code credentials are not readable JSON"},
        {R"({"other":1})", "no Claude subscription is signed in — sign in with Claude Code"},
        {R"({"claudeAiOauth":"x"})", "the saved Claude Code sign-in has no access token — sign in again"},
        {R"({"claudeAiOauth":{"accessToken":"   "}})",
         "the saved Claude Code sign-in has no access token — sign in again"},
        {R"({"claudeAiOauth":{"accessToken":"t","expiresAt":1}})",
         "the Claude Code sign-in has expired — open Claude Code to refresh it"},
    };
    for (const Case& c : cases) {
        credentials(c.file);
        auto r = meter()->fetch_assistant_usage();
        auto* f = std::get_if<account::UsageFailure>(&r);
        ASSERT_NE(f, nullptr) << c.file;
        EXPECT_EQ(f->detail, c.detail);
        EXPECT_EQ(f->message, "sign in with Claude Code to see usage");
        EXPECT_TRUE(f->hard);
    }
    for (const std::string& expires : {std::string("-5"), std::string("1.5"), std::to_string(now_ms + 600000)}) {
        credentials(R"({"claudeAiOauth":{"accessToken":"t","expiresAt":)" + expires + "}}");
        auto r = meter()->fetch_assistant_usage();
        EXPECT_TRUE(std::holds_alternative<account::UsageRead>(r)) << expires;
    }
    fs::remove(home / ".claude" / ".credentials.json");
    auto r = meter()->fetch_assistant_usage();
    EXPECT_EQ(std::get<account::UsageFailure>(r).detail.rfind("no credentials at " + (home / ".claude").string(), 0),
              0u);
    EXPECT_TRUE(service.requests().size() == 3u);
}

TEST_F(UsageTest, OneReadAtATime) {
    StandIn slow([](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(700ms);
        reply(res, 200, "{}");
    });
    account::UsageSettings s;
    s.endpoint = slow.base();
    s.profile = home.string();
    auto m = std::make_shared<account::UsageState>(s, clock, [] { return std::uint64_t{1}; });
    std::vector<std::string> lines;
    std::mutex mu;
    events::Emit emit = [&](const events::Event& e) {
        std::lock_guard lock(mu);
        if (auto* l = std::get_if<events::Log>(&e)) lines.push_back(l->message);
        if (auto* u = std::get_if<events::Usage>(&e)) lines.push_back(std::string(wire_name(u->status)));
    };
    account::UsageState::start_usage_read(m, emit);
    account::UsageState::start_usage_read(m, emit);
    // Until the one read has ended; the worker may still be on its way out, hence the wait on it.
    EXPECT_TRUE(zorvik::test_support::eventually(
        [&] {
            std::lock_guard lock(mu);
            return !lines.empty() && lines.back() == "ready";
        },
        10s));
    EXPECT_TRUE(zorvik::test_support::eventually([&] { return !m->usage_in_flight(); }, 10s));
    std::lock_guard lock(mu);
    EXPECT_EQ(lines, (std::vector<std::string>{"loading", "usage: a read is already in flight — re-showing the popup",
                                               "loading", "usage: fetched — 0 window(s)", "ready"}));
    EXPECT_EQ(slow.requests().size(), 1u);
}

TEST_F(UsageTest, AccountEmail) {
    EXPECT_EQ(meter()->assistant_email(), "ann@example.com");
    const fs::path other = home / "cfg";
    fs::create_directories(other);
    std::ofstream(other / ".claude.json") << R"({"oauthAccount":{"emailAddress":"bob@example.com"}})";
    account::UsageSettings s;
    s.profile = home.string();
    s.claude_config_dir = other.string();
    EXPECT_EQ(account::UsageState(s, clock, [] { return std::uint64_t{0}; }).assistant_email(), "bob@example.com");
    s.claude_config_dir = (home / "nowhere").string();
    EXPECT_FALSE(account::UsageState(s, clock, [] { return std::uint64_t{0}; }).assistant_email());
}
