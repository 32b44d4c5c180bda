#pragma once
// A summarising stand-in on 127.0.0.1: records each request and answers with the reply
// the test set, after an optional delay.
#include <fmt/format.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorvik::test_support {

class SummarizeServer {
public:
    struct Seen {
        std::string path;
        std::string body;
        httplib::Headers headers;
        bool has(const std::string& h) const { return headers.find(h) != headers.end(); }
        std::string header(const std::string& h) const {
            auto it = headers.find(h);
            return it == headers.end() ? std::string() : it->second;
        }
    };

    SummarizeServer() {
        srv_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            Reply r;
            {
                std::lock_guard lk(mu_);
                seen_.push_back({req.path, req.body, req.headers});
                r = reply_;
            }
            if (r.delay.count() > 0) std::this_thread::sleep_for(r.delay);
            res.status = r.status;
            res.set_content(r.body, r.content_type);
        });
        port_ = srv_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { srv_.listen_after_bind(); });
        while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~SummarizeServer() {
        srv_.stop();
        thread_.join();
    }

    std::string base() const { return fmt::format("http://127.0.0.1:{}", port_); }
    void reply(int status, std::string body, std::string content_type = "application/json",
               std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
        std::lock_guard lk(mu_);
        reply_ = {status, std::move(body), std::move(content_type), delay};
    }
    std::vector<Seen> seen() {
        std::lock_guard lk(mu_);
        return seen_;
    }

private:
    struct Reply {
        int status = 200;
        std::string body = R"({"text":"- notes","model":"m","provider":"p"})";
        std::string content_type = "application/json";
        std::chrono::milliseconds delay{0};
    };
    httplib::Server srv_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mu_;
    Reply reply_;
    std::vector<Seen> seen_;
};

}  // namespace zorvik::test_support
