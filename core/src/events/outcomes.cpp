#include "events/outcomes.h"

#include "events/enums.h"
#include "events/records.h"

namespace zorvik::events {

namespace {

// Opens the outcome object: {"outcome":"…"
template <typename E>
void open(JsonWriter& w, E outcome) {
    w.begin_object().member("outcome", wire_name(outcome));
}

void share_members(JsonWriter& w, const ShareRecord& r) {
    w.member("id", r.id)
        .member("kind", r.kind)
        .member("title", r.title)
        .member("bytes", r.bytes)
        .member("created_at", r.created_at)
        .member("expires_at", r.expires_at)
        .member("published_at", r.published_at)
        .member("revoked_at", r.revoked_at)
        .member("visibility", r.visibility)
        .member("organization_id", r.organization_id);
    write_list(w, "recipients", r.recipients);
}

}  // namespace

std::string_view wire_name(SignInStartOutcome::Outcome o) {
    static constexpr std::string_view names[] = {"sent", "rate_limited", "refused", "unreachable"};
    return name_in(names, o);
}
std::string_view wire_name(SignInVerifyOutcome::Outcome o) {
    static constexpr std::string_view names[] = {"signed_in",    "bad_code", "code_expired",
                                                 "rate_limited", "refused",  "unreachable"};
    return name_in(names, o);
}
std::string_view wire_name(ShareOutcome::Outcome o) {
    static constexpr std::string_view names[] = {
        "ready",     "partly_uploaded", "no_account", "not_deliverable", "nothing_to_share",
        "too_large", "unauthorized",    "quota_full", "refused",         "unreachable"};
    return name_in(names, o);
}
std::string_view wire_name(ShareListOutcome::Outcome o) {
    static constexpr std::string_view names[] = {"shares", "no_account", "unauthorized", "refused", "unreachable"};
    return name_in(names, o);
}
std::string_view wire_name(RevokeOutcome::Outcome o) {
    static constexpr std::string_view names[] = {"gone",         "not_found", "no_account",
                                                 "unauthorized", "refused",   "unreachable"};
    return name_in(names, o);
}
std::string_view wire_name(TeamsOverviewOutcome::Outcome o) {
    static constexpr std::string_view names[] = {"ready", "no_account", "unauthorized", "refused", "unreachable"};
    return name_in(names, o);
}
std::string_view wire_name(TeamDetailOutcome::Outcome o) {
    static constexpr std::string_view names[] = {"ready",        "not_found", "no_account",
                                                 "unauthorized", "refused",   "unreachable"};
    return name_in(names, o);
}
std::string_view wire_name(TeamSharesOutcome::Outcome o) {
    static constexpr std::string_view names[] = {"ready",        "not_found", "no_account",
                                                 "unauthorized", "refused",   "unreachable"};
    return name_in(names, o);
}
std::string_view wire_name(TeamOutcome::Outcome o) {
    static constexpr std::string_view names[] = {"ok",         "not_found",    "forbidden", "conflict",
                                                 "no_account", "unauthorized", "refused",   "unreachable"};
    return name_in(names, o);
}

void write_json(JsonWriter& w, const SignInStartOutcome& r) {
    using O = SignInStartOutcome::Outcome;
    open(w, r.outcome);
    switch (r.outcome) {
        case O::Sent: w.member("delivered", r.delivered).member("expires_at", r.expires_at); break;
        case O::RateLimited: w.member("retry_after", r.retry_after); break;
        case O::Refused:
        case O::Unreachable: w.member("detail", r.detail); break;
    }
    w.end_object();
}

void write_json(JsonWriter& w, const SignInVerifyOutcome& r) {
    open(w, r.outcome);
    if (r.outcome == SignInVerifyOutcome::Outcome::SignedIn) {
        w.member("created", r.created);
    } else {
        w.member("detail", r.detail);
    }
    w.end_object();
}

void write_json(JsonWriter& w, const ShareOutcome& r) {
    using O = ShareOutcome::Outcome;
    open(w, r.outcome);
    switch (r.outcome) {
        case O::Ready:
            w.member("id", r.id)
                .member("url", r.url)
                .member("expires_at", r.expires_at)
                .member("rewritten", r.rewritten)
                .member("missing", r.missing)
                .member("visibility", r.visibility)
                .member("notified", r.notified);
            break;
        case O::PartlyUploaded: w.member("id", r.id).member("detail", r.detail); break;
        case O::NoAccount: break;
        default: w.member("detail", r.detail); break;
    }
    w.end_object();
}

void write_json(JsonWriter& w, const ShareRecipient& r) {
    w.begin_object().member("email", r.email).member("first_seen_at", r.first_seen_at).end_object();
}

void write_json(JsonWriter& w, const ShareRecord& r) {
    w.begin_object();
    share_members(w, r);
    w.end_object();
}

void serialize_share_list(JsonWriter& w, const ShareListOutcome& r) {
    using O = ShareListOutcome::Outcome;
    open(w, r.outcome);
    switch (r.outcome) {
        case O::Shares:
            write_list(w, "shares", r.shares);
            w.member("bytes_used", r.bytes_used).member("bytes_limit", r.bytes_limit);
            break;
        case O::NoAccount: break;
        default: w.member("detail", r.detail); break;
    }
    w.end_object();
}

void serialize_revoke_outcome(JsonWriter& w, const RevokeOutcome& r) {
    using O = RevokeOutcome::Outcome;
    open(w, r.outcome);
    switch (r.outcome) {
        case O::Gone: w.member("id", r.id); break;
        case O::NoAccount: break;
        default: w.member("detail", r.detail); break;
    }
    w.end_object();
}

void write_json(JsonWriter& w, const Organization& r) {
    w.begin_object()
        .member("id", r.id)
        .member("name", r.name)
        .member("slug", r.slug)
        .member("role", r.role)
        .member("members", r.members)
        .member("created_at", r.created_at)
        .end_object();
}

void write_json(JsonWriter& w, const TeamInvitation& r) {
    w.begin_object().member("id", r.id);
    serialize_entry_team_object(w, "organization", r.organization.id, r.organization.name);
    w.member("role", r.role).member("invited_at", r.invited_at).member("expires_at", r.expires_at).end_object();
}

void write_json(JsonWriter& w, const TeamMember& r) {
    w.begin_object()
        .member("account_id", r.account_id)
        .member("email", r.email)
        .member("role", r.role)
        .member("joined_at", r.joined_at)
        .member("mine", r.mine)
        .end_object();
}

void write_json(JsonWriter& w, const TeamInvite& r) {
    w.begin_object()
        .member("id", r.id)
        .member("email", r.email)
        .member("role", r.role)
        .member("created_at", r.created_at)
        .member("expires_at", r.expires_at)
        .end_object();
}

void serialize_team_share(JsonWriter& w, const TeamShare& r) {
    w.begin_object();
    share_members(w, r.share);
    w.member("shared_by", r.shared_by).member("mine", r.mine).member("can_revoke", r.can_revoke).end_object();
}

void serialize_teams_overview(JsonWriter& w, const TeamsOverviewOutcome& r) {
    using O = TeamsOverviewOutcome::Outcome;
    open(w, r.outcome);
    switch (r.outcome) {
        case O::Ready:
            write_list(w, "organizations", r.organizations);
            write_list(w, "invitations", r.invitations);
            break;
        case O::NoAccount: break;
        default: w.member("detail", r.detail); break;
    }
    w.end_object();
}

void serialize_team_detail(JsonWriter& w, const TeamDetailOutcome& r) {
    using O = TeamDetailOutcome::Outcome;
    open(w, r.outcome);
    switch (r.outcome) {
        case O::Ready:
            w.member("id", r.id).member("name", r.name).member("slug", r.slug).member("role", r.role);
            write_list(w, "members", r.members);
            write_list(w, "invites", r.invites);
            break;
        case O::NotFound:
        case O::NoAccount: break;
        default: w.member("detail", r.detail); break;
    }
    w.end_object();
}

void serialize_team_shares(JsonWriter& w, const TeamSharesOutcome& r) {
    using O = TeamSharesOutcome::Outcome;
    open(w, r.outcome);
    switch (r.outcome) {
        case O::Ready: write_list(w, "shares", r.shares); break;
        case O::NotFound:
        case O::NoAccount: break;
        default: w.member("detail", r.detail); break;
    }
    w.end_object();
}

void write_json(JsonWriter& w, const TeamOutcome& r) {
    using O = TeamOutcome::Outcome;
    open(w, r.outcome);
    switch (r.outcome) {
        case O::Ok: w.member("id", r.id); break;
        case O::NotFound:
        case O::NoAccount: break;
        default: w.member("detail", r.detail); break;
    }
    w.end_object();
}

}  // namespace zorvik::events
