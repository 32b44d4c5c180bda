// zorvik-core over its pipe against stand-in cloud services on 127.0.0.1: a service that
// stalls or answers garbage ends every job with its error while the engine keeps answering,
// and a sign-in stores its token protected and never shows it or the address in a log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "zorvik/test_support/stand_in.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/json_reader.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::EngineProcessTest;
using zorvik::test_support::reply;
using zorvik::test_support::StandIn;
namespace json = zorvik::json;

namespace {

std::string text_at(const json::Value& v, std::initializer_list<std::string_view> keys) {
    const json::Value* at = &v;
    for (auto k : keys) {
        at = at->find_last(k);
        if (at == nullptr) return {};
    }
    return at->as_string() != nullptr ? *at->as_string() : std::string{};
}

class CloudProcess : public EngineProcessTest {
protected:
    CloudProcess() : EngineProcessTest("cloudproc") {
        fs::create_directories(home / ".claude");
        std::ofstream(home / ".claude" / ".credentials.json") << R"({"claudeAiOauth":{"accessToken":"cc-secret"}})";
        engine_home.env.unset_all({"CLAUDE_CONFIG_DIR", "ZORVIK_USAGE_ENDPOINT"});
    }
    // Starts the engine against `service`, with this token in its environment when one is given.
    void start(const std::string& service, const std::string& env_token = "") {
        std::vector<std::pair<std::string, std::string>> env = {{"ZORVIK_CLEANUP_ENDPOINT", service + "/v1/cleanup"},
                                                                {"ZORVIK_USAGE_ENDPOINT", service}};
        if (!env_token.empty()) env.emplace_back("ZORVIK_CLEANUP_TOKEN", env_token);
        EngineProcessTest::start(std::move(env));
    }
    // Every job at once, then a ping that must be answered while they wait.
    void send_every_job() {
        const fs::path png = home / "grab.png";
        std::ofstream(png, std::ios::binary) << "\x89PNG\r\n\x1a\n";
        for (const std::string& c :
             {std::string(R"({"type":"sign_in_start","email":"ann@example.com"})"),
              std::string(R"({"type":"sign_in_verify","email":"ann@example.com","code":"123456"})"),
              std::string(R"({"type":"get_shares"})"), std::string(R"({"type":"get_teams"})"),
              std::string(R"({"type":"delete_team","id":"org_1"})"),
              R"({"type":"share","kind":"screengrab","path":")" + png.string() + R"("})",
              std::string(R"({"type":"usage"})")})
            ASSERT_TRUE(engine->send(c));
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(engine->send(R"({"type":"ping"})"));
        event("pong", 2s);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, 2s);
    }
    // The outcome of each job's event, collected until all of them are in.
    std::map<std::string, json::Value> finals(std::chrono::milliseconds timeout) {
        std::map<std::string, json::Value> out;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        const std::vector<std::string> kinds = {"sign_in_started", "sign_in_verified", "shares", "teams",
                                                "team_changed",    "shared",           "usage"};
        while (out.size() < kinds.size() && std::chrono::steady_clock::now() < deadline) {
            const std::string line = engine->until([](const std::string&) { return true; }, 1s);
            if (line.empty()) continue;
            auto v = json::parse(line);
            if (!v) continue;
            const std::string type = text_at(*v, {"type"});
            if (type == "usage" && text_at(*v, {"status"}) == "loading") continue;
            if (std::find(kinds.begin(), kinds.end(), type) != kinds.end()) out[type] = std::move(*v);
        }
        return out;
    }
};

}  // namespace

TEST_F(CloudProcess, StalledServiceEndsEveryJobWhilePingAnswers) {
    StandIn* self = nullptr;
    StandIn service([&](const httplib::Request&, httplib::Response& res) {
        self->stall(30s);
        reply(res, 200, "{}");
    });
    self = &service;
    start(service.base(), "zt-env");
    send_every_job();
    auto got = finals(25s);
    ASSERT_EQ(got.size(), 7u);
    for (const char* kind : {"sign_in_started", "sign_in_verified", "shares", "teams", "team_changed", "shared"}) {
        EXPECT_EQ(text_at(got[kind], {"result", "outcome"}), "unreachable") << kind;
        EXPECT_EQ(text_at(got[kind], {"result", "detail"}).rfind("could not reach " + service.base() + "/", 0), 0u)
            << text_at(got[kind], {"result", "detail"});
    }
    EXPECT_EQ(text_at(got["usage"], {"status"}), "failed");
    EXPECT_EQ(text_at(got["usage"], {"error"}), "couldn't reach Anthropic — check your connection");
    ASSERT_TRUE(engine->send(R"({"type":"ping"})"));
    event("pong", 2s);
}

