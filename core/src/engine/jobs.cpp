#include "engine/jobs.h"

#include "engine/engine_state.h"

namespace zorvik::engine {

JobTicket begin_job(EngineState& st) {
    std::shared_ptr<std::atomic<std::size_t>> running = st.jobs_running;
    running->fetch_add(1);
    // The token is nothing; its deleter is the job's end.
    return JobTicket(static_cast<void*>(nullptr), [running, wake = st.main_sender](void*) {
        running->fetch_sub(1);
        (void)wake.send(JobEnded{});
    });
}

}  // namespace zorvik::engine
