#pragma once
// What the machine lets this process compute on.

namespace zorvik::platform {

// Processors this process may run on (its CPU affinity), at least 1.
int usable_processor_count();

}  // namespace zorvik::platform
