#pragma once
// The feature states the named commands read: the tip, popups, pick overlay, recording pill,
// capture and recorder. Registered after Core, in start-up order, by register_feature_states.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "payload/records.h"
#include "shell/app.h"
#include "shell/guarded.h"
#include "windows/menubar.h"
#include "windows/notice.h"
#include "windows/recpill.h"
#include "zorvik/common/json_reader.h"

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
struct PickState {
    struct Value {
        bool active = false;
        std::optional<Hover> hover;
    };
    Guarded<Value> value;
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

struct FrozenFrame {
    std::vector<FrameWindow> windows;
    std::optional<std::string> png;
    std::uint32_t image_width = 0;
    std::uint32_t image_height = 0;
    double scale = 1;
    std::uint32_t monitor_id = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool primary = false;
};
struct FrozenCapture {
    std::vector<FrozenFrame> frames;
    std::optional<json::Value> annotations;
    std::uint64_t seq = 0;
    std::uint64_t index = 0;
    bool quick = false;
};
struct CaptureState {
    Guarded<std::optional<FrozenCapture>> slot;
    std::atomic<std::uint64_t> seq{0};
};

struct Recorder {
    // True while a region selection for a recording is open.
    std::atomic<bool> selection_pending{false};
    // True while a recording runs (the recorder module sets it).
    std::atomic<bool> live{false};
};

// Registers CaptureState, TipState, TranslateState, NoticeState, UsageState, PickState,
// RecPillState and Recorder, in this order (Core is registered by App::create, first).
void register_feature_states(App& app);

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
