#include "engine/command_registry.h"

#include <array>
#include <span>

#include "engine/action_commands.h"
#include "engine/cloud_commands.h"
#include "engine/free_commands.h"
#include "engine/integration_commands.h"
#include "engine/library_commands.h"
#include "engine/main_loop.h"
#include "engine/meeting_commands.h"
#include "engine/models_commands.h"
#include "engine/pick_commands.h"
#include "engine/recording_commands.h"
#include "engine/settings_commands.h"
#include "engine/transform_commands.h"

namespace zorvik::engine {

namespace {

constexpr std::size_t kKinds = cmd::kCommandTags.size();

// Every area's rows; a new area adds its array here.
constexpr std::array<std::span<const CommandRow>, 13> kAreas{
    kLoopCommands,        kFreeCommands,   kPickCommands,      kTransformCommands, kSettingsCommands,
    kCloudCommands,       kTeamCommands,   kLibraryCommands,   kModelsCommands,    kMeetingCommands,
    kIntegrationCommands, kActionCommands, kRecordingCommands,
};

struct Table {
    std::array<CommandHandler, kKinds> handlers{};
    std::array<std::size_t, kKinds> rows{};  // rows naming each kind
};

constexpr Table gather() {
    Table t;
    for (std::span<const CommandRow> area : kAreas)
        for (const CommandRow& r : area) {
            t.handlers[r.kind] = r.run;
            ++t.rows[r.kind];
        }
    return t;
}

constexpr Table kTable = gather();

// The first kind without exactly one row, or kKinds when there is none.
constexpr std::size_t first_unserved() {
    for (std::size_t k = 0; k < kKinds; ++k)
        if (kTable.rows[k] != 1) return k;
    return kKinds;
}
static_assert(first_unserved() == kKinds, "a command kind has no row in the command table, or more than one");

}  // namespace

AfterCommand run_command(EngineState& st, cmd::Command& command) {
    return kTable.handlers[command.index()](st, command);
}

}  // namespace zorvik::engine
