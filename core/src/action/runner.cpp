#include "action/runner.h"

#include <fmt/format.h>

#include "action/command.h"
#include "zorvik/common/text.h"
#include "zorvik/common/thread.h"

namespace zorvik::action {

namespace {

void finish(const events::Emit& emit, const std::string& id, const RunEnd& end) {
    emit(events::ActionRun{id, end.ok ? events::ActionOutcome::Ok : events::ActionOutcome::Failed, end.detail});
}

}  // namespace

void start_action(const events::Emit& emit, const Action& a, StepContext ctx, std::shared_ptr<StepRunner> steps) {
    if (a.kind == ButtonKind::Webhook) {
        emit(events::ActionRun{a.id, events::ActionOutcome::Started, ""});
        Status queued = ctx.deliveries ? ctx.deliveries->queue_by_name(a.integration, ctx.payload)
                                       : failf("no integration named {}", debug_quoted(a.integration));
        if (queued)
            finish(emit, a.id, {true, fmt::format("queued for delivery to {}", debug_quoted(a.integration))});
        else
            finish(emit, a.id, {false, queued.error().message()});
        return;
    }
    // Nothing runs before the user allowed this button's programs.
    if (runs_commands(a) && !a.approved) {
        emit(events::ActionConsent{a.id, describe_action_commands(a)});
        return;
    }
    const bool chain = a.kind == ButtonKind::Chain;
    emit(events::ActionRun{a.id, events::ActionOutcome::Started, chain ? fmt::format("{} steps", a.steps.size()) : ""});
    if (chain && !steps) steps = std::make_shared<ContextSteps>();
    Status spawned = spawn_detached([emit, a, ctx = std::move(ctx), steps] {
        const RunEnd end = a.kind == ButtonKind::Chain ? run_chain(emit, a, ctx, *steps) : run_command_action(a, ctx);
        finish(emit, a.id, end);
    });
    if (!spawned) finish(emit, a.id, {false, fmt::format("could not start the run ({})", spawned.error().display())});
}

}  // namespace zorvik::action
