#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace zorvik {

using SystemTime = std::chrono::system_clock::time_point;

// "YYYY-MM-DDTHH:MM:SSZ"
std::string utc_iso(SystemTime t);
std::string utc_now_iso();
// File-name safe: "YYYY-MM-DDTHH-MM-SS"
std::string utc_file_stamp(SystemTime t);
std::string utc_file_stamp_now();
// Local time for log headers: "YYYY-MM-DD HH:MM:SS.mmm +0200"
std::string local_log_stamp(SystemTime t);
// Local time of day for log lines: "HH:MM:SS.mmm"
std::string local_clock_stamp(SystemTime t);

// Whole milliseconds of `secs`, truncated: nothing positive (or NaN) gives 0, more than the type
// holds gives its largest value.
std::uint64_t whole_ms(double secs);

}  // namespace zorvik
