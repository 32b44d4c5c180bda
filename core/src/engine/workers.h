#pragma once
// Worker threads of the engine: forwarders into the main loop, the level meter, the
// microphone-status poller, the "Transcribing" tip and the microphone idle timer.
// Each carries what it needs; none touches the main loop's state.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "events/emit.h"
#include "zorvik/common/channel.h"
#include "zorvik/common/clock.h"
#include "zorvik/common/thread.h"

namespace zorvik::engine {

// Each worker fails only when its thread cannot be started ("failed to spawn thread: …").

// Re-sends each value of `source` on `main`, wrapped by `wrap`; ends when either side closes.
template <typename T, typename Msg, typename Wrap>
Status forward_to_loop(Receiver<T> source, Sender<Msg> main, Wrap wrap) {
    return spawn_detached([source = std::make_shared<Receiver<T>>(std::move(source)), main = std::move(main),
                           wrap = std::move(wrap)]() mutable {
        while (auto value = source->recv()) {
            if (!main.send(wrap(std::move(*value)))) return;
        }
    });
}

struct LevelCells {
    std::shared_ptr<std::atomic<bool>> recording;
    std::shared_ptr<std::atomic<std::uint32_t>> level;  // bits of a non-negative float
};

// Every 60 ms: the loudest level since the last tick while recording, one final 0 after.
Status spawn_level_meter(LevelCells cells, events::Emit emit, std::shared_ptr<Clock> clock);
// One tick of the meter; returns whether this tick was recording.
bool level_tick(const LevelCells& cells, bool was_recording, const events::Emit& emit);

// Reads the microphone status every 500 ms and emits `permissions` when its state changes.
using StatusReader = std::function<events::InputStatus()>;
Status spawn_permissions_poller(StatusReader read, events::Emit emit, std::shared_ptr<Clock> clock);
events::Permissions permissions_event(const events::InputStatus& mic);

// The job counter of the "Transcribing" tip: bumped when processing starts and again when it ends.
class TipJobs {
public:
    std::uint64_t begin() { return counter_.fetch_add(1) + 1; }
    void end() { counter_.fetch_add(1); }
    std::uint64_t current() const { return counter_.load(); }

private:
    std::atomic<std::uint64_t> counter_{0};
};

// Shows "Transcribing" when job `job` is still running after 1.3 s, clears it when it ends.
Status spawn_transcribing_tip(std::shared_ptr<TipJobs> jobs, std::uint64_t job, events::Emit emit,
                              std::shared_ptr<Clock> clock);

// Sleeps 3 s, then sends `generation` on the idle channel (a closed channel is ignored).
Status spawn_input_idle_timer(Sender<std::uint64_t> idle, std::uint64_t generation, std::shared_ptr<Clock> clock);

}  // namespace zorvik::engine
