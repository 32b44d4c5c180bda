#include "engine/workers.h"

#include <bit>
#include <chrono>

namespace zorvik::engine {
using namespace std::chrono_literals;

bool level_tick(const LevelCells& cells, bool was_recording, const events::Emit& emit) {
    if (cells.recording->load()) {
        emit(events::Level{std::bit_cast<float>(cells.level->exchange(0))});
        return true;
    }
    if (was_recording) {
        cells.level->exchange(0);
        emit(events::Level{0.0f});
    }
    return false;
}

Status spawn_level_meter(LevelCells cells, events::Emit emit, std::shared_ptr<Clock> clock) {
    return spawn_detached([cells = std::move(cells), emit = std::move(emit), clock = std::move(clock)] {
        bool was_recording = false;
        for (;;) {
            clock->sleep_for(60ms);
            was_recording = level_tick(cells, was_recording, emit);
        }
    });
}

events::Permissions permissions_event(const events::InputStatus& mic) {
    events::Permissions p;
    p.mic = mic;
    return p;
}

Status spawn_permissions_poller(StatusReader read, events::Emit emit, std::shared_ptr<Clock> clock) {
    return spawn_detached([read = std::move(read), emit = std::move(emit), clock = std::move(clock)] {
        auto last = read().state;
        for (;;) {
            clock->sleep_for(500ms);
            const events::InputStatus now = read();
            if (now.state != last) {
                emit(permissions_event(now));
                last = now.state;
            }
        }
    });
}

Status spawn_transcribing_tip(std::shared_ptr<TipJobs> jobs, std::uint64_t job, events::Emit emit,
                              std::shared_ptr<Clock> clock) {
    return spawn_detached([jobs = std::move(jobs), job, emit = std::move(emit), clock = std::move(clock)] {
        clock->sleep_for(1300ms);
        if (jobs->current() != job) return;
        emit(events::Tip{"Transcribing"});
        while (jobs->current() == job) clock->sleep_for(40ms);
        emit(events::Tip{""});
    });
}

Status spawn_input_idle_timer(Sender<std::uint64_t> idle, std::uint64_t generation, std::shared_ptr<Clock> clock) {
    return spawn_detached([idle = std::move(idle), generation, clock = std::move(clock)] {
        clock->sleep_for(3s);
        idle.send(generation);
    });
}

}  // namespace zorvik::engine
