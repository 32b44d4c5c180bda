#pragma once
// The two outputs a module is handed: `Emit` takes events, the engine's outcomes on the wire;
// a `Logger` (zorvik/common/logger.h) takes diagnostics for standard error, never the wire.
#include <functional>

#include "events/events.h"
#include "zorvik/common/logger.h"

namespace zorvik::events {

using Emit = std::function<void(const Event&)>;

}  // namespace zorvik::events
