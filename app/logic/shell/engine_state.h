#pragma once
// The engine's state as the shell keeps it: the managed state `EngineLink`, registered first by every
// App, owns the one zorvik-core child, its standard-input writer and the engine-derived state
// the shell needs. The engine link (engine_link/) fills it and writes through it.
#include <atomic>
#include <chrono>
#include <mutex>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/guarded.h"
#include "zorvik/common/clock.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/platform/process.h"

namespace zorvik::shell {

class EngineLink {
public:
    // The free-mode assets folder from the last "free" event with active true.
    Guarded<std::optional<std::string>> assets_dir;
    // The last engine failure text; never cleared.
    Guarded<std::optional<std::string>> failure;
    // The running (or exited) engine; its pipe ends are taken out when it is stored.
    Guarded<std::unique_ptr<platform::ChildProcess>> child;
    // The only road to the engine; empty before the start and after core_shutdown.
    Guarded<std::unique_ptr<platform::PipeWriter>> stdin_pipe;
    // Counts "pick_hover" events and the pick's ends; a delayed hover applies only while it is
    // unchanged. A hover and an end take turns on `pick_turn`, so no hover shows the overlay
    // again after the pick ended.
    std::atomic<std::uint64_t> pick_hover_epoch{0};
    std::mutex pick_turn;
    // When the engine last reported something the display draws a receipt for.
    Guarded<std::optional<Clock::TimePoint>> receipt_at;
    // Raised by every show or hide decision about the heads-up display.
    std::atomic<std::uint64_t> hud_epoch{0};
    // The last whole "ready" event; cleared at a start and when the engine's output ends.
    Guarded<std::optional<json::Value>> ready;
    // The last engine "state" was anything but "idle".
    std::atomic<bool> busy{false};
    // When the engine said "exiting": it is in its last pause then, and ends by itself.
    Guarded<std::optional<std::chrono::steady_clock::time_point>> exiting_at;
    // The engine's "error" events of this run that arrived before the page with the feed
    // listened (at most kEarlyErrorLimit, the first ones), until that page takes them.
    struct EarlyErrors {
        std::vector<json::Value> held;
        bool taken = false;
    };
    static constexpr std::size_t kEarlyErrorLimit = 32;
    Guarded<EarlyErrors> early_errors;
};

// core.log: "Zorvik" under the local application-data folder, else under the user's
// temporary folder.
std::filesystem::path core_log_path();

}  // namespace zorvik::shell
