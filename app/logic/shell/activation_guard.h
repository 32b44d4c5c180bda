#pragma once
// The shell's one process clock, and the activation guard's values that the GTK layer's
// watcher and the show_settings command share. Window handles are numbers, 0 for none.
#include <atomic>
#include <cstdint>

namespace zorvik::shell {

// Milliseconds of the monotonic clock since the first call in this process. Every time the
// guard and the commands compare is read from here, so a hold-off and its check agree.
std::uint64_t process_ms();

// Activations of a non-activating window seen, and foreground restores made.
std::atomic<std::uint64_t>& guard_activations();
std::atomic<std::uint64_t>& guard_restores();
// The window that had the foreground when the pointer entered a guarded window.
std::atomic<std::uint64_t>& guard_pending_restore();
// Until this instant of process_ms() no foreground is given back.
std::atomic<std::uint64_t>& guard_holdoff_until();

// A click that asks for a window to come forward: drops the pending restore and holds restores
// off for `ms` from now.
void guard_hold_off(std::uint64_t ms);

// A guarded window `self` was activated: counts it and answers the window to give the
// foreground back to, or 0 (none pending, the pending one is `self`, or within a hold-off).
// The pending restore is used up either way.
std::uint64_t guard_take_restore(std::uint64_t self);

}  // namespace zorvik::shell
