#pragma once
// Starting engine worker threads. A worker that cannot be created ends the engine: nothing
// downstream can run without it.
#include <functional>
#include <string>

namespace zorvik::engine {

void spawn_detached(std::function<void()> body);

}  // namespace zorvik::engine
