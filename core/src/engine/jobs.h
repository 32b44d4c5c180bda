#pragma once
// Work that a command hands off the main loop (a listing, a notes request, a button's run, a
// cloud request). The engine's stop waits for it, for at most kJobDrainBound, so that every
// command taken before `shutdown` still answers before `exiting`.
#include <chrono>
#include <memory>

namespace zorvik::engine {

struct EngineState;

inline constexpr std::chrono::seconds kJobDrainBound{3};

// Held by the job, in what its thread captures; the job has ended once the last copy is gone,
// which wakes the main loop.
using JobTicket = std::shared_ptr<void>;
JobTicket begin_job(EngineState& st);

}  // namespace zorvik::engine
