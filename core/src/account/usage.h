#pragma once
// The coding-assistant usage meter: the saved Claude Code sign-in, one request to the
// usage endpoint, the reply turned into labelled meters, and the last reading kept and
// reused for five minutes (and as the stand-in when the service cannot answer).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "events/emit.h"
#include "events/records.h"
#include "zorvik/common/clock.h"
#include "zorvik/common/json_reader.h"

namespace zorvik::account {

// ---- reply parsing ----
struct ParsedUsage {
    std::vector<events::UsageMeter> meters;
    std::optional<events::UsageCredits> credits;
};
ParsedUsage parse_usage_reply(const json::Value& body);
std::optional<std::string> meter_label_for_key(std::string_view key);
std::string humanize_limit_key(std::string_view key);
std::optional<std::string> reset_time_text(const json::Value* v);
std::vector<std::string> other_limit_keys(const json::Value& object);

// ---- the read ----
struct UsageReading {
    std::vector<events::UsageMeter> meters;
    std::optional<events::UsageCredits> credits;
    std::uint64_t fetched_at = 0;
};
struct UsageRead {
    UsageReading reading;
    bool from_store = false;
};
struct UsageFailure {
    std::string message;  // for the user
    std::string detail;   // for the log
    bool hard = false;    // a stored reading may not stand in
};
using UsageResult = std::variant<UsageRead, UsageFailure>;

inline constexpr std::chrono::seconds kUsageFresh{300};
inline constexpr std::string_view kDefaultUsageEndpoint = "https://api.anthropic.com";

struct UsageSettings {
    std::string endpoint{kDefaultUsageEndpoint};    // ZORVIK_USAGE_ENDPOINT
    std::optional<std::string> profile;             // USERPROFILE, else HOME
    std::optional<std::string> claude_config_dir;   // CLAUDE_CONFIG_DIR
    std::string user_agent = "claude-code/2.1.63";  // ZORVIK_USAGE_UA
    long connect_ms = 1500;
    long total_ms = 5000;
};
UsageSettings usage_settings_from_env();

// The process-wide meter state: one stored reading, the in-flight mark, the e-mail.
class UsageState {
public:
    UsageState(UsageSettings settings, std::shared_ptr<Clock> clock, std::function<std::uint64_t()> unix_seconds);

    // Sets the in-flight mark; true when this call set it.
    bool usage_in_flight();
    void clear_in_flight();
    std::optional<UsageReading> usage_cache_read(bool fresh_only) const;
    // Blocking: at most about the agent's overall time-out of network time.
    UsageResult fetch_assistant_usage();
    // The Claude Code account's e-mail, read once.
    std::optional<std::string> assistant_email();

    // The `usage` command: one payload at once, and a second from the read thread when one
    // starts. The read thread keeps the meter alive through `self`.
    static void start_usage_read(const std::shared_ptr<UsageState>& self, const events::Emit& emit);

private:
    void store(const UsageReading& r);

    UsageSettings settings_;
    std::shared_ptr<Clock> clock_;
    std::function<std::uint64_t()> unix_seconds_;
    mutable std::mutex mu_;
    std::optional<std::pair<UsageReading, Clock::TimePoint>> stored_;
    std::atomic<bool> in_flight_{false};
    std::once_flag email_once_;
    std::optional<std::string> email_;
};

}  // namespace zorvik::account
