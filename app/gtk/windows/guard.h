#pragma once
// Windows that never take the foreground (the heads-up display and the edge bar): on X11 they
// refuse the input focus and stay above, out of the taskbar; a watcher counts any activation
// and hands the foreground back to the window that had it.
#include <cstdint>
#include <memory>
#include <string>

#include "gtk/webview/webviews.h"
#include "zorvik/common/result.h"

namespace zorvik::shell::gtk {

// The style bits in the diagnostic vocabulary: NOACTIVATE, TOOLWINDOW, TRANSPARENT, LAYERED.
enum : std::uint32_t { kNoActivate = 0x08000000, kToolWindow = 0x80, kTransparent = 0x20, kLayered = 0x80000 };

// Main thread. Returns the style read back, or the error.
Result<std::uint32_t> make_noactivate_topmost(WebShell& shell, const std::string& label);
// The same with an empty input shape: clicks pass through to what lies below.
Result<std::uint32_t> make_clickthrough_topmost(WebShell& shell, const std::string& label);
std::string describe_ex_style(std::uint32_t style);
// describe_ex_style of the style the window holds now, or why it cannot be read. Any thread.
std::string window_ex_style_text(WebShell& shell, const std::string& label);
// Main thread. Connects the activation watcher once per window.
Status install_activation_guard(WebShell& shell, const std::string& label);
// Re-applies the style and the guard at 150, 400, 900, 1800, 3500 and 7000 ms after its start.
void spawn_child_window_guard(std::shared_ptr<WebShell> shell, std::string label);
// The window-created listener: re-applies the style and guard and logs the children.
void guard_on_window_created(WebShell& shell, const std::string& label);

}  // namespace zorvik::shell::gtk
