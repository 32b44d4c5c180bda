#include "zorvik/common/time.h"

#include <ctime>
#include <limits>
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

namespace {
std::tm local_tm(SystemTime t, int& millis) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    const auto since = t.time_since_epoch();
    millis = static_cast<int>(
        (std::chrono::duration_cast<std::chrono::milliseconds>(since) % std::chrono::seconds(1)).count());
    if (millis < 0) millis += 1000;
    std::tm tm{};
    localtime_r(&tt, &tm);
    return tm;
}
}  // namespace

std::string local_log_stamp(SystemTime t) {
    int ms = 0;
    const std::tm tm = local_tm(t, ms);
    const long off = tm.tm_gmtoff;
    const long a = off < 0 ? -off : off;
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03} {}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms, off < 0 ? '-' : '+', a / 3600,
                       (a % 3600) / 60);
}

std::string local_clock_stamp(SystemTime t) {
    int ms = 0;
    const std::tm tm = local_tm(t, ms);
    return fmt::format("{:02}:{:02}:{:02}.{:03}", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

std::uint64_t whole_ms(double secs) {
    const double ms = secs * 1000.0;
    if (!(ms > 0)) return 0;
    if (ms >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ms);
}

}  // namespace zorvik
