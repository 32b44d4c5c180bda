#pragma once
// The recording pill on X11: a small bar beside the recorded area (or shy in a corner) that
// never takes the focus, with the recording's clock; the recorder's status changes show, pause
// and hide it.
#include <memory>
#include <optional>

#include "shell/app.h"
#include "webviews.h"
#include "windows/recorder_status.h"

namespace zorvik::shell::gtk {

// Builds the hidden pill window (start-up); a failure is logged and the next showing tries again.
void prepare_recpill_window(const std::shared_ptr<WebShell>& shell);
// Shows the pill for a recording of `region` (none: the whole screen), its clock from zero;
// or hides it.
void show_recpill(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell, bool visible,
                  std::optional<Rect> region);
// Starts or ends a pause of the pill's clock and tells the page.
void emit_recpill_state(App& app, WebShell& shell, bool paused);
// The recorder's status as the pill follows it.
void follow_recorder_status(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell,
                            RecorderStatus status);

}  // namespace zorvik::shell::gtk
