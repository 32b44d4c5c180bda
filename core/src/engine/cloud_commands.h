#pragma once
// The account, sign-in, usage, share and team commands, and the workers' replies.
#include <array>
#include <cstddef>

#include "account/teams.h"
#include "engine/command_registry.h"
#include "engine/engine_state.h"

namespace zorvik::engine {

void on_get_account(EngineState& st);
void on_sign_in_start(EngineState& st, cmd::SignInStart& c);
void on_sign_in_verify(EngineState& st, cmd::SignInVerify& c);
void on_usage(EngineState& st);
void on_share(EngineState& st, cmd::Share& c);
void on_get_shares(EngineState& st);
void on_revoke_share(EngineState& st, cmd::RevokeShare& c);

// Logs the request's line, if its kind has one, and starts the team worker.
void start_team_command(EngineState& st, account::TeamCommand request);

// Every team command goes one way: its members copied into the team request of the same name.
template <typename K>
void on_team_command(EngineState& st, K& c) {
    using TK = account::TeamCommand::Kind;
    // The team tags stand in the order of TeamCommand::Kind (account/teams.cpp checks it).
    constexpr std::size_t kOffset = cmd::kind_index<K> - cmd::kind_index<cmd::GetTeams>;
    static_assert(kOffset <= static_cast<std::size_t>(TK::GetTeamShares), "not a team command");
    account::TeamCommand t{.kind = static_cast<TK>(kOffset)};
    if constexpr (requires { c.id; }) t.id = std::move(c.id);
    if constexpr (requires { c.name; }) t.name = std::move(c.name);
    if constexpr (requires { c.email; }) t.email = std::move(c.email);
    if constexpr (requires { c.invite_id; }) t.invite_id = std::move(c.invite_id);
    if constexpr (requires { c.account_id; }) t.account_id = std::move(c.account_id);
    if constexpr (requires { c.role; }) t.role = c.role;
    start_team_command(st, std::move(t));
}

// The team commands' rows: one handler for them all.
template <typename... K>
constexpr std::array<CommandRow, sizeof...(K)> team_rows() {
    return {row<on_team_command<K>>()...};
}

inline constexpr auto kTeamCommands =
    team_rows<cmd::GetTeams, cmd::CreateTeam, cmd::GetTeam, cmd::InviteToTeam, cmd::WithdrawTeamInvite,
              cmd::SetTeamRole, cmd::RemoveTeamMember, cmd::RenameTeam, cmd::DeleteTeam, cmd::AcceptTeamInvitation,
              cmd::DeclineTeamInvitation, cmd::GetTeamShares>();

inline constexpr std::array kCloudCommands{
    row<cmd::GetAccount, on_get_account>(),
    row<on_sign_in_start>(),
    row<on_sign_in_verify>(),
    row<cmd::Usage, on_usage>(),
    row<on_share>(),
    row<cmd::GetShares, on_get_shares>(),
    row<on_revoke_share>(),
};

void handle_account_reply(EngineState& st, AccountReply reply);
void handle_share_reply(EngineState& st, ShareReply reply);
void handle_team_reply(EngineState& st, TeamReply reply);

// The `account` event of the settings as they are now.
events::Account account_view(EngineState& st);

}  // namespace zorvik::engine
