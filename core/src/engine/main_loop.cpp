#include "engine/main_loop.h"

#include <fmt/format.h>

#include <chrono>

#include "engine/action_commands.h"
#include "engine/cloud_commands.h"
#include "engine/dictation.h"
#include "engine/free_commands.h"
#include "engine/jobs.h"
#include "engine/library_commands.h"
#include "engine/meeting_commands.h"
#include "engine/ordered_work.h"
#include "engine/pick_commands.h"
#include "zorvik/common/overload.h"

namespace zorvik::engine {

void run_main_loop(EngineState& st) {
    for (;;) {
        std::optional<EngineMsg> msg;
        if (st.pending_first) {
            msg = std::move(st.pending_first);
            st.pending_first.reset();
        } else {
            msg = st.main_receiver.recv();
        }
        if (!msg) return;  // every sender is gone
        if (!handle_message(st, std::move(*msg))) return;
    }
}

bool handle_message(EngineState& st, EngineMsg msg) {
    bool stop = false;
    // One branch per message type and no catch-all: a new type does not build until it has one.
    std::visit(Overload{
                   [&](HotkeyMsg& m) { handle_hotkey(st, std::move(m.event), stop); },
                   [&](CommandMsg& m) { handle_command(st, std::move(m.command), stop); },
                   [&](InputIdle& m) { handle_input_idle(st, m.generation); },
                   [&](AccountReply& m) { handle_account_reply(st, std::move(m)); },
                   [&](ShareReply& m) { handle_share_reply(st, std::move(m)); },
                   [&](TeamReply& m) { handle_team_reply(st, std::move(m)); },
                   [&](PickReply& m) { handle_pick_reply(st, std::move(m.reply)); },
                   [&](WorkDone& m) { handle_work_done(st, std::move(m)); },
                   [&](JobEnded&) {},  // only wakes a stop waiting for its jobs (await_jobs)
               },
               msg);
    return !stop;
}

void handle_command(EngineState& st, cmd::Command cmd, bool& stop) {
    if (run_command(st, cmd) == AfterCommand::Stop) stop = true;
}

void on_ping(EngineState& st) { st.emit(events::Pong{}); }

AfterCommand on_shutdown(EngineState& st, const cmd::Shutdown&) {
    await_jobs(st);
    shutdown_engine(st);
    return AfterCommand::Stop;
}

namespace {

// While the stop waits: the jobs' replies and the steps of queued work are handled, since they
// finish commands taken before `shutdown`; what came after it (commands, keys, timers) is
// dropped. No catch-all: a new type does not build until it is handled or named as dropped here.
void handle_reply(EngineState& st, EngineMsg& msg) {
    std::visit(Overload{
                   [&](AccountReply& m) { handle_account_reply(st, std::move(m)); },
                   [&](ShareReply& m) { handle_share_reply(st, std::move(m)); },
                   [&](TeamReply& m) { handle_team_reply(st, std::move(m)); },
                   [&](WorkDone& m) { handle_work_done(st, std::move(m)); },
                   [&](JobEnded&) {},  // the wait above reads the count itself
                   // Dropped: they came after `shutdown`, or belong to a pick the stop ends anyway.
                   [&](HotkeyMsg&) {},
                   [&](CommandMsg&) {},
                   [&](PickReply&) {},
                   [&](InputIdle&) {},
               },
               msg);
}

}  // namespace

void await_jobs(EngineState& st) {
    if (!st.main_sender) return;  // no loop to wait on
    const auto deadline = std::chrono::steady_clock::now() + kJobDrainBound;
    while (st.jobs_running->load() > 0) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) break;
        auto [status, msg] = st.main_receiver.recv_timeout(left);
        if (status == RecvStatus::Disconnected) return;
        if (msg) handle_reply(st, *msg);
    }
    // A job sends its reply before it ends: what ended is all in the queue now.
    for (;;) {
        auto [status, msg] = st.main_receiver.try_recv();
        if (status != RecvStatus::Ok || !msg) break;
        handle_reply(st, *msg);
    }
    if (const std::size_t left = st.jobs_running->load(); left > 0)
        st.logger(fmt::format("engine: {} job{} still running after {} s — stopping without {}", left,
                              left == 1 ? "" : "s", kJobDrainBound.count(), left == 1 ? "it" : "them"));
}

void handle_hotkey(EngineState& st, hotkey::HotkeyEvent ev, bool& stop) {
    std::visit(
        Overload{
            // A free session owns the microphone: the chord's press and release are its gestures.
            [&](hotkey::HotkeyEvent::Engage&) {
                if (!st.free_session) on_engage(st);
            },
            [&](hotkey::HotkeyEvent::Release&) {
                if (!st.free_session) on_release(st);
            },
            [&](hotkey::HotkeyEvent::HandsFree&) { handle_command(st, cmd::FreeToggle{.from_hotkey = true}, stop); },
            [&](hotkey::HotkeyEvent::Action& a) { on_action(st, a.id, stop); },
            [&](hotkey::HotkeyEvent::Toolbar& t) { st.emit(toolbar_event(st, t.open)); },
            [&](hotkey::HotkeyEvent::Palette& p) {
                st.emit(events::Palette{p.open, p.pinned});
            },
            [&](hotkey::HotkeyEvent::Captured& c) {
                st.emit(events::BindingCapture{c.chord, c.complete});
            },
        },
        ev.value);
}

void schedule_input_idle_close(EngineState& st) {
    Microphone& mic = st.microphone;
    const std::uint32_t before = mic.users;
    if (mic.users > 0) --mic.users;
    if (before > 1 || !mic.open) return;
    ++mic.generation;
    if (Status timer = spawn_input_idle_timer(mic.idle_sender, mic.generation, st.facilities.clock); !timer) {
        st.error(fmt::format("input: {} — the microphone stays open", timer.error().display()));
        return;
    }
    st.log("input: idle — closing in 3s unless something needs it");
}

void handle_input_idle(EngineState& st, std::uint64_t generation) {
    Microphone& mic = st.microphone;
    if (generation != mic.generation || mic.users != 0 || !mic.open) return;
    audio::mark_mic_closing(*mic.status);
    mic.stream.reset();
    audio::reset_mic_stop_notice(*mic.status);
    mic.rate = 16000;
    mic.open = false;
    audio::take_input_level(*mic.status);
    st.log(fmt::format("input: closed {} — nothing is listening", mic.device));
    mic.device.clear();
}

void shutdown_engine(EngineState& st) {
    abandon_running_meeting(st);
    stop_free_on_exit(st);
    // A click-paste thread may be mid-chord; the process must not end with Control held.
    if (st.facilities.inserter) st.facilities.inserter->close();
    st.recording->store(false);
    st.emit(events::Exiting{});
}

}  // namespace zorvik::engine
