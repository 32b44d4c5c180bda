#pragma once
// The main loop's one message type.
#include <cstdint>
#include <variant>

#include "commands/commands.h"
#include "hotkey/hotkey.h"

namespace zorvik::engine {

struct HotkeyMsg {
    hotkey::HotkeyEvent event;
};
struct CommandMsg {
    Command command;
};
// Replies of the account, share and team workers and of element picks; their payloads
// arrive with the features that send them.
struct AccountReply {};
struct ShareReply {};
struct TeamReply {};
struct PickReply {};
struct InputIdle {
    std::uint64_t generation = 0;
};

using EngineMsg = std::variant<HotkeyMsg, CommandMsg, AccountReply, ShareReply, TeamReply, PickReply, InputIdle>;

}  // namespace zorvik::engine
