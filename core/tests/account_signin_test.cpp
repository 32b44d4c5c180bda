// Sign-in by e-mailed code against a stand-in account service on 127.0.0.1.
#include "account/signin.h"

#include <gtest/gtest.h>

#include "zorvik/test_support/stand_in.h"

using namespace zorvik;
using namespace std::chrono_literals;
using test_support::reply;
using test_support::StandIn;
using Start = events::SignInStartOutcome::Outcome;
using Verify = events::SignInVerifyOutcome::Outcome;

TEST(SignIn, AddressTest) {
    const std::string local(254 - 6, 'a');
    struct Case {
        std::string address;
        bool ok;
    };
    const Case cases[] = {
        {"a@", false},
        {"ann @example.com", false},
        {"ann\u00a0x@example.com", false},
        {"@example.com", false},
        {"ann@example.com.", false},
        {"ann@example", false},
        {"ann@.example.com", false},
        {"ann@ex@ample.com", false},
        {"ann+zorvik@example.com", true},
        {local + "@b.com", true},
        {local + "a@b.com", false},
    };
    for (const Case& c : cases) EXPECT_EQ(account::plausible_email(c.address), c.ok) << c.address;
}

TEST(SignIn, StartOutcomes) {
    int status = 202;
    std::string body;
    StandIn service([&](const httplib::Request&, httplib::Response& res) { reply(res, status, body); });
    const auto agent = cloud::service_agent();
    struct Case {
        int status;
        std::string body;
        Start outcome;
        bool delivered;
        std::string expires_at, retry_after, detail;
    };
    const Case cases[] = {
        {202, R"({"delivered":true,"expires_at":"2026-12-14T19:00:00Z"})", Start::Sent, true, "2026-12-14T19:00:00Z",
         "", ""},
        {202, "", Start::Sent, false, "", "", ""},
        {202, R"({"delivered":"yes","expires_at":5})", Start::Sent, false, "", "", ""},
        {429, R"({"retry_after":"30s"})", Start::RateLimited, false, "", "30s", ""},
        {200, R"({"detail":"use 202"})", Start::Refused, false, "", "", "use 202"},
        {500, "", Start::Refused, false, "", "", "the service answered 500"},
    };
    for (const Case& c : cases) {
        status = c.status;
        body = c.body;
        const auto r = account::request_sign_in_code(agent, service.base() + "/cleanup", "  ann@example.com\n");
        EXPECT_EQ(r.outcome, c.outcome) << c.body;
        EXPECT_EQ(r.delivered, c.delivered);
        EXPECT_EQ(r.expires_at, c.expires_at);
        EXPECT_EQ(r.retry_after, c.retry_after);
        EXPECT_EQ(r.detail, c.detail);
    }
    const auto seen = service.requests();
    ASSERT_EQ(seen.size(), std::size(cases));
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/" + std::string(account::kStartRoute));
    EXPECT_EQ(seen[0].body, R"({"email":"ann@example.com"})");
    EXPECT_EQ(seen[0].authorization, "");

    const auto refused = account::request_sign_in_code(agent, service.base(), "ann at example.com");
    EXPECT_EQ(refused.outcome, Start::Refused);
    EXPECT_EQ(refused.detail, "that does not look like an email address");
    EXPECT_EQ(service.requests().size(), std::size(cases));
}

TEST(SignIn, VerifyOutcomes) {
    int status = 200;
    std::string body;
    StandIn service([&](const httplib::Request&, httplib::Response& res) { reply(res, status, body); });
    const auto agent = cloud::service_agent();
    struct Case {
        int status;
        std::string body;
        Verify outcome;
        std::optional<std::string> token;
        bool created;
        std::string detail;
    };
    const Case cases[] = {
        {200, R"({"token":" zt_1 ","created":true})", Verify::SignedIn, " zt_1 ", true, ""},
        {200, R"({"token":"zt_2"})", Verify::SignedIn, "zt_2", false, ""},
        {200, R"({"created":true})", Verify::Refused, std::nullopt, false,
         "the service accepted the code but sent no token"},
        {200, R"({"token":"   "})", Verify::Refused, std::nullopt, false,
         "the service accepted the code but sent no token"},
        {401, R"({"detail":"that code is wrong"})", Verify::BadCode, std::nullopt, false, "that code is wrong"},
        {410, R"({"error":"expired"})", Verify::CodeExpired, std::nullopt, false, "expired"},
        {429, "", Verify::RateLimited, std::nullopt, false, "the service answered 429"},
        {201, R"({"token":"zt_3"})", Verify::Refused, std::nullopt, false, "the service answered 201"},
    };
    for (const Case& c : cases) {
        status = c.status;
        body = c.body;
        const auto r = account::verify_sign_in_code(agent, service.base(), " ann@example.com ", " 123456 ");
        EXPECT_EQ(r.outcome.outcome, c.outcome) << c.body;
        EXPECT_EQ(r.token, c.token) << c.body;
        EXPECT_EQ(r.outcome.created, c.created);
        EXPECT_EQ(r.outcome.detail, c.detail);
        if (r.token) { EXPECT_EQ(r.email, "ann@example.com"); }
    }
    const auto seen = service.requests();
    ASSERT_EQ(seen.size(), std::size(cases));
    EXPECT_EQ(seen[0].path, "/" + std::string(account::kVerifyRoute));
    EXPECT_EQ(seen[0].body, R"({"email":"ann@example.com","code":"123456"})");

    for (const char* code : {"12345", "１２３４５６", "12345a", ""}) {
        const auto r = account::verify_sign_in_code(agent, service.base(), "ann@example.com", code);
        EXPECT_EQ(r.outcome.outcome, Verify::BadCode);
        EXPECT_EQ(r.outcome.detail, "a sign-in code is six digits");
    }
    EXPECT_EQ(service.requests().size(), std::size(cases));
}

TEST(SignIn, SilentServiceIsUnreachable) {
    StandIn service([](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(1500ms);
        reply(res, 202, "{}");
    });
    const cloud::Agent quick{.connect_ms = 1000, .total_ms = 300};
    const auto start = account::request_sign_in_code(quick, service.base(), "ann@example.com");
    EXPECT_EQ(start.outcome, Start::Unreachable);
    const std::string url = service.base() + "/" + std::string(account::kStartRoute);
    EXPECT_EQ(start.detail.rfind("could not reach " + url + " (", 0), 0u) << start.detail;
    const auto verify = account::verify_sign_in_code(quick, service.base(), "ann@example.com", "123456");
    EXPECT_EQ(verify.outcome.outcome, Verify::Unreachable);
    EXPECT_FALSE(verify.token);
}

TEST(SignIn, WorkerAnswersOnce) {
    StandIn service([](const httplib::Request&, httplib::Response& res) { reply(res, 200, R"({"token":"zt"})"); });
    std::vector<account::SignInResult> got;
    account::sign_in_worker({service.base(), "ann@example.com", "000000"},
                            [&](account::SignInResult r) { got.push_back(std::move(r)); });
    ASSERT_EQ(got.size(), 1u);
    const auto& v = std::get<account::Verification>(got[0]);
    EXPECT_EQ(v.outcome.outcome, Verify::SignedIn);
    EXPECT_EQ(v.token, "zt");
}