TEST_F(CloudProcess, GarbageAnswersEndEveryJobWithItsError) {
    StandIn service([](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("<html><body>502 Bad Gateway</body></html>", "text/html");
    });
    start(service.base(), "zt-env");
    send_every_job();
    auto got = finals(25s);
    ASSERT_EQ(got.size(), 7u);
    for (const char* kind : {"sign_in_started", "sign_in_verified", "shares", "teams", "team_changed", "shared"}) {
        EXPECT_EQ(text_at(got[kind], {"result", "outcome"}), "refused") << kind;
        EXPECT_EQ(text_at(got[kind], {"result", "detail"}), "the service answered 500") << kind;
    }
    EXPECT_EQ(text_at(got["usage"], {"error"}), "Anthropic's usage service had a problem — try again later");
    // every cloud request went to the stand-in's origin, the usage read with the Claude Code token
    for (const auto& r : service.requests()) {
        if (r.path == "/api/oauth/usage") {
            EXPECT_EQ(r.authorization, "Bearer cc-secret");
        } else if (r.path.starts_with("/auth/")) {
            EXPECT_EQ(r.authorization, "");
        } else {
            EXPECT_EQ(r.authorization, "Bearer zt-env") << r.path;
        }
    }
}

TEST_F(CloudProcess, SignInStoresTheTokenProtectedAndLogsNeitherItNorTheAddress) {
    const std::string token = "zt_0123456789_secret";
    StandIn service([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path.ends_with("/verify")) return reply(res, 200, R"({"token":")" + token + R"(","created":true})");
        if (req.path.ends_with("/start")) return reply(res, 202, R"({"delivered":true,"expires_at":"soon"})");
        reply(res, 200, R"({"shares":[],"bytesUsed":1,"bytesLimit":2})");
    });
    start(service.base());
    ASSERT_TRUE(engine->send(R"({"type":"get_account"})"));
    auto account = event("account", 2s);
    EXPECT_EQ(text_at(account, {"mode"}), "no_credentials");
    EXPECT_EQ(text_at(account, {"token_source"}), "none");

    ASSERT_TRUE(engine->send(R"({"type":"get_shares"})"));
    EXPECT_EQ(text_at(event("shares", 5s), {"result", "outcome"}), "no_account");

    ASSERT_TRUE(engine->send(R"({"type":"sign_in_start","email":"ann.secret@example.com"})"));
    auto started = event("sign_in_started", 5s);
    EXPECT_EQ(text_at(started, {"result", "outcome"}), "sent");
    EXPECT_EQ(text_at(started, {"result", "expires_at"}), "soon");

    ASSERT_TRUE(engine->send(R"({"type":"sign_in_verify","email":" ann.secret@example.com ","code":"123456"})"));
    auto verified = event("sign_in_verified", 5s);
    EXPECT_EQ(text_at(verified, {"result", "outcome"}), "signed_in");
    // the cleanup client now carries the token, and the settings page hears of it before the account
    {
        std::vector<std::string> after;
        for (auto it = engine->seen.rbegin(); it != engine->seen.rend(); ++it) {
            const std::string type = zorvik::test_support::event_type(*it);
            after.insert(after.begin(), type == "log" ? zorvik::test_support::event_text(*it, "message") : type);
            if (type == "log" && after.front().starts_with("account: signed in")) break;
        }
        const std::vector<std::string> expected = {
            after.front(), "cleanup: rules + escalation via " + service.base() + "/v1/cleanup [managed token]",
            "config", "account", "sign_in_verified"};
        EXPECT_EQ(after, expected);
    }
    account = json::parse(*std::find_if(engine->seen.rbegin(), engine->seen.rend(), [](const std::string& l) {
                  return l.starts_with("{\"type\":\"account\"");
              })).value_or(json::Value{});
    EXPECT_EQ(text_at(account, {"mode"}), "managed");
    EXPECT_EQ(text_at(account, {"token_source"}), "file");
    EXPECT_EQ(text_at(account, {"email"}), "ann.secret@example.com");

    const std::string config = zorvik::read_file(home / ".zorvik" / "config.toml").value_or("");
    EXPECT_EQ(config.find(token), std::string::npos) << config;
    EXPECT_NE(config.find("cleanup_token = \"dpapi:"), std::string::npos) << config;
    EXPECT_NE(config.find("account_email = \"ann.secret@example.com\""), std::string::npos) << config;

    // the stored token now travels with the share requests
    ASSERT_TRUE(engine->send(R"({"type":"get_shares"})"));
    auto shares = event("shares", 5s);
    EXPECT_EQ(text_at(shares, {"result", "outcome"}), "shares");
    EXPECT_EQ(service.requests().back().authorization, "Bearer " + token);

    engine->send(R"({"type":"shutdown"})");
    engine->rest(5s);
    for (const std::string& line : engine->seen) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        if (line.starts_with("{\"type\":\"log\"") || line.starts_with("{\"type\":\"error\"")) {
            EXPECT_EQ(line.find("ann.secret"), std::string::npos) << line;
        }
    }
    const std::string err = zorvik::read_file(home / "stderr.txt").value_or("");
    EXPECT_EQ(err.find(token), std::string::npos);
    EXPECT_EQ(err.find("ann.secret"), std::string::npos);
    EXPECT_NE(err.find("account: signed in, saved"), std::string::npos) << err;
}

