#include "account/teams.h"

#include <algorithm>

#include "commands/commands.h"
#include "share/share.h"
#include "zorvik/common/thread.h"

namespace zorvik::account {

namespace {

using Kind = TeamCommand::Kind;

std::string text(const json::Value& v, std::string_view key) { return cloud::string_member(v, key).value_or(""); }
std::uint32_t count(const json::Value& v, std::string_view key) {
    return static_cast<std::uint32_t>(cloud::count_member(v, key).value_or(0));
}

template <typename T, typename F>
std::vector<T> collect(const json::Value& body, std::string_view key, F parse) {
    std::vector<T> out;
    const json::Value* list = cloud::member(body, key);
    if (list == nullptr || list->as_array() == nullptr) return out;
    for (const json::Value& e : *list->as_array())
        if (auto r = parse(e)) out.push_back(std::move(*r));
    return out;
}

// Outcomes that every read shares: unauthorized, refused, unreachable.
template <typename Outcome>
Outcome failed_read(typename Outcome::Outcome o, std::string detail) {
    Outcome r;
    r.outcome = o;
    r.detail = std::move(detail);
    return r;
}

// The team kinds stand together in the wire's command list, in the order of Kind.
constexpr std::size_t kFirstTeamTag =
    static_cast<std::size_t>(std::ranges::find(cmd::kCommandTags, "get_teams") - cmd::kCommandTags.begin());
static_assert(cmd::kCommandTags[kFirstTeamTag + static_cast<std::size_t>(Kind::GetTeamShares)] == "get_team_shares");

}  // namespace

std::string_view team_command_tag(Kind k) { return cmd::kCommandTags[kFirstTeamTag + static_cast<std::size_t>(k)]; }

std::optional<events::Organization> parse_organization(const json::Value& v) {
    auto id = cloud::string_member(v, "id");
    if (!id) return std::nullopt;
    return events::Organization{
        *id, text(v, "name"), text(v, "slug"), text(v, "role"), count(v, "members"), text(v, "createdAt")};
}

std::optional<events::TeamInvitation> parse_team_invitation(const json::Value& v) {
    auto id = cloud::string_member(v, "id");
    const json::Value* org = cloud::member(v, "organization");
    if (!id || org == nullptr) return std::nullopt;
    return events::TeamInvitation{*id, events::TeamRef{text(*org, "id"), text(*org, "name")}, text(v, "role"),
                                  text(v, "invitedAt"), text(v, "expiresAt")};
}

std::optional<events::TeamMember> parse_team_member(const json::Value& v) {
    auto id = cloud::string_member(v, "accountId");
    if (!id) return std::nullopt;
    return events::TeamMember{*id, text(v, "email"), text(v, "role"), text(v, "joinedAt"),
                              cloud::flag_member(v, "mine")};
}

std::optional<events::TeamInvite> parse_sent_invite(const json::Value& v) {
    auto id = cloud::string_member(v, "id");
    if (!id) return std::nullopt;
    return events::TeamInvite{*id, text(v, "email"), text(v, "role"), text(v, "createdAt"), text(v, "expiresAt")};
}

std::optional<events::TeamShare> parse_team_share(const json::Value& v) {
    auto record = share::parse_share_record(v);
    if (!record) return std::nullopt;
    return events::TeamShare{std::move(*record), text(v, "sharedBy"), cloud::flag_member(v, "mine"),
                             cloud::flag_member(v, "canRevoke")};
}

TeamStatusClass classify_team_status(std::uint16_t status) {
    switch (status) {
        case 404: return TeamStatusClass::NotFound;
        case 403: return TeamStatusClass::Forbidden;
        case 409:
        case 429: return TeamStatusClass::Conflict;
        case 401: return TeamStatusClass::Unauthorized;
        default: return TeamStatusClass::Refused;
    }
}

namespace {

struct Call {
    std::string url;
    cloud::ServiceResult reply;
};

Call request(const cloud::Agent& agent, std::string_view base, const std::string& token, cloud::RequestBody body,
             const std::string& path) {
    std::string url = cloud::join_url(base, path);
    auto reply = cloud::send_service_request(agent, body, url, token);
    return {std::move(url), std::move(reply)};
}

events::TeamOutcome team_call(const cloud::Agent& agent, std::string_view base, const std::string& token,
                              cloud::RequestBody body, const std::string& path) {
    using O = events::TeamOutcome::Outcome;
    auto [url, reply] = request(agent, base, token, std::move(body), path);
    events::TeamOutcome r;
    if (!reply) {
        r.outcome = O::Unreachable;
        r.detail = cloud::unreachable_detail(url, reply.error());
        return r;
    }
    if (reply->status >= 200 && reply->status <= 299) {
        r.outcome = O::Ok;
        r.id = cloud::string_member(reply->body, "id");
        return r;
    }
    switch (classify_team_status(reply->status)) {
        case TeamStatusClass::NotFound: r.outcome = O::NotFound; return r;
        case TeamStatusClass::Forbidden: r.outcome = O::Forbidden; break;
        case TeamStatusClass::Conflict: r.outcome = O::Conflict; break;
        case TeamStatusClass::Unauthorized: r.outcome = O::Unauthorized; break;
        case TeamStatusClass::Refused: r.outcome = O::Refused; break;
    }
    r.detail = cloud::service_error_text(reply->status, reply->body);
    return r;
}

// A read: 200 builds the ready payload; the rest by the status class. `not_found` is the
// outcome of a 404 when the read has one.
// `list` names the member a 200 must carry as a list; a reply without it is refused.
template <typename Outcome, typename Ready>
Outcome team_read(const cloud::Agent& agent, std::string_view base, const std::string& token, const std::string& path,
                  std::optional<typename Outcome::Outcome> not_found, std::string_view not_found_detail,
                  std::string_view list, Ready ready) {
    using O = typename Outcome::Outcome;
    auto [url, reply] = request(agent, base, token, cloud::RequestBody::none(), path);
    if (!reply) return failed_read<Outcome>(O::Unreachable, cloud::unreachable_detail(url, reply.error()));
    if (reply->status == 200) {
        if (auto missing = cloud::missing_list(*reply, list)) return failed_read<Outcome>(O::Refused, *missing);
        return ready(reply->body);
    }
    switch (classify_team_status(reply->status)) {
        case TeamStatusClass::NotFound:
            if (not_found) {
                Outcome r;
                r.outcome = *not_found;
                return r;
            }
            return failed_read<Outcome>(O::Refused, std::string(not_found_detail));
        case TeamStatusClass::Unauthorized:
            return failed_read<Outcome>(O::Unauthorized, cloud::service_error_text(reply->status, reply->body));
        default: return failed_read<Outcome>(O::Refused, cloud::service_error_text(reply->status, reply->body));
    }
}

events::TeamOutcome no_account_change() {
    events::TeamOutcome r;
    r.outcome = events::TeamOutcome::Outcome::NoAccount;
    return r;
}

}  // namespace

TeamReply run_team_command(const cloud::Agent& agent, std::string_view base, const std::string& token,
                           const TeamCommand& c) {
    using cloud::RequestBody;
    using cloud::route;
    auto change = [&](RequestBody body, const std::string& path) {
        return TeamChange{std::string(team_command_tag(c.kind)), team_call(agent, base, token, std::move(body), path)};
    };
    switch (c.kind) {
        case Kind::GetTeams:
            return team_read<events::TeamsOverviewOutcome>(
                agent, base, token, "organizations", std::nullopt, "that team no longer exists", "organizations",
                [](const json::Value& body) {
                    events::TeamsOverviewOutcome r;
                    r.organizations = collect<events::Organization>(body, "organizations", parse_organization);
                    r.invitations = collect<events::TeamInvitation>(body, "invitations", parse_team_invitation);
                    return r;
                });
        case Kind::GetTeam:
            return team_read<events::TeamDetailOutcome>(
                agent, base, token, route("organizations/{}", {c.id}), events::TeamDetailOutcome::Outcome::NotFound, "",
                "", [](const json::Value& body) {
                    events::TeamDetailOutcome r;
                    r.id = text(body, "id");
                    r.name = text(body, "name");
                    r.slug = text(body, "slug");
                    r.role = text(body, "role");
                    r.members = collect<events::TeamMember>(body, "members", parse_team_member);
                    r.invites = collect<events::TeamInvite>(body, "invites", parse_sent_invite);
                    return r;
                });
        case Kind::GetTeamShares:
            return team_read<events::TeamSharesOutcome>(
                agent, base, token, route("organizations/{}/shares", {c.id}),
                events::TeamSharesOutcome::Outcome::NotFound, "", "shares", [](const json::Value& body) {
                    events::TeamSharesOutcome r;
                    r.shares = collect<events::TeamShare>(body, "shares", parse_team_share);
                    return r;
                });
        case Kind::CreateTeam:
            return change(RequestBody::of_json(cloud::string_object({{"name", c.name}})), "organizations");
        case Kind::InviteToTeam:
            if (c.role == cmd::TeamRole::Owner) {
                events::TeamOutcome r;
                r.outcome = events::TeamOutcome::Outcome::Forbidden;
                r.detail =
                    "an invitation cannot make somebody an owner — the owner hands the team on once they have joined";
                return TeamChange{std::string(team_command_tag(c.kind)), r};
            }
            return change(
                RequestBody::of_json(cloud::string_object({{"email", c.email}, {"role", cmd::name_of(c.role)}})),
                route("organizations/{}/invites", {c.id}));
        case Kind::WithdrawTeamInvite:
            return change(RequestBody::del(), route("organizations/{}/invites/{}", {c.id, c.invite_id}));
        case Kind::SetTeamRole:
            return change(RequestBody::patch(cloud::string_object({{"role", cmd::name_of(c.role)}})),
                          route("organizations/{}/members/{}", {c.id, c.account_id}));
        case Kind::RemoveTeamMember:
            return change(RequestBody::del(), route("organizations/{}/members/{}", {c.id, c.account_id}));
        case Kind::RenameTeam:
            return change(RequestBody::patch(cloud::string_object({{"name", c.name}})),
                          route("organizations/{}", {c.id}));
        case Kind::DeleteTeam: return change(RequestBody::del(), route("organizations/{}", {c.id}));
        case Kind::AcceptTeamInvitation:
            return change(RequestBody::of_json("{}"), route("organizations/invitations/{}/accept", {c.invite_id}));
        case Kind::DeclineTeamInvitation:
            return change(RequestBody::of_json("{}"), route("organizations/invitations/{}/decline", {c.invite_id}));
    }
    return TeamChange{std::string(team_command_tag(c.kind)), no_account_change()};
}

void team_worker(std::string base, std::optional<std::string> token, TeamCommand c, const TeamSink& sink) {
    if (!cloud::has_token(token)) {
        switch (c.kind) {
            case Kind::GetTeams:
                sink(events::TeamsOverviewOutcome{.outcome = events::TeamsOverviewOutcome::Outcome::NoAccount});
                return;
            case Kind::GetTeam:
                sink(events::TeamDetailOutcome{.outcome = events::TeamDetailOutcome::Outcome::NoAccount});
                return;
            case Kind::GetTeamShares:
                sink(events::TeamSharesOutcome{.outcome = events::TeamSharesOutcome::Outcome::NoAccount});
                return;
            default: sink(TeamChange{std::string(team_command_tag(c.kind)), no_account_change()}); return;
        }
    }
    sink(run_team_command(cloud::service_agent(), base, *token, c));
}

bool spawn_team_worker(TeamSink sink, std::string base, std::optional<std::string> token, TeamCommand c) {
    return spawn_detached([sink = std::move(sink), base = std::move(base), token = std::move(token), c = std::move(c)] {
               team_worker(base, token, c, sink);
           })
        .has_value();
}

}  // namespace zorvik::account
