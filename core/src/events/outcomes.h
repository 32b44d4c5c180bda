#pragma once
// Outcome records of the account, share and team services. Each is written as an object
// whose first member "outcome" names the outcome; the members that follow depend on it,
// so only the members of the record's outcome are read when writing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorvik/common/json_writer.h"

namespace zorvik::events {

// ---- sign-in ----

struct SignInStartOutcome {
    enum class Outcome { Sent, RateLimited, Refused, Unreachable };
    Outcome outcome = Outcome::Sent;
    bool delivered = false;   // sent
    std::string expires_at;   // sent
    std::string retry_after;  // rate_limited
    std::string detail;       // refused, unreachable
};

struct SignInVerifyOutcome {
    enum class Outcome { SignedIn, BadCode, CodeExpired, RateLimited, Refused, Unreachable };
    Outcome outcome = Outcome::SignedIn;
    bool created = false;  // signed_in
    std::string detail;    // all others
};

// ---- shares ----

struct ShareOutcome {
    enum class Outcome {
        Ready,
        PartlyUploaded,
        NoAccount,
        NotDeliverable,
        NothingToShare,
        TooLarge,
        Unauthorized,
        QuotaFull,
        Refused,
        Unreachable
    };
    Outcome outcome = Outcome::Ready;
    std::string id;          // ready, partly_uploaded
    std::string url;         // ready
    std::string expires_at;  // ready
    std::uint32_t rewritten = 0;
    std::uint32_t missing = 0;
    std::string visibility;  // ready
    std::uint32_t notified = 0;
    std::string detail;  // partly_uploaded and the refusals
};

struct ShareRecipient {
    std::string email;
    std::optional<std::string> first_seen_at;
};

struct ShareRecord {
    std::string id;
    std::string kind;
    std::optional<std::string> title;
    std::uint64_t bytes = 0;
    std::string created_at;
    std::string expires_at;
    std::optional<std::string> published_at;
    std::optional<std::string> revoked_at;
    std::string visibility;
    std::optional<std::string> organization_id;
    std::vector<ShareRecipient> recipients;
};

struct ShareListOutcome {
    enum class Outcome { Shares, NoAccount, Unauthorized, Refused, Unreachable };
    Outcome outcome = Outcome::Shares;
    std::vector<ShareRecord> shares;
    std::uint64_t bytes_used = 0;
    std::uint64_t bytes_limit = 0;
    std::string detail;
};

struct RevokeOutcome {
    enum class Outcome { Gone, NotFound, NoAccount, Unauthorized, Refused, Unreachable };
    Outcome outcome = Outcome::Gone;
    std::string id;      // gone
    std::string detail;  // not_found and the refusals
};

// ---- teams ----

struct Organization {
    std::string id;
    std::string name;
    std::string slug;
    std::string role;
    std::uint32_t members = 0;
    std::string created_at;
};

struct TeamRef {
    std::string id;
    std::string name;
};

struct TeamInvitation {
    std::string id;
    TeamRef organization;
    std::string role;
    std::string invited_at;
    std::string expires_at;
};

struct TeamMember {
    std::string account_id;
    std::string email;
    std::string role;
    std::string joined_at;
    bool mine = false;
};

struct TeamInvite {
    std::string id;
    std::string email;
    std::string role;
    std::string created_at;
    std::string expires_at;
};

struct TeamShare {
    ShareRecord share;
    std::string shared_by;
    bool mine = false;
    bool can_revoke = false;
};

struct TeamsOverviewOutcome {
    enum class Outcome { Ready, NoAccount, Unauthorized, Refused, Unreachable };
    Outcome outcome = Outcome::Ready;
    std::vector<Organization> organizations;
    std::vector<TeamInvitation> invitations;
    std::string detail;
};

struct TeamDetailOutcome {
    enum class Outcome { Ready, NotFound, NoAccount, Unauthorized, Refused, Unreachable };
    Outcome outcome = Outcome::Ready;
    std::string id;
    std::string name;
    std::string slug;
    std::string role;
    std::vector<TeamMember> members;
    std::vector<TeamInvite> invites;
    std::string detail;
};

struct TeamSharesOutcome {
    enum class Outcome { Ready, NotFound, NoAccount, Unauthorized, Refused, Unreachable };
    Outcome outcome = Outcome::Ready;
    std::vector<TeamShare> shares;
    std::string detail;
};

struct TeamOutcome {
    enum class Outcome { Ok, NotFound, Forbidden, Conflict, NoAccount, Unauthorized, Refused, Unreachable };
    Outcome outcome = Outcome::Ok;
    std::optional<std::string> id;  // ok
    std::string detail;             // forbidden, conflict and the refusals
};

std::string_view wire_name(SignInStartOutcome::Outcome o);
std::string_view wire_name(SignInVerifyOutcome::Outcome o);
std::string_view wire_name(ShareOutcome::Outcome o);
std::string_view wire_name(ShareListOutcome::Outcome o);
std::string_view wire_name(RevokeOutcome::Outcome o);
std::string_view wire_name(TeamsOverviewOutcome::Outcome o);
std::string_view wire_name(TeamDetailOutcome::Outcome o);
std::string_view wire_name(TeamSharesOutcome::Outcome o);
std::string_view wire_name(TeamOutcome::Outcome o);

void serialize_share_list(JsonWriter& w, const ShareListOutcome& r);
void serialize_revoke_outcome(JsonWriter& w, const RevokeOutcome& r);
void serialize_teams_overview(JsonWriter& w, const TeamsOverviewOutcome& r);
void serialize_team_detail(JsonWriter& w, const TeamDetailOutcome& r);
void serialize_team_shares(JsonWriter& w, const TeamSharesOutcome& r);
void serialize_team_share(JsonWriter& w, const TeamShare& r);

void write_json(JsonWriter& w, const SignInStartOutcome& r);
void write_json(JsonWriter& w, const SignInVerifyOutcome& r);
void write_json(JsonWriter& w, const ShareOutcome& r);
void write_json(JsonWriter& w, const ShareRecipient& r);
void write_json(JsonWriter& w, const ShareRecord& r);
void write_json(JsonWriter& w, const Organization& r);
void write_json(JsonWriter& w, const TeamInvitation& r);
void write_json(JsonWriter& w, const TeamMember& r);
void write_json(JsonWriter& w, const TeamInvite& r);
void write_json(JsonWriter& w, const TeamOutcome& r);
inline void write_json(JsonWriter& w, const ShareListOutcome& r) { serialize_share_list(w, r); }
inline void write_json(JsonWriter& w, const RevokeOutcome& r) { serialize_revoke_outcome(w, r); }
inline void write_json(JsonWriter& w, const TeamsOverviewOutcome& r) { serialize_teams_overview(w, r); }
inline void write_json(JsonWriter& w, const TeamDetailOutcome& r) { serialize_team_detail(w, r); }
inline void write_json(JsonWriter& w, const TeamSharesOutcome& r) { serialize_team_shares(w, r); }
inline void write_json(JsonWriter& w, const TeamShare& r) { serialize_team_share(w, r); }

}  // namespace zorvik::events
