#include <fmt/format.h>

#include "share/share.h"
#include "zorvik/common/text.h"

namespace zorvik::share {

namespace {

std::optional<std::string> opt_text(const json::Value& v, std::string_view key) { return cloud::string_member(v, key); }

}  // namespace

std::optional<events::ShareRecipient> parse_share_recipient(const json::Value& v) {
    auto email = cloud::nonempty_string(v, "email");
    if (!email) return std::nullopt;
    return events::ShareRecipient{std::move(*email), cloud::nonempty_string(v, "firstSeenAt")};
}

std::optional<events::ShareRecord> parse_share_record(const json::Value& v) {
    auto id = cloud::string_member(v, "id");
    if (!id) return std::nullopt;
    events::ShareRecord r;
    r.id = std::move(*id);
    r.kind = opt_text(v, "kind").value_or("");
    r.title = opt_text(v, "title");
    r.bytes = cloud::count_member(v, "bytes").value_or(0);
    r.created_at = opt_text(v, "createdAt").value_or("");
    r.expires_at = opt_text(v, "expiresAt").value_or("");
    r.published_at = opt_text(v, "publishedAt");
    r.revoked_at = opt_text(v, "revokedAt");
    r.visibility = cloud::nonempty_string(v, "visibility").value_or("link");
    r.organization_id = opt_text(v, "organizationId");
    if (const json::Value* list = cloud::member(v, "recipients"); list != nullptr && list->as_array() != nullptr)
        for (const json::Value& e : *list->as_array())
            if (auto rec = parse_share_recipient(e)) r.recipients.push_back(std::move(*rec));
    return r;
}

std::vector<events::ShareRecord> collect_share_records(const json::Value* array) {
    std::vector<events::ShareRecord> out;
    if (array == nullptr || array->as_array() == nullptr) return out;
    for (const json::Value& e : *array->as_array())
        if (auto r = parse_share_record(e)) out.push_back(std::move(*r));
    return out;
}

events::ShareOutcome share_failure(events::ShareOutcome::Outcome o, std::string detail) {
    events::ShareOutcome r;
    r.outcome = o;
    r.detail = std::move(detail);
    return r;
}

events::ShareOutcome share_status_outcome(std::uint16_t status, const json::Value& body) {
    using O = events::ShareOutcome::Outcome;
    const O o = status == 401   ? O::Unauthorized
                : status == 413 ? O::TooLarge
                : status == 507 ? O::QuotaFull
                                : O::Refused;
    return share_failure(o, cloud::service_error_text(status, body));
}

std::string diagnostic_text(const events::ShareOutcome& o) {
    using O = events::ShareOutcome::Outcome;
    switch (o.outcome) {
        case O::Ready:
            return fmt::format(
                "Ready {{ id: {}, url: {}, expires_at: {}, rewritten: {}, missing: {}, visibility: {}, notified: {} }}",
                debug_quoted(o.id), debug_quoted(o.url), debug_quoted(o.expires_at), o.rewritten, o.missing,
                debug_quoted(o.visibility), o.notified);
        case O::NoAccount: return "NoAccount";
        case O::PartlyUploaded:
            return fmt::format("PartlyUploaded {{ id: {}, detail: {} }}", debug_quoted(o.id), debug_quoted(o.detail));
        case O::NotDeliverable: return fmt::format("NotDeliverable {{ detail: {} }}", debug_quoted(o.detail));
        case O::NothingToShare: return fmt::format("NothingToShare {{ detail: {} }}", debug_quoted(o.detail));
        case O::TooLarge: return fmt::format("TooLarge {{ detail: {} }}", debug_quoted(o.detail));
        case O::Unauthorized: return fmt::format("Unauthorized {{ detail: {} }}", debug_quoted(o.detail));
        case O::QuotaFull: return fmt::format("QuotaFull {{ detail: {} }}", debug_quoted(o.detail));
        case O::Refused: return fmt::format("Refused {{ detail: {} }}", debug_quoted(o.detail));
        case O::Unreachable: return fmt::format("Unreachable {{ detail: {} }}", debug_quoted(o.detail));
    }
    return {};
}

events::ShareOutcome as_partly_uploaded(const std::string& share_id, const events::ShareOutcome& failure) {
    using O = events::ShareOutcome::Outcome;
    events::ShareOutcome r;
    r.outcome = O::PartlyUploaded;
    r.id = share_id;
    switch (failure.outcome) {
        case O::TooLarge:
        case O::Unauthorized:
        case O::QuotaFull:
        case O::Refused:
        case O::Unreachable: r.detail = failure.detail; break;
        default: r.detail = diagnostic_text(failure);
    }
    return r;
}

events::ShareListOutcome list_shares(const cloud::Agent& agent, std::string_view base, const std::string& token) {
    using O = events::ShareListOutcome::Outcome;
    const std::string url = cloud::join_url(base, "shares");
    auto reply = cloud::send_service_request(agent, cloud::RequestBody::none(), url, token);
    events::ShareListOutcome r;
    if (!reply) {
        r.outcome = O::Unreachable;
        r.detail = cloud::unreachable_detail(url, reply.error());
        return r;
    }
    // A reply that cannot be read is a failure; a readable one whose "shares" is not a list
    // is an empty list.
    if (auto missing = cloud::missing_list(*reply, ""); reply->status == 200 && missing) {
        r.outcome = O::Refused;
        r.detail = *missing;
        return r;
    }
    if (reply->status == 200) {
        r.outcome = O::Shares;
        r.shares = collect_share_records(cloud::member(reply->body, "shares"));
        r.bytes_used = cloud::count_member(reply->body, "bytesUsed").value_or(0);
        r.bytes_limit = cloud::count_member(reply->body, "bytesLimit").value_or(0);
        return r;
    }
    r.outcome = reply->status == 401 ? O::Unauthorized : O::Refused;
    r.detail = cloud::service_error_text(reply->status, reply->body);
    return r;
}

events::RevokeOutcome revoke_share(const cloud::Agent& agent, std::string_view base, const std::string& token,
                                   const std::string& id) {
    using O = events::RevokeOutcome::Outcome;
    const std::string url = cloud::join_url(base, cloud::route("shares/{}", {id}));
    auto reply = cloud::send_service_request(agent, cloud::RequestBody::del(), url, token);
    events::RevokeOutcome r;
    if (!reply) {
        r.outcome = O::Unreachable;
        r.detail = cloud::unreachable_detail(url, reply.error());
        return r;
    }
    if (reply->status == 200 || reply->status == 204) {
        r.outcome = O::Gone;
        r.id = id;
        return r;
    }
    r.outcome = reply->status == 401 ? O::Unauthorized : reply->status == 404 ? O::NotFound : O::Refused;
    r.detail = cloud::service_error_text(reply->status, reply->body);
    return r;
}

}  // namespace zorvik::share
