// zorvik-core over its pipe with webhook integrations on 127.0.0.1: the test delivery and a
// note sent by name arrive signed, and the secret never reaches a log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zorvik/common/fs.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/common/sha256.h"
#include "support/engine_process.h"
#include "zorvik/test_support/stand_in.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::EngineProcessTest;
using zorvik::test_support::StandIn;
namespace json = zorvik::json;

namespace {

constexpr const char* kSecret = "wh-secret-4711";

class IntegrationsProcess : public EngineProcessTest {
protected:
    IntegrationsProcess() : EngineProcessTest("integrations") { fs::create_directories(home / ".zorvik" / "notes"); }
};

bool signed_right(const httplib::Request& req) {
    const std::string ts = req.get_header_value("x-zorvik-timestamp");
    return req.get_header_value("x-zorvik-signature") ==
           "sha256=" + zorvik::to_hex(zorvik::hmac_sha256(kSecret, ts + "." + req.body));
}

}  // namespace

TEST_F(IntegrationsProcess, TestAndSendByNameArriveSigned) {
    StandIn rx([](const httplib::Request& req, httplib::Response& res) {
        res.status = signed_right(req) ? 200 : 401;
        res.set_content(res.status == 200 ? "thanks" : "bad signature", "text/plain");
    });
    std::ofstream(home / ".zorvik" / "config.toml")
        << "[[integrations]]\nname = \"inbox\"\nurl = \" " << rx.base() << "/hook \"\nsecret = \"" << kSecret
        << "\"\n\n[[integrations]]\nurl = \"ftp://nowhere\"\n";
    std::ofstream(home / ".zorvik" / "notes" / "groceries.md")
        << "---\nrecorded: 2026-01-01T00-00-00Z\naudio_seconds: 2.5\n---\n\nBuy milk\n";
    start();
    // start-up names the refused entry and the accepted one, in whichever order the events came
    engine->rest(500ms);
    auto logged = [&](std::string_view needle) {
        return std::ranges::any_of(engine->seen, [&](const std::string& l) { return l.find(needle) != l.npos; });
    };
    EXPECT_TRUE(logged(R"(config: integration \"#2\": has no name)"));
    EXPECT_TRUE(logged(R"("integrations: inbox")"));

    ASSERT_TRUE(engine->send(R"({"type":"test_integration","name":"inbox"})"));
    auto test = event("integration_test", 15s);
    EXPECT_EQ(text(test, "name"), "inbox");
    EXPECT_EQ(*test.find_last("status")->as_unsigned(), 200u);
    EXPECT_EQ(text(test, "body"), "thanks");

    const std::string note = (home / ".zorvik" / "notes" / "groceries.md").string();
    ASSERT_TRUE(engine->send(R"({"type":"send_to_integration","name":"inbox","path":")" + note + R"("})"));
    auto delivered = engine->until(is_delivered, 15s);
    ASSERT_FALSE(delivered.empty());
    auto d = json::parse(delivered);
    EXPECT_EQ(text(*d, "subject"), "groceries");
    EXPECT_EQ(text(*d, "detail"), "HTTP 200");

    auto seen = rx.requests();
    ASSERT_EQ(seen.size(), 2u);
    auto body = json::parse(seen[1].body);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(text(*body, "text"), "Buy milk");
    EXPECT_EQ(*body->find_last("duration_ms")->as_unsigned(), 2500u);

    ASSERT_TRUE(engine->send(R"({"type":"test_integration","name":"Inbox"})"));
    EXPECT_FALSE(engine->until_text(R"(integration: no integration named \"Inbox\")", 5s).empty());
    ASSERT_TRUE(engine->send(R"({"type":"send_to_integration","name":"inbox","path":"/etc/passwd"})"));
    EXPECT_FALSE(engine
                     ->until(
                         [](const std::string& l) {
                             return zorvik::test_support::event_text(l, "message").starts_with("integration: ");
                         },
                         5s)
                     .empty());

    for (const std::string& line : engine->seen) EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
    engine.reset();
    // the secret is stored protected and never shown
    EXPECT_EQ(zorvik::read_file(home / ".zorvik" / "config.toml")->find(kSecret), std::string::npos);
    EXPECT_EQ(zorvik::read_file(home / "stderr.txt")->find(kSecret), std::string::npos);
}
