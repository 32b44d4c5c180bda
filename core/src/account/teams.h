#pragma once
// The team client: organizations, their members, invitations and shares on the account
// service. One request per command on a thread of its own, one reply back.
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "cloud/cloud.h"
#include "commands/values.h"
#include "events/outcomes.h"

namespace zorvik::account {

struct TeamCommand {
    enum class Kind {
        GetTeams,
        CreateTeam,
        GetTeam,
        InviteToTeam,
        WithdrawTeamInvite,
        SetTeamRole,
        RemoveTeamMember,
        RenameTeam,
        DeleteTeam,
        AcceptTeamInvitation,
        DeclineTeamInvitation,
        GetTeamShares
    };
    Kind kind = Kind::GetTeams;
    std::string id;
    std::string name;
    std::string email;
    std::string invite_id;
    std::string account_id;
    cmd::TeamRole role = cmd::TeamRole::Member;
};

// The command tag of a kind ("create_team" …).
std::string_view team_command_tag(TeamCommand::Kind k);

struct TeamChange {
    std::string action;
    events::TeamOutcome result;
};
using TeamReply =
    std::variant<events::TeamsOverviewOutcome, events::TeamDetailOutcome, events::TeamSharesOutcome, TeamChange>;
using TeamSink = std::function<void(TeamReply)>;

// Records of the service; nothing when the element does not read.
std::optional<events::Organization> parse_organization(const json::Value& v);
std::optional<events::TeamInvitation> parse_team_invitation(const json::Value& v);
std::optional<events::TeamMember> parse_team_member(const json::Value& v);
std::optional<events::TeamInvite> parse_sent_invite(const json::Value& v);
std::optional<events::TeamShare> parse_team_share(const json::Value& v);

enum class TeamStatusClass { NotFound, Forbidden, Conflict, Unauthorized, Refused };
TeamStatusClass classify_team_status(std::uint16_t status);

// One command with a usable token.
TeamReply run_team_command(const cloud::Agent& agent, std::string_view base, const std::string& token,
                           const TeamCommand& c);
// The worker's body: no token gives no_account of the command's kind without a request.
void team_worker(std::string base, std::optional<std::string> token, TeamCommand c, const TeamSink& sink);
bool spawn_team_worker(TeamSink sink, std::string base, std::optional<std::string> token, TeamCommand c);

}  // namespace zorvik::account
