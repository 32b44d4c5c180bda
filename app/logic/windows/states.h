#pragma once
// The window states the named commands read: the tip, the popups, the recording pill and the
// edge bar. Registered after EngineLink by register_feature_states (command_table/feature_states.h).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "payload/records.h"
#include "shell/app.h"
#include "shell/guarded.h"
#include "windows/menubar.h"
#include "windows/notice.h"
#include "windows/recpill.h"

namespace zorvik::shell {

struct TipState {
    Guarded<std::string> text;
};
struct TranslateState {
    Guarded<std::optional<Translation>> current;
};
struct NoticeState {
    Guarded<NoticeBook> book;
};
struct UsageState {
    Guarded<std::optional<UsagePayload>> current;
};
struct RecPillState {
    Guarded<PillClock> clock;
    Guarded<PillSpot> spot;
    // True while a drag of the pill runs.
    std::atomic<bool> dragging{false};
    // Raised by every showing and hiding; the pill's threads of an older value stop.
    std::atomic<std::uint64_t> generation{0};
};
// The pill's state as the page is told it (inactive when the state is missing or poisoned).
RecPillSnapshot recpill_snapshot(App& app);

// Process-wide generation counters of the three popups ("usage", "notice", "translate").
std::atomic<std::uint64_t>& popup_generation(std::string_view label);
// Hides the popup, forgets its record (its page's current-record command then fails) and tells
// its page ("<label>://payload" with null). Its running watcher stops.
void dismiss_popup(App& app, std::string_view label);

// The edge bar's shape and docked side, held for a whole docking step so that a shape request
// and a settle pass never interleave. A plain mutex: a reader always gets the layout, whatever
// happened to an earlier holder.
struct MenubarState {
    std::mutex mu;
    MenubarLayout layout;
};
MenubarState& menubar_state();

}  // namespace zorvik::shell
