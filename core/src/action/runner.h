#pragma once
// Starting a button run: webhook runs finish at once; command and chain runs ask for consent
// first and then go to a thread of their own.
#include <memory>

#include "action/action.h"
#include "action/chain.h"
#include "events/emit.h"

namespace zorvik::action {

// Dispatches on the button's kind and reports with `action_run` / `action_consent`. A run's
// thread ends with exactly one final `action_run`, ok or failed. `steps` defaults to the
// context's own bodies.
void start_action(const events::Emit& emit, const Action& a, StepContext ctx,
                  std::shared_ptr<StepRunner> steps = nullptr);

}  // namespace zorvik::action
