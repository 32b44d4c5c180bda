#include "gtk/windows/desktop_reads.h"

#include <fmt/format.h>

#include <atomic>
#include <mutex>

#include "shell/probe_log.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/hooks.h"
#include "zorvik/platform/pointer.h"
#include "zorvik/platform/thread_name.h"

namespace zorvik::shell::gtk {

ForegroundWindow foreground_window() {
    return platform::system_desktop_windows()->foreground_window().value_or(ForegroundWindow{});
}

bool window_viewable(std::uint64_t xid) {
    const auto place = platform::system_desktop_windows()->window_place(xid);
    return place && place->viewable;
}

std::string visible_window_rect(std::uint64_t xid) {
    const auto p = platform::system_desktop_windows()->window_place(xid);
    if (!p) return fmt::format("visible=false rect=<GetWindowRect failed: {}>", p.error().message());
    return fmt::format("visible={} rect=({},{})-({},{}) {}x{}", p->viewable, p->x, p->y, p->x + p->width,
                       p->y + p->height, p->width, p->height);
}

void activate_window(std::uint64_t xid) { platform::system_desktop_windows()->activate_window(xid); }

bool system_tray_running() { return platform::system_desktop_windows()->system_tray_running(); }

}  // namespace zorvik::shell::gtk

namespace zorvik::shell::gtk {
bool escape_held() {
    const auto keys = platform::open_button_state();
    return keys && (*keys)->escape_down();
}

std::uint64_t escape_presses() {
    static std::atomic<std::uint64_t> presses{0};
    static std::once_flag started;
    std::call_once(started, [] {
        auto s = spawn_detached([] {
            platform::set_current_thread_name("escape listener");
            constexpr std::uint16_t kVkEscape = 0x1B;
            auto ran = platform::system_input_hooks()->run_keyboard(
                [](const platform::RawKeyEvent& e) {
                    if (e.vk == kVkEscape && e.down) presses.fetch_add(1);
                    return false;
                },
                nullptr);
            if (!ran) probe_log(fmt::format("popups: Escape is read by polling alone ({})", ran.error().message()));
        });
        if (!s) probe_log(fmt::format("popups: Escape is read by polling alone ({})", s.error().message()));
    });
    return presses.load();
}

PointerReader::PointerReader() {
    if (auto opened = platform::open_button_state()) state_ = std::move(*opened);
}

std::optional<PointerState> PointerReader::read() { return state_ ? state_->pointer_state() : std::nullopt; }
}  // namespace zorvik::shell::gtk
