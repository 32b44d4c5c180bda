#pragma once
// `--loopback-probe`: how the capture layer delivers the system's output on this machine.
#include <cstdint>
#include <memory>
#include <ostream>

#include "zorvik/common/clock.h"
#include "zorvik/common/result.h"
#include "zorvik/platform/audio.h"

namespace zorvik::meeting {

Status loopback_probe(std::uint64_t seconds, platform::AudioHost& host, std::ostream& out,
                      std::shared_ptr<Clock> clock = steady_clock());

// The number after the flag ("+5" allowed); 10 when missing or not a number.
std::uint64_t probe_seconds(const char* arg);

}  // namespace zorvik::meeting
