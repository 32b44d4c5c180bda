#pragma once
// The account, sign-in, usage, share and team commands, and the workers' replies.
#include "engine/engine_state.h"

namespace zorvik::engine {

// Handles the command when it is one of these; false leaves it to the caller.
bool handle_cloud_command(EngineState& st, cmd::Command& cmd);

void handle_account_reply(EngineState& st, AccountReply reply);
void handle_share_reply(EngineState& st, ShareReply reply);
void handle_team_reply(EngineState& st, TeamReply reply);

// The `account` event of the settings as they are now.
events::Account account_view(EngineState& st);

}  // namespace zorvik::engine
