#pragma once
// A stand-in for the cloud services on 127.0.0.1 that records every request and answers
// through a handler the test gives.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorvik::test_support {

struct Recorded {
    std::string method;
    std::string path;  // as sent, percent-encoding kept
    std::string body;
    std::string content_type;
    std::string authorization;
    httplib::Headers headers;
};

class StandIn {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit StandIn(Handler handler) : handler_(std::move(handler)) {
        auto record = [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mu_);
                seen_.push_back({req.method, req.target.empty() ? req.path : req.target, req.body,
                                 req.get_header_value("content-type"), req.get_header_value("authorization"),
                                 req.headers});
            }
            handler_(req, res);
        };
        server_.Get(".*", record);
        server_.Post(".*", record);
        server_.Put(".*", record);
        server_.Patch(".*", record);
        server_.Delete(".*", record);
        server_.set_payload_max_length(200u * 1024 * 1024);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StandIn() {
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    std::vector<Recorded> requests() const {
        std::lock_guard lock(mu_);
        return seen_;
    }
    // Sleeps up to `d`, ending early when the stand-in stops.
    void stall(std::chrono::milliseconds d) const {
        const auto end = std::chrono::steady_clock::now() + d;
        while (!stopping_ && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

private:
    Handler handler_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mu_;
    std::vector<Recorded> seen_;
    std::atomic<bool> stopping_{false};
};

inline void reply(httplib::Response& res, int status, const std::string& json) {
    res.status = status;
    if (!json.empty()) res.set_content(json, "application/json");
}

}  // namespace zorvik::test_support
