#pragma once
// What the machine lets this process compute on.

namespace zorvik::platform {

// Processors this process may run on (its CPU affinity), at least 1.
int usable_processor_count();

// Of those, how many no other program is using at this moment, from the system's run queue
// (the tasks running or waiting for a processor, the caller's own thread not counted);
// between 0 and usable_processor_count(). When the queue cannot be read: all of them.
int free_processor_count();

}  // namespace zorvik::platform
