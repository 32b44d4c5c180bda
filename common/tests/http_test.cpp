#include "zorvik/common/http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "zorvik/common/url.h"

using namespace zorvik;

namespace {

class LocalServer {
public:
    LocalServer() {
        srv.Post("/echo", [](const httplib::Request& r, httplib::Response& res) {
            res.set_content(r.get_header_value("x-token") + "|" + r.body, "text/plain");
        });
        srv.Get("/status", [](const httplib::Request&, httplib::Response& res) {
            res.status = 503;
            res.set_content("busy", "text/plain");
        });
        srv.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            res.set_content("late", "text/plain");
        });
        srv.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(200000, 'z'), "application/octet-stream");
        });
        port = srv.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { srv.listen_after_bind(); });
        while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~LocalServer() {
        srv.stop();
        thread.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

    httplib::Server srv;
    int port = 0;
    std::thread thread;
};

}  // namespace

TEST(Http, PostSendsHeadersAndBodyAndStatusIsReturned) {
    LocalServer s;
    HttpRequest req{.method = "POST", .url = s.base() + "/echo"};
    req.headers.push_back({"x-token", "abc"});
    req.body = R"({"a":1})";
    auto r = http_request(req);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, R"(abc|{"a":1})");
    EXPECT_EQ(r->header("content-type"), "text/plain");

    auto busy = http_request({.url = s.base() + "/status"});
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503);
    EXPECT_EQ(busy->body, "busy");
}

TEST(Http, TimeOutsAndRefusalsAreErrorsNotHangs) {
    LocalServer s;
    auto slow = http_request({.url = s.base() + "/slow", .timeout_ms = 200});
    ASSERT_FALSE(slow);
    EXPECT_NE(slow.error().message().find("imed out"), std::string::npos) << slow.error().message();

    const int dead_port = s.port;
    s.srv.stop();
    auto refused = http_request({.url = "http://127.0.0.1:" + std::to_string(dead_port) + "/x", .timeout_ms = 2000});
    EXPECT_FALSE(refused);
}

TEST(Http, StreamDeliversTheBodyInPiecesAndCanBeStopped) {
    LocalServer s;
    std::string got;
    std::uint64_t last_progress = 0;
    auto r = http_stream(
        {.url = s.base() + "/big"},
        [&](std::string_view chunk) {
            got.append(chunk);
            return true;
        },
        [&](std::uint64_t now, std::uint64_t) { last_progress = now; });
    ASSERT_TRUE(r);
    EXPECT_EQ(got.size(), 200000u);
    EXPECT_TRUE(r->body.empty());
    EXPECT_EQ(last_progress, 200000u);

    auto stopped = http_stream({.url = s.base() + "/big"}, [](std::string_view) { return false; });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message(), "the transfer was stopped");
}

TEST(Url, JoinTrimsSlashAndAssumesHttps) {
    struct Case {
        const char* base;
        const char* path;
        const char* want;
    };
    for (const Case& c :
         {Case{"api.example.test/", "/v1/x", "https://api.example.test/v1/x"},
          Case{"http://127.0.0.1:9/", "/v1/x", "http://127.0.0.1:9/v1/x"}, Case{"https://h//", "/p", "https://h/p"}}) {
        EXPECT_EQ(url_join(c.base, c.path), c.want) << c.base;
    }
}
