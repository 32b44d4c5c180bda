#pragma once
// The scratchpad: a small notes window that, unlike the overlays, takes the focus. It opens
// beside the edge bar's edge and remembers its size in scratchpad.json.
#include <filesystem>
#include <memory>

#include "shell/app.h"
#include "gtk/webview/webviews.h"

namespace zorvik::shell::gtk {

// `ui_prefs` is the preferences file; the size file lies beside it. Failures are reported on
// standard error, in the probe log and as "core://log".
void open_scratchpad(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell,
                     const std::filesystem::path& ui_prefs);

}  // namespace zorvik::shell::gtk
