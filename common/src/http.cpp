#include "zorvik/common/http.h"

#include <fmt/format.h>

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "zorvik/common/text.h"

namespace zorvik {
namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    const HttpSink* sink = nullptr;
    const HttpProgress* progress = nullptr;
    std::string body;
    HttpResponse* response = nullptr;
    bool aborted_by_sink = false;
    const HttpHead* head = nullptr;
    CURL* handle = nullptr;
    bool head_seen = false;
    const HttpRequest* req = nullptr;
    // phase timing: the body is out once the source is spent; the head starts the reply
    using Instant = std::chrono::steady_clock::time_point;
    Instant started{};
    std::optional<Instant> body_sent;
    std::optional<Instant> first_header;
    std::string phase_failure;  // set when a phase limit stopped the transfer
    std::optional<Error> source_error;
    bool over_cap = false;
};

// Hands the status and headers to the head callback once; false stops the transfer.
bool pass_head(Transfer* t) {
    if (t->head == nullptr || !*t->head || t->head_seen) return true;
    t->head_seen = true;
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &t->response->status);
    return (*t->head)(*t->response);
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    if (!pass_head(t)) {
        t->aborted_by_sink = true;
        return 0;
    }
    if (t->sink != nullptr) {
        if (!(*t->sink)(std::string_view(data, len))) {
            t->aborted_by_sink = true;
            return 0;
        }
    } else {
        const std::uint64_t cap = t->req->max_body_bytes;
        if (cap > 0 && t->body.size() + len > cap) {
            t->over_cap = true;
            t->body.clear();
            return 0;
        }
        t->body.append(data, len);
    }
    return len;
}

size_t on_read(char* buf, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    auto got = t->req->body_source(buf, size * n);
    if (!got) {
        t->source_error = got.error();
        return CURL_READFUNC_ABORT;
    }
    if (*got == 0 && !t->body_sent) t->body_sent = std::chrono::steady_clock::now();
    return *got;
}

std::string seconds_text(long ms) { return fmt::format("{:g}", static_cast<double>(ms) / 1000.0); }

bool phases_limited(const HttpRequest& r) {
    return r.send_timeout_ms > 0 || r.head_timeout_ms > 0 || r.body_timeout_ms > 0;
}

// The name of the phase whose limit has passed, or "" while every phase is in time.
std::string overdue_phase(Transfer* t) {
    const auto now = std::chrono::steady_clock::now();
    const HttpRequest& r = *t->req;
    auto over = [&](Transfer::Instant since, long limit_ms) {
        return limit_ms > 0 && now - since > std::chrono::milliseconds(limit_ms);
    };
    if (t->first_header) {
        if (over(*t->first_header, r.body_timeout_ms))
            return "reading the reply took longer than " + seconds_text(r.body_timeout_ms) + " s";
        return {};
    }
    const bool streams = static_cast<bool>(r.body_source);
    if (streams && !t->body_sent) {
        if (over(t->started, r.send_timeout_ms))
            return "sending the request took longer than " + seconds_text(r.send_timeout_ms) + " s";
        return {};
    }
    const Transfer::Instant sent = t->body_sent ? *t->body_sent : t->started;
    if (over(sent, r.head_timeout_ms))
        return "the service did not answer within " + seconds_text(r.head_timeout_ms) + " s";
    return {};
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    if (!t->first_header) t->first_header = std::chrono::steady_clock::now();
    std::string_view line(data, len);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string name = ascii_lower(trim(line.substr(0, colon)));
        std::string value(trim(line.substr(colon + 1)));
        t->response->headers.emplace_back(std::move(name), std::move(value));
    } else if (line.starts_with("HTTP/")) {
        t->response->headers.clear();  // a new response after a redirect or 100-continue
    }
    return len;
}

int on_progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->progress != nullptr && *t->progress)
        (*t->progress)(static_cast<std::uint64_t>(dlnow), static_cast<std::uint64_t>(dltotal));
    if (phases_limited(*t->req)) {
        std::string late = overdue_phase(t);
        if (!late.empty()) {
            t->phase_failure = std::move(late);
            return 1;
        }
    }
    return 0;
}

Result<HttpResponse> perform(const HttpRequest& req, const HttpSink* sink, const HttpProgress* progress,
                             const HttpHead* head = nullptr) {
    global_init();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return fail("could not start an HTTP request");
    CURL* h = curl.get();

    HttpResponse response;
    Transfer t{sink, progress, {}, &response, false, head, h, false};
    t.req = &req;
    t.started = std::chrono::steady_clock::now();
    char errbuf[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, req.connect_timeout_ms);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, req.timeout_ms);
    // No transfer is ever unbounded: without a limit of its own a transfer that stops moving
    // ends after the default stall time.
    const bool own_floor = req.low_speed_bytes > 0 && req.low_speed_seconds > 0;
    const long floor_bytes = own_floor ? req.low_speed_bytes : 1;
    const long floor_seconds = own_floor ? req.low_speed_seconds : kDefaultStallSeconds;
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, floor_bytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, floor_seconds);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    if (req.follow_redirects) {
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    if (req.method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    if (req.body_source) {
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, on_read);
        curl_easy_setopt(h, CURLOPT_READDATA, &t);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(req.body_source_size));
    } else if (!req.body.empty() || req.method == "POST" || req.method == "PUT" || req.method == "PATCH") {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    }
    curl_slist* headers = nullptr;
    // curl drops "Name:" with nothing after it; "Name;" sends the header with an empty value.
    for (const auto& [name, value] : req.headers)
        headers = curl_slist_append(headers, (value.empty() ? name + ";" : name + ": " + value).c_str());
    headers = curl_slist_append(headers, "Expect:");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_guard(headers, curl_slist_free_all);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    if ((progress != nullptr && *progress) || phases_limited(req)) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    }

    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK && t.over_cap) {
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
        response.body_over_cap = true;
        return response;
    }
    if (rc != CURLE_OK) {
        if (t.aborted_by_sink) return fail("the transfer was stopped");
        if (!t.phase_failure.empty()) return fail(std::move(t.phase_failure));
        if (t.source_error)
            return std::unexpected(Error("the request body could not be read", std::move(*t.source_error)));
        if (rc == CURLE_OPERATION_TIMEDOUT && errbuf[0] != '\0' &&
            std::string_view(errbuf).starts_with("Operation too slow"))
            return fail(
                fmt::format("the transfer stalled: under {} bytes a second for {} s", floor_bytes, floor_seconds));
        std::string msg = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        return fail(std::move(msg));
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    if (!pass_head(&t)) return fail("the transfer was stopped");
    response.body = std::move(t.body);
    return response;
}

}  // namespace

std::string HttpResponse::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (n == name) return v;
    return {};
}

Result<HttpResponse> http_request(const HttpRequest& req) { return perform(req, nullptr, nullptr); }

Result<HttpResponse> http_stream(const HttpRequest& req, const HttpSink& sink, const HttpProgress& progress,
                                 const HttpHead& head) {
    return perform(req, &sink, &progress, &head);
}

}  // namespace zorvik
