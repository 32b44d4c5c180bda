// The cloud request layer: addresses, routes, reply reading, error texts and time limits,
// against a stand-in service on 127.0.0.1.
#include "cloud/cloud.h"

#include <gtest/gtest.h>

#include "zorvik/test_support/stand_in.h"

using namespace zorvik;
using namespace std::chrono_literals;
using test_support::reply;
using test_support::StandIn;

TEST(CloudJoin, KeepsOnlySchemeAndHostOfTheBase) {
    struct Case {
        const char* base;
        const char* path;
        const char* want;
    };
    const Case cases[] = {
        {"https://api.zorvik.dev/cleanup", "shares", "https://api.zorvik.dev/shares"},
        {"api.zorvik.dev/cleanup/", "/shares", "https://api.zorvik.dev/shares"},
        {"  http://127.0.0.1:8080//  ", "shares", "http://127.0.0.1:8080/shares"},
        {"https://h/x", "///organizations", "https://h/organizations"},
        {"", "shares", "https:///shares"},
        {"\u00a0https://h:1/a/b?c=d\u3000", "x", "https://h:1/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(cloud::join_url(c.base, c.path), c.want) << c.base;
}

TEST(CloudJoin, FilledValuesStayOneSegment) {
    EXPECT_EQ(cloud::route("organizations/{}", {"a/b"}), "organizations/a%2Fb");
    EXPECT_EQ(cloud::route("shares/{}/assets/{}", {"x?y#z", "0"}), "shares/x%3Fy%23z/assets/0");
    EXPECT_EQ(cloud::route("shares/{}", {".."}), "shares/%2E%2E");
    EXPECT_EQ(cloud::route("shares/{}", {"é %"}), "shares/%C3%A9%20%25");
    EXPECT_EQ(cloud::route("shares/{}", {"sh_1-A.b~"}), "shares/sh_1-A.b~");
}

TEST(CloudErrors, ServiceErrorText) {
    struct Case {
        std::uint16_t status;
        const char* body;
        const char* want;
    };
    const Case cases[] = {
        {404, R"({"detail":"no such share"})", "no such share"},
        {422, R"({"detail":["x"],"error":"bad"})", "the service answered 422"},
        {422, R"({"error":"bad"})", "bad"},
        {422, R"({"detail":""})", ""},
        {500, R"({"detail":null,"error":"e"})", "the service answered 500"},
        {500, "not json", "the service answered 500"},
        {400, "[1,2]", "the service answered 400"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cloud::service_error_text(c.status, cloud::reply_body(c.body)), c.want) << c.body;
}

TEST(CloudRequests, RepliesOfEveryKindAreRead) {
    StandIn service([](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/detail") return reply(res, 404, R"({"detail":"gone"})");
        if (req.path == "/html") {
            res.status = 500;
            return res.set_content("<html>oops</html>", "text/html");
        }
        if (req.path == "/empty") return reply(res, 204, "");
        if (req.path == "/huge") {
            res.status = 200;
            return res.set_content("[" + std::string(11 * 1024 * 1024, ' ') + "]", "application/json");
        }
        reply(res, 200, R"({"ok":true})");
    });
    const cloud::Agent agent = cloud::service_agent();
    auto r = cloud::send_service_request(agent, cloud::RequestBody::none(), service.base() + "/detail", "tok");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(cloud::service_error_text(r->status, r->body), "gone");

    r = cloud::send_service_request(agent, cloud::RequestBody::none(), service.base() + "/html", "tok");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
    ASSERT_NE(r->body.as_object(), nullptr);
    EXPECT_TRUE(r->body.as_object()->empty());
    EXPECT_EQ(cloud::service_error_text(r->status, r->body), "the service answered 500");

    r = cloud::send_service_request(agent, cloud::RequestBody::del(), service.base() + "/empty", "tok");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 204);
    EXPECT_TRUE(r->body.as_object()->empty());

    // over the cap: the status stands, the body reads as an empty object
    r = cloud::send_service_request(agent, cloud::RequestBody::none(), service.base() + "/huge", "tok");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    ASSERT_NE(r->body.as_object(), nullptr);

    const auto seen = service.requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].authorization, "Bearer tok");
    EXPECT_EQ(seen[2].method, "DELETE");
}

