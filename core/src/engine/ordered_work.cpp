#include "engine/ordered_work.h"

#include <utility>

#include "engine/engine_state.h"
#include "engine/jobs.h"
#include "zorvik/common/thread.h"

namespace zorvik::engine {

namespace {

WorkQueue& queue_of(EngineState& st, Data data) { return st.work_queues[static_cast<std::size_t>(data)]; }

void run_here(EngineState& st, const OrderedWork& work) {
    if (LoopStep step = work()) step(st);
}

// The body's worker: one thread running its jobs one after another, until the engine's end of
// the queue goes.
bool start_worker(WorkQueue& q) {
    auto [tx, rx] = make_channel<std::function<void()>>();
    auto jobs = std::make_shared<Receiver<std::function<void()>>>(std::move(rx));
    if (!spawn_detached([jobs] {
            while (auto next = jobs->recv()) (*next)();
        }))
        return false;
    q.worker = std::move(tx);
    return true;
}

}  // namespace

bool queue_idle(const EngineState& st, Data data) {
    return st.work_queues[static_cast<std::size_t>(data)].pending == 0;
}

void run_in_order(EngineState& st, Data data, bool small, OrderedWork work) {
    WorkQueue& q = queue_of(st, data);
    if (!st.main_sender || (small && q.pending == 0) || (!q.worker && !start_worker(q))) {
        run_here(st, work);
        return;
    }
    // The answer goes out before the ticket: a stop that sees the job ended finds its step queued.
    auto job = [work, main = st.main_sender, data, ticket = begin_job(st)] {
        main.send(WorkDone{static_cast<std::size_t>(data), work()});
    };
    if (!q.worker.send(std::move(job))) {
        run_here(st, work);
        return;
    }
    ++q.pending;
}

void handle_work_done(EngineState& st, WorkDone done) {
    WorkQueue& q = st.work_queues.at(done.queue);
    if (q.pending > 0) --q.pending;
    if (done.step) done.step(st);
}

}  // namespace zorvik::engine
