#pragma once
// Starting a detached thread. A thread the system will not create is an error in the
// system's own words, never an abort: the caller decides what it can do without it.
#include <functional>

#include "zorvik/common/result.h"

namespace zorvik {

// Runs `body` on a new detached thread. Fails with "failed to spawn thread: …".
Status spawn_detached(std::function<void()> body);

}  // namespace zorvik
