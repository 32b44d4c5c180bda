#pragma once
// The notice popup's memory: the notice on screen, the titles it showed since it opened, where
// it stands, and which titles stay quiet for a while. A notice already on screen is not shown
// again, and a title that left the screen (replaced by another, or dismissed with the popup) is
// not shown again for a minute. Pure; the caller holds the lock and reads the clock.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "payload/records.h"
#include "shell/window_host.h"

namespace zorvik::shell {

class NoticeBook {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kQuiet{60};

    // How a notice that may be shown goes up: its lifetime counts from shown_at; a popup that
    // is up already stays at rect.
    struct Begun {
        Clock::time_point shown_at;
        std::optional<Rect> rect;
        friend bool operator==(const Begun&, const Begun&) = default;
    };

    // Its title is quiet, or the same notice is on screen.
    bool suppressed(const NoticePayload& n, Clock::time_point now) const;
    // Records `n` as the notice on screen; none (and nothing changed) when it is suppressed. A
    // different title replaces the one shown, which goes quiet; the same title keeps its
    // lifetime and place.
    std::optional<Begun> begin(const NoticePayload& n, Clock::time_point now);
    // Where the shown notice's popup was placed; nothing when none is shown.
    void remember_rect(Rect r);
    // The popup has gone: every title it showed goes quiet from now.
    void clear(Clock::time_point now);

    const std::optional<NoticePayload>& current() const { return notice_; }

private:
    std::optional<NoticePayload> notice_;
    std::vector<std::string> titles_;  // shown since the popup opened, first showing first
    Clock::time_point shown_at_{};
    std::optional<Rect> rect_;
    std::map<std::string, Clock::time_point> quiet_until_;
};

}  // namespace zorvik::shell
