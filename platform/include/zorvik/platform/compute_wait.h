#pragma once
// How the recogniser's compute threads wait for each other.
//
// They meet at a barrier after every graph node. Spinning there is fine on an idle machine,
// but when other programs hold the processors a spinning thread burns the slice that the
// thread it waits for needs, and a 300 ms decode turns into seconds. The OpenMP runtime reads
// its wait policy once, while it is loaded, before main runs: a setting made in main comes too
// late, and one made earlier does not reach the runtime's reader. So a program that decodes
// sets it and starts itself again in place, once.

namespace zorvik::platform {

// The policy set for the compute threads: spin this many times, then sleep.
inline constexpr const char* kComputeSpinCount = "1000";

// First thing in main of a program that decodes. When the user set neither OMP_WAIT_POLICY
// nor GOMP_SPINCOUNT, sets GOMP_SPINCOUNT and replaces this program with itself (same process,
// arguments and open files), so the runtime loads with it. Returns when the policy is already
// in effect, or when the program cannot be started again (it then runs with the runtime's own
// policy; the variable is set for the programs it starts). Call before any thread starts.
void settle_compute_wait_policy(char** argv);

}  // namespace zorvik::platform
