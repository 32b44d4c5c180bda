#pragma once
// The client that reaches a language model for cleanup: the maker's cleanup service or a
// local OpenAI-compatible chat server, with a short memory of recently inserted text.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/config.h"
#include "config/accessors.h"
#include "uia/focus_context.h"
#include "zorvik/common/result.h"

namespace zorvik::cleanup {

inline constexpr std::uint64_t kDefaultCleanupTimeoutMs = 6000;

// Time-outs of every request a client makes; shared by all copies of the client.
struct HttpAgent {
    long connect_timeout_ms = 1500;
    long timeout_ms = kDefaultCleanupTimeoutMs;  // from the start of the call to the end of the reply
};

struct RecentText {
    std::string focus_key;
    std::string text;  // at most 600 characters, the end of what was inserted
    std::chrono::steady_clock::time_point stored_at;
};

// What the client is built from, once the settings accessors have applied the environment.
struct CleanupSettings {
    std::optional<std::string> cleanup_endpoint;  // empty or absent: none
    std::optional<config::LocalModel> local_model;
    std::optional<std::string> token;
    std::uint64_t timeout_ms = kDefaultCleanupTimeoutMs;  // 0 means the default
};

struct CleanupClient {
    std::string url;  // empty when only a local model is configured
    std::optional<config::LocalModel> local_model;
    std::optional<std::string> token;
    std::optional<std::string> provider_key;
    std::shared_ptr<const HttpAgent> agent;

    // The memory of recently inserted text; only the engine's own client has one.
    struct Memory {
        std::mutex mutex;
        std::optional<RecentText> recent;
    };
    std::unique_ptr<Memory> memory;
};

inline constexpr std::size_t kRecentChars = 600;
inline constexpr std::chrono::seconds kRecentLifetime{120};
inline constexpr std::size_t kMaxReplyBytes = 10 * 1024 * 1024;

// None when neither an endpoint nor a local model is configured.
// `secrets` opens a protected token.
std::optional<CleanupClient> cleanup_client_from_config(const config::Config& config,
                                                        platform::SecretProtector& secrets);
// The same from the environment alone.
std::optional<CleanupClient> cleanup_client_default(platform::SecretProtector& secrets);
std::optional<CleanupClient> cleanup_client_from_settings(const CleanupSettings& settings);
// Settings and agent, no memory.
CleanupClient cleanup_client_clone(const CleanupClient& client);

// The cleanup URL for an endpoint: "/cleanup" added to a bare host. Scheme-less endpoints
// are reached over https.
std::string cleanup_url(std::string_view endpoint);

std::string_view credential_label(const CleanupClient& client);
bool provider_key_from_env();

// Process, U+0001, role, U+0001, name; none when the process name is empty.
std::optional<std::string> focus_key(const uia::FocusContext& focus);
void remember_preceding(CleanupClient& client, const uia::FocusContext& focus, std::string_view text,
                        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
std::optional<std::string> recall_preceding(
    const CleanupClient& client, const uia::FocusContext& focus,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The cleanup service: the answer's "text", untrimmed.
Result<std::string> cleanup_request(const CleanupClient& client, std::string_view rules,
                                    std::span<const std::string_view> terms, const uia::FocusContext& focus,
                                    const std::optional<std::string>& preceding);
// One request to a route of the service; `body` is a JSON object's text.
Result<std::string> proxy_request(const CleanupClient& client, std::string_view url, std::string_view body,
                                  std::string_view route);
// One chat completion; the answer trimmed, never empty.
Result<std::string> local_model_complete(const HttpAgent& agent, const config::LocalModel& model,
                                         std::string_view system_prompt, std::string_view user_message);

}  // namespace zorvik::cleanup
