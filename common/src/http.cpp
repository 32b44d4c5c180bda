#include "zorvik/common/http.h"

#include <fmt/format.h>

#include <curl/curl.h>

#include <memory>
#include <mutex>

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
        t->body.append(data, len);
    }
    return len;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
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
    if (!req.body.empty() || req.method == "POST" || req.method == "PUT" || req.method == "PATCH") {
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
    if (progress != nullptr && *progress) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    }

    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        if (t.aborted_by_sink) return fail("the transfer was stopped");
        if (rc == CURLE_OPERATION_TIMEDOUT && errbuf[0] != '\0' && std::string_view(errbuf).starts_with("Operation too slow"))
            return fail(fmt::format("the transfer stalled: under {} bytes a second for {} s", floor_bytes, floor_seconds));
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
