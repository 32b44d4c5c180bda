#pragma once
// The main loop's one message type.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>

#include "account/signin.h"
#include "account/teams.h"
#include "commands/commands.h"
#include "hotkey/hotkey.h"
#include "pick/pick.h"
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
// The pick worker's outcome and the screenshot timer's message.
struct PickReply {
    pick::PickReply reply;
};
struct InputIdle {
    std::uint64_t generation = 0;
};
struct EngineState;
// Work that keeps the commands' order has run on its queue's worker (engine/ordered_work.h):
// the queue it left and what the loop does now.
struct WorkDone {
    std::size_t queue = 0;
    std::function<void(EngineState&)> step;
};
// A job handed off the loop has ended (engine/jobs.h): the stop may be waiting for it.
struct JobEnded {};

using EngineMsg =
    std::variant<HotkeyMsg, CommandMsg, AccountReply, ShareReply, TeamReply, PickReply, InputIdle, WorkDone, JobEnded>;

}  // namespace zorvik::engine
