#pragma once
// Work on one body of data that keeps the order of the commands while it runs off the main loop.
// Each body (the dictionary, the history file with the notes, the meeting folders) has one
// queue and one worker thread: a command that reads or changes that data runs after every
// earlier command's work on it, so each has the effect it would have had on the loop, while
// the loop itself stays free (`ping` is answered meanwhile). Small work finds its queue idle
// and runs on the loop at once; everything else, and everything after it until the worker has
// handed back all its work, goes to the worker.
#include <array>
#include <cstddef>
#include <functional>

#include "engine/engine_msg.h"
#include "zorvik/common/channel.h"

namespace zorvik::engine {

struct EngineState;

enum class Data : std::size_t { Dictionary, HistoryAndNotes, Meetings };
inline constexpr std::size_t kDataQueues = 3;

// What the loop does once a piece of work has run (install what it loaded); may be empty.
using LoopStep = std::function<void(EngineState&)>;
// The work itself. It touches no engine state: it holds copies of what it needs and emits its
// answers through its own `Emit`.
using OrderedWork = std::function<LoopStep()>;

struct WorkQueue {
    Sender<std::function<void()>> worker;  // made on first use
    std::size_t pending = 0;               // sent to the worker and not yet handed back
};
using WorkQueues = std::array<WorkQueue, kDataQueues>;

// Runs `work` after all earlier work on `data`. The engine's stop waits for it like any job
// (engine/jobs.h). Without a loop to hand results back to, or without a worker thread, it runs
// on the caller's thread.
void run_in_order(EngineState& st, Data data, bool small, OrderedWork work);
// True when no work on `data` waits or runs off the loop.
bool queue_idle(const EngineState& st, Data data);
// A piece of work has run on its worker: the loop takes its step.
void handle_work_done(EngineState& st, WorkDone done);

}  // namespace zorvik::engine