TEST(CloudRequests, SignInPostCarriesNoCredentialAndBytesTheirType) {
    StandIn service([](const httplib::Request&, httplib::Response& res) { reply(res, 200, "{}"); });
    auto r = cloud::request_json(cloud::service_agent(), service.base() + "/auth", R"({"email":"a@b.c"})");
    ASSERT_TRUE(r);
    cloud::RequestBody bytes;
    bytes.kind = cloud::RequestBody::Kind::Bytes;
    bytes.content_type = "image/png";
    bytes.bytes = std::string("\x89PNG", 4);
    ASSERT_TRUE(cloud::send_service_request(cloud::service_agent(), bytes, service.base() + "/up", "t"));
    const auto seen = service.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].authorization, "");
    EXPECT_EQ(seen[0].content_type, "application/json");
    EXPECT_EQ(seen[0].body, R"({"email":"a@b.c"})");
    EXPECT_EQ(seen[1].method, "PUT");
    EXPECT_EQ(seen[1].content_type, "image/png");
    EXPECT_EQ(seen[1].body, std::string("\x89PNG", 4));
}

TEST(CloudRequests, EveryPhaseHasALimit) {
    StandIn service([](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/stall") std::this_thread::sleep_for(1500ms);
        reply(res, 200, R"({"ok":true})");
    });
    const std::string stall = service.base() + "/stall";

    cloud::Agent whole{.connect_ms = 1000, .total_ms = 300};
    auto r = cloud::send_service_request(whole, cloud::RequestBody::none(), stall, "t");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("timed out"), std::string::npos) << r.error();

    cloud::Agent head{.connect_ms = 1000, .total_ms = 0, .head_ms = 300};
    r = cloud::request_json(head, stall, "{}");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the service did not answer within 0.3 s");

    // a body that trickles out past its sending limit
    cloud::Agent send{.connect_ms = 1000, .total_ms = 0, .send_ms = 300, .head_ms = 300, .body_ms = 300};
    cloud::RequestBody slow;
    slow.kind = cloud::RequestBody::Kind::Bytes;
    slow.content_type = "application/octet-stream";
    slow.source_size = 100;
    slow.source = [n = 0](char* buf, std::size_t) mutable -> Result<std::size_t> {
        std::this_thread::sleep_for(100ms);
        if (n++ == 100) return std::size_t{0};
        buf[0] = 'x';
        return std::size_t{1};
    };
    r = cloud::send_service_request(send, slow, service.base() + "/up", "t");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "sending the request took longer than 0.3 s");

    // the same limits pass a body that is out in time and a prompt reply
    cloud::RequestBody quick = slow;
    quick.source = [left = std::size_t{100}](char* buf, std::size_t cap) mutable -> Result<std::size_t> {
        const std::size_t n = std::min(cap, left);
        std::fill(buf, buf + n, 'y');
        left -= n;
        return n;
    };
    r = cloud::send_service_request(send, quick, service.base() + "/up", "t");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(service.requests().back().body, std::string(100, 'y'));

    // a source that fails ends the request with its reason
    cloud::RequestBody broken = slow;
    broken.source = [](char*, std::size_t) -> Result<std::size_t> { return fail("disk gone"); };
    r = cloud::send_service_request(send, broken, service.base() + "/up", "t");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the request body could not be read: disk gone");
}

TEST(CloudRequests, NoServiceIsATransportFailure) {
    int port = 0;
    {
        StandIn gone([](const httplib::Request&, httplib::Response&) {});
        port = gone.port();
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/shares";
    auto r = cloud::send_service_request(cloud::service_agent(), cloud::RequestBody::none(), url, "t");
    ASSERT_FALSE(r);
    EXPECT_EQ(cloud::unreachable_detail(url, r.error()).rfind("could not reach " + url + " (", 0), 0u);
}
