#pragma once
// The main loop's one message type.
#include <cstdint>
#include <variant>

#include "account/signin.h"
#include "account/teams.h"
#include "commands/commands.h"
#include "hotkey/hotkey.h"
#include "share/share.h"

namespace zorvik::engine {

struct HotkeyMsg {
    hotkey::HotkeyEvent event;
};
struct CommandMsg {
    cmd::Command command;
};
// Replies of the sign-in, share and team workers.
struct AccountReply {
    account::SignInResult result;
};
struct ShareReply {
    share::ShareReply reply;
};
struct TeamReply {
    account::TeamReply reply;
};
// Element-pick replies; their payload arrives with the feature that sends them.
struct PickReply {};
struct InputIdle {
    std::uint64_t generation = 0;
};

using EngineMsg = std::variant<HotkeyMsg, CommandMsg, AccountReply, ShareReply, TeamReply, PickReply, InputIdle>;

}  // namespace zorvik::engine
