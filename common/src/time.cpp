#include "zorvik/common/time.h"

#include <ctime>
#include <fmt/format.h>

namespace zorvik {
namespace {
std::tm utc_tm(SystemTime t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    return tm;
}
}  // namespace

std::string utc_iso(SystemTime t) {
    const std::tm tm = utc_tm(t);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min, tm.tm_sec);
}

std::string utc_now_iso() { return utc_iso(std::chrono::system_clock::now()); }

std::string utc_file_stamp(SystemTime t) {
    const std::tm tm = utc_tm(t);
    return fmt::format("{:04}-{:02}-{:02}T{:02}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min, tm.tm_sec);
}

std::string utc_file_stamp_now() { return utc_file_stamp(std::chrono::system_clock::now()); }

std::string local_file_stamp(SystemTime t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min, tm.tm_sec);
}

}  // namespace zorvik
