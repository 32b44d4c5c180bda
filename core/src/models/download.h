#pragma once
// Fetching model files: streamed to a ".part" sibling, checked for size and SHA-256
// digest, and only then renamed over the target.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "events/engine_kinds.h"
#include "models/models.h"
#include "zorvik/common/result.h"

namespace zorvik::models {

using events::ModelProgress;

ModelProgress model_progress_event(const ModelSpec& spec, std::uint64_t bytes);

// Where log lines and progress go; the engine turns them into `log` and `model_progress` events.
struct DownloadEvents {
    std::function<void(const std::string& message)> log;
    std::function<void(const ModelProgress&)> progress;
};

struct DownloadSettings {
    ModelHost host;
    std::vector<ModelSpec> manifest = model_manifest();  // tests swap in their own sizes and digests
    long connect_timeout_ms = 20000;
    // No overall limit (a 465 MB file may take long), but a transfer that stalls ends.
    // A download that stays under 16 KiB/s for 30 s fails and keeps the old file.
    long low_speed_bytes = 16 * 1024;
    long low_speed_seconds = 30;
};

// The built-in manifest fetched from the host the environment names.
DownloadSettings download_settings_from_env();

// One HTTP agent's settings for a run of downloads.
struct HttpAgent {
    long connect_timeout_ms = 20000;
    long low_speed_bytes = 16 * 1024;
    long low_speed_seconds = 30;
};
HttpAgent make_agent(const DownloadSettings& settings);

struct DownloadReport {
    std::vector<std::string> fetched;
    std::vector<std::string> failed;
};

// One verified download of `spec` from `url` to `target`.
Status download_model(const ModelSpec& spec, const std::string& url, const std::filesystem::path& target,
                      const HttpAgent& agent, const DownloadEvents& events);

// Every missing default model plus a pending choice's model.
DownloadReport models_download_command(std::string_view pending, const DownloadSettings& settings,
                                       const DownloadEvents& events);

// The choice's file, fetched first when it is not complete on disk.
Result<std::filesystem::path> download_selected_model(std::string_view name, const DownloadSettings& settings,
                                                      const DownloadEvents& events);

}  // namespace zorvik::models
