#pragma once
// The pointer popups (usage, notice, translation) and the quick-add card: their fixed
// descriptors, where they go, how tall the usage popup is, and when a shown popup goes away.
// Pure rules in physical pixels and milliseconds; the GTK layer reads the monitors, the
// pointer and the keyboard and acts on the answers.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "payload/records.h"
#include "windows/placement.h"

namespace zorvik::shell {

struct PopupKind {
    std::string_view label;  // window label, page fragment and page event prefix
    std::string_view title;
    double width;                          // logical pixels
    std::chrono::milliseconds away_grace;  // how long the pointer may stay away
    std::chrono::milliseconds lifetime;    // the longest a popup stays up
};

inline constexpr PopupKind kUsagePopup{"usage", "Zorvik Usage", 300.0, std::chrono::seconds(18),
                                       std::chrono::seconds(60)};
inline constexpr PopupKind kNoticePopup{"notice", "Zorvik Notice", 340.0, std::chrono::seconds(15),
                                        std::chrono::seconds(60)};
inline constexpr PopupKind kTranslatePopup{"translate", "Zorvik Translate", 380.0, std::chrono::seconds(20),
                                           std::chrono::seconds(120)};
inline constexpr double kNoticeHeight = 132.0;
inline constexpr double kTranslateHeight = 180.0;

// The usage popup's logical height for a record, as its page lays it out (at most 400).
double usage_popup_height(const UsagePayload& p);

// A window of logical size w × h whose top-left corner sits 16 logical pixels right of and
// below the pointer, pushed back inside the monitor's full bounds (left and top win when the
// window is larger than the monitor). The translation and usage popups and the quick-add card.
Rect pointer_popup_rect(Point pointer, const MonitorArea& m, double w, double h);

// The usage popup in place of the heads-up display `hud` (its outer rectangle): centred on it,
// sharing its top edge when the display sits at "top-center", else its bottom edge; kept on
// the monitor's full bounds.
Rect usage_display_rect(Rect hud, std::string_view hud_position, const MonitorArea& m, double h);

// The notice popup: the work area's bottom-right corner, 16 logical pixels in from its right
// and bottom edges, never left of or above the work area.
Rect notice_rect(const MonitorArea& m);

// The margin around a shown popup within which the pointer counts as on it: 24 logical
// pixels at the popup's scale (its physical width over its logical one), never below 12.
std::int32_t popup_hover_margin(Rect shown, double logical_width);

// When a shown popup goes away. Polled every 150 ms by its watcher with what it read: Escape
// held or pressed since the last poll, and the pointer (none when it could not be read).
class PopupWatch {
public:
    using Clock = std::chrono::steady_clock;
    PopupWatch(const PopupKind& kind, Rect shown, Clock::time_point now,
               std::optional<Clock::time_point> shown_at = std::nullopt);
    // True: dismiss now. Escape, the lifetime counted from shown_at (else from the start), or
    // the pointer away from the popup and its margin for the whole away grace.
    bool should_dismiss(Clock::time_point now, bool escape, std::optional<Point> pointer);

private:
    const PopupKind& kind_;
    Rect rect_;
    std::int32_t margin_;
    Clock::time_point life_start_;
    Clock::time_point away_deadline_;
};

}  // namespace zorvik::shell