TEST_F(CloudProcess, ShareAndInvitationThroughThePipe) {
    StandIn service([](const httplib::Request& req, httplib::Response& res) {
        const std::string& t = req.target;
        if (req.method == "POST" && t == "/shares") return reply(res, 201, R"({"id":"sh_1","token":"st_1"})");
        if (req.method == "PUT" && t == "/shares/sh_1/assets/0") return reply(res, 200, "{}");
        if (req.method == "POST" && t == "/shares/sh_1/publish")
            return reply(res, 200, R"({"url":"https://s.zorvik.dev/s/abc","visibility":"link"})");
        reply(res, 201, R"({"id":"inv_1"})");
    });
    start(service.base(), "zt-env");
    const std::string png("\x89PNG\r\n\x1a\n-pixels-", 17);
    std::ofstream(home / "grab.png", std::ios::binary) << png;
    ASSERT_TRUE(
        engine->send(R"({"type":"share","kind":"screengrab","path":")" + (home / "grab.png").string() + R"("})"));
    auto shared = event("shared", 10s);
    EXPECT_EQ(text_at(shared, {"result", "outcome"}), "ready");
    EXPECT_EQ(text_at(shared, {"result", "url"}), "https://s.zorvik.dev/s/abc");
    std::vector<std::string> progress;
    for (const auto& l : engine->seen)
        if (zorvik::test_support::event_type(l) == "share_progress") progress.push_back(l);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(zorvik::test_support::event_number(progress.back(), "sent"), 17u) << progress.back();
    EXPECT_EQ(zorvik::test_support::event_number(progress.back(), "total"), 17u) << progress.back();

    ASSERT_TRUE(
        engine->send(R"({"type":"invite_to_team","id":"org 1","email":"bo.private@example.com","role":"admin"})"));
    auto changed = event("team_changed", 10s);
    EXPECT_EQ(text_at(changed, {"action"}), "invite_to_team");

    std::vector<std::string> routes;
    for (const auto& r : service.requests()) {
        routes.push_back(r.method + " " + r.path);
        EXPECT_EQ(r.authorization, "Bearer zt-env") << r.path;
    }
    ASSERT_EQ(routes.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(routes.begin(), routes.begin() + 3),
              (std::vector<std::string>{"POST /shares", "PUT /shares/sh_1/assets/0", "POST /shares/sh_1/publish"}));
    EXPECT_NE(routes[3].find("/org%201/"), std::string::npos) << routes[3];
    EXPECT_NE(service.requests()[3].body.find("bo.private@example.com"), std::string::npos);

    engine->send(R"({"type":"shutdown"})");
    engine->rest(5s);
    for (const std::string& line : engine->seen) EXPECT_EQ(line.find("bo.private"), std::string::npos) << line;
    const std::string err = zorvik::read_file(home / "stderr.txt").value_or("");
    EXPECT_EQ(err.find("bo.private"), std::string::npos) << err;
    EXPECT_NE(err.find("team: inviting somebody to org 1 as admin"), std::string::npos) << err;
}
