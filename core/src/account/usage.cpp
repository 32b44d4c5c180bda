#include "account/usage.h"

#include <fmt/format.h>

#include "cloud/cloud.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/http.h"
#include "zorvik/common/text.h"
#include "zorvik/platform/env.h"
#include "zorvik/common/thread.h"

namespace zorvik::account {

namespace {

// The account files of the assistant hold a few keys; a larger file is not one of them.
constexpr std::uintmax_t kMaxAccountFileBytes = std::uintmax_t{4} << 20;

constexpr std::string_view kSignInMessage = "sign in with Claude Code to see usage";

std::optional<std::string> env_nonblank(std::string_view name) {
    auto v = platform::env_text(name);
    if (!v || trim(*v).empty()) return std::nullopt;
    return std::string(trim(*v));
}

UsageFailure sign_in_failure(std::string detail) { return {std::string(kSignInMessage), std::move(detail), true}; }

std::uint64_t now_millis() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

UsageSettings usage_settings_from_env() {
    UsageSettings s;
    if (auto e = env_nonblank("ZORVIK_USAGE_ENDPOINT")) s.endpoint = *e;
    // the profile folder as the rest of the engine finds it: USERPROFILE, else HOME
    for (const char* name : {"USERPROFILE", "HOME"}) {
        auto v = platform::env_text(name);
        if (v && !v->empty()) {
            s.profile = *v;
            break;
        }
    }
    s.claude_config_dir = env_nonblank("CLAUDE_CONFIG_DIR");
    if (auto ua = env_nonblank("ZORVIK_USAGE_UA")) s.user_agent = *ua;
    return s;
}

UsageState::UsageState(UsageSettings settings, std::shared_ptr<Clock> clock,
                       std::function<std::uint64_t()> unix_seconds)
    : settings_(std::move(settings)), clock_(std::move(clock)), unix_seconds_(std::move(unix_seconds)) {}

bool UsageState::usage_in_flight() {
    bool expected = false;
    return in_flight_.compare_exchange_strong(expected, true);
}

void UsageState::clear_in_flight() { in_flight_.store(false); }

std::optional<UsageReading> UsageState::usage_cache_read(bool fresh_only) const {
    std::lock_guard lock(mu_);
    if (!stored_) return std::nullopt;
    if (fresh_only) {
        const auto age = std::chrono::duration_cast<std::chrono::seconds>(clock_->now() - stored_->second);
        if (age >= kUsageFresh) return std::nullopt;
    }
    return stored_->first;
}

void UsageState::store(const UsageReading& r) {
    std::lock_guard lock(mu_);
    stored_ = std::make_pair(r, clock_->now());
}

std::optional<std::string> UsageState::assistant_email() {
    std::call_once(email_once_, [this] {
        std::filesystem::path file;
        if (settings_.claude_config_dir) {
            file = std::filesystem::path(*settings_.claude_config_dir) / ".claude.json";
        } else if (settings_.profile) {
            file = std::filesystem::path(*settings_.profile) / ".claude.json";
        } else {
            return;
        }
        auto text = read_file(file, ReadOptions{.max_bytes = kMaxAccountFileBytes, .own_only = true});
        if (!text) return;
        auto doc = json::parse(*text);
        if (!doc) return;
        const json::Value* account = cloud::member(*doc, "oauthAccount");
        if (account == nullptr) return;
        auto email = cloud::string_member(*account, "emailAddress");
        if (email && !trim(*email).empty()) email_ = std::string(trim(*email));
    });
    return email_;
}

UsageResult UsageState::fetch_assistant_usage() {
    if (auto fresh = usage_cache_read(true)) return UsageRead{std::move(*fresh), true};
    if (!settings_.profile) return sign_in_failure("no home directory (USERPROFILE is unset)");
    const std::filesystem::path file = std::filesystem::path(*settings_.profile) / ".claude" / ".credentials.json";
    auto text = read_file(file, ReadOptions{.max_bytes = kMaxAccountFileBytes, .own_only = true});
    if (!text) return sign_in_failure(fmt::format("no credentials at {} ({})", file.string(), text.error().display()));
    const std::uint64_t now_ms = now_millis();
    auto doc = json::parse(trim(*text));
    if (!doc) return sign_in_failure("the saved Claude Code credentials are not readable JSON");
    const json::Value* oauth = cloud::member(*doc, "claudeAiOauth");
    if (oauth == nullptr) return sign_in_failure("no Claude subscription is signed in — sign in with Claude Code");
    auto access = cloud::string_member(*oauth, "accessToken");
    if (!access || trim(*access).empty())
        return sign_in_failure("the saved Claude Code sign-in has no access token — sign in again");
    if (auto expires = cloud::count_member(*oauth, "expiresAt"); expires && *expires != 0 && *expires <= now_ms)
        return sign_in_failure("the Claude Code sign-in has expired — open Claude Code to refresh it");
    const std::string token(trim(*access));

    HttpRequest req;
    req.url = cloud::join_url(settings_.endpoint, "api/oauth/usage");
    req.connect_timeout_ms = settings_.connect_ms;
    req.timeout_ms = settings_.total_ms;
    req.max_body_bytes = cloud::kReplyCap;
    req.headers = {{"authorization", "Bearer " + token},
                   {"anthropic-beta", "oauth-2025-04-20"},
                   {"accept", "application/json"},
                   {"content-type", "application/json"},
                   {"user-agent", settings_.user_agent}};
    auto reply = http_request(req);
    UsageFailure failure;
    if (!reply) {
        failure = {"couldn't reach Anthropic — check your connection",
                   "could not reach the endpoint: " + reply.error().display(), false};
    } else {
        json::Value body;  // null unless the reply is JSON within the cap
        if (!reply->body_over_cap)
            if (auto parsed = json::parse(reply->body)) body = std::move(*parsed);
        const long status = reply->status;
        if (status >= 200 && status <= 299) {
            ParsedUsage parsed = parse_usage_reply(body);
            UsageReading r{std::move(parsed.meters), std::move(parsed.credits), unix_seconds_()};
            store(r);
            return UsageRead{std::move(r), false};
        }
        std::string service = "no detail";
        if (const json::Value* error = cloud::member(body, "error"))
            if (auto m = cloud::string_member(*error, "message")) service = *m;
        constexpr std::string_view kProblem = "Anthropic's usage service had a problem — try again later";
        if (status == 401 || status == 403) {
            failure = sign_in_failure(fmt::format("the endpoint answered {} ({})", status, service));
        } else if (status == 429) {
            failure = {"rate limited — try again in a minute", fmt::format("the endpoint answered 429 ({})", service),
                       false};
        } else if (status >= 500 && status <= 599) {
            failure = {std::string(kProblem), fmt::format("the endpoint answered {} ({})", status, service), false};
        } else {
            failure = {std::string(kProblem),
                       fmt::format("the endpoint answered an unexpected {} ({})", status, service), true};
        }
    }
    if (!failure.hard)
        if (auto stored = usage_cache_read(false)) return UsageRead{std::move(*stored), true};
    return failure;
}

namespace {

events::UsagePayload loading_payload(const std::optional<std::string>& email) {
    events::UsagePayload p;
    p.email = email;
    p.status = events::UsageStatus::Loading;
    return p;
}

events::UsagePayload ready_payload(const std::optional<std::string>& email, const UsageReading& r, bool stale) {
    events::UsagePayload p;
    p.email = email;
    p.status = events::UsageStatus::Ready;
    p.meters = r.meters;
    p.credits = r.credits;
    p.fetched_at = r.fetched_at;
    p.stale = stale;
    return p;
}

events::Usage usage_event(events::UsagePayload p) {
    events::Usage e;
    static_cast<events::UsagePayload&>(e) = std::move(p);
    return e;
}

}  // namespace

void UsageState::start_usage_read(const std::shared_ptr<UsageState>& self, const events::Emit& emit) {
    const std::optional<std::string> email = self->assistant_email();
    if (!self->usage_in_flight()) {
        emit(events::Log{"usage: a read is already in flight — re-showing the popup"});
        emit(usage_event(loading_payload(email)));
        return;
    }
    if (auto fresh = self->usage_cache_read(true)) {
        emit(events::Log{fmt::format("usage: cached — {} window(s)", fresh->meters.size())});
        emit(usage_event(ready_payload(email, *fresh, true)));
        self->clear_in_flight();
        return;
    }
    emit(usage_event(loading_payload(email)));
    auto body = [self, emit, email] {
        struct Release {
            UsageState* m;
            ~Release() { m->clear_in_flight(); }
        } release{self.get()};
        UsageResult result = self->fetch_assistant_usage();
        if (auto* read = std::get_if<UsageRead>(&result)) {
            emit(events::Log{fmt::format("usage: {} — {} window(s){}", read->from_store ? "cached" : "fetched",
                                         read->reading.meters.size(), read->reading.credits ? ", credits" : "")});
            emit(usage_event(ready_payload(email, read->reading, read->from_store)));
        } else {
            const auto& f = std::get<UsageFailure>(result);
            emit(events::Log{fmt::format("usage: failed — {}", f.detail)});
            events::UsagePayload p = loading_payload(email);
            p.status = events::UsageStatus::Failed;
            p.error = f.message;
            emit(usage_event(std::move(p)));
        }
    };
    if (!spawn_detached(std::move(body))) {
        self->clear_in_flight();
        events::UsagePayload p = loading_payload(email);
        p.status = events::UsageStatus::Failed;
        p.error = "the usage read could not start";
        emit(usage_event(std::move(p)));
    }
}

}  // namespace zorvik::account
