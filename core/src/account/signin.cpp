#include "account/signin.h"

#include "zorvik/common/chars.h"
#include "zorvik/common/text.h"
#include "zorvik/common/thread.h"

namespace zorvik::account {

bool plausible_email(std::string_view a) {
    if (a.size() < 3 || a.size() > 254) return false;
    const auto at = a.find('@');
    if (at == std::string_view::npos || at == 0 || at == a.size() - 1) return false;
    for (std::size_t i = 0; i < a.size();)
        if (chars::is_white_space(next_scalar(a, i))) return false;
    const std::string_view domain = a.substr(at + 1);
    if (domain.find('@') != std::string_view::npos || domain.find('.') == std::string_view::npos ||
        domain.front() == '.')
        return false;
    return a.back() != '.';
}

std::string sign_in_route_url(std::string_view base, std::string_view route) { return cloud::join_url(base, route); }

events::SignInStartOutcome request_sign_in_code(const cloud::Agent& agent, std::string_view base,
                                                std::string_view email) {
    using O = events::SignInStartOutcome::Outcome;
    const std::string_view address = trim(email);
    if (!plausible_email(address)) return {.outcome = O::Refused, .detail = "that does not look like an email address"};
    const std::string url = sign_in_route_url(base, kStartRoute);
    auto reply = cloud::request_json(agent, url, cloud::string_object({{"email", address}}));
    if (!reply) return {.outcome = O::Unreachable, .detail = cloud::unreachable_detail(url, reply.error())};
    if (reply->status == 429)
        return {.outcome = O::RateLimited,
                .retry_after = cloud::string_member(reply->body, "retry_after").value_or("")};
    if (reply->status == 202)
        return {.outcome = O::Sent,
                .delivered = cloud::flag_member(reply->body, "delivered"),
                .expires_at = cloud::string_member(reply->body, "expires_at").value_or("")};
    return {.outcome = O::Refused, .detail = cloud::service_error_text(reply->status, reply->body)};
}

Verification verify_sign_in_code(const cloud::Agent& agent, std::string_view base, std::string_view email,
                                 std::string_view code) {
    using O = events::SignInVerifyOutcome::Outcome;
    auto failed = [](O o, std::string detail) {
        return Verification{.outcome = {.outcome = o, .detail = std::move(detail)}};
    };
    const std::string_view digits = trim(code);
    bool six = digits.size() == 6;
    for (const char c : digits) six = six && c >= '0' && c <= '9';
    if (!six) return failed(O::BadCode, "a sign-in code is six digits");
    const std::string_view address = trim(email);
    const std::string url = sign_in_route_url(base, kVerifyRoute);
    auto reply = cloud::request_json(agent, url, cloud::string_object({{"email", address}, {"code", digits}}));
    if (!reply) return failed(O::Unreachable, cloud::unreachable_detail(url, reply.error()));
    const std::string detail = cloud::service_error_text(reply->status, reply->body);
    switch (reply->status) {
        case 200: {
            auto token = cloud::string_member(reply->body, "token");
            if (!token || trim(*token).empty())
                return failed(O::Refused, "the service accepted the code but sent no token");
            return Verification{
                .outcome = {.outcome = O::SignedIn, .created = cloud::flag_member(reply->body, "created")},
                .token = std::move(token),
                .email = std::string(address)};
        }
        case 401: return failed(O::BadCode, detail);
        case 410: return failed(O::CodeExpired, detail);
        case 429: return failed(O::RateLimited, detail);
        default: return failed(O::Refused, detail);
    }
}

void sign_in_worker(const SignInJob& job, const SignInSink& sink) {
    const cloud::Agent agent = cloud::service_agent();
    if (job.code) {
        sink(verify_sign_in_code(agent, job.base, job.email, *job.code));
    } else {
        sink(request_sign_in_code(agent, job.base, job.email));
    }
}

bool spawn_sign_in_worker(SignInJob job, SignInSink sink) {
    return spawn_detached([job = std::move(job), sink = std::move(sink)] { sign_in_worker(job, sink); }).has_value();
}

}  // namespace zorvik::account
