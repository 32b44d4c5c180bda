#pragma once
// The recording pill on X11: a small bar beside the recorded area (or shy in a corner) that
// never takes the focus, with the recording's clock; the recorder's status changes show, pause
// and hide it.
#include <memory>
#include <optional>

#include "shell/app.h"
#include "gtk/webview/webviews.h"
#include "windows/recorder_status.h"

namespace zorvik::shell::gtk {

// Builds the hidden pill window (start-up); a failure is logged and the next showing tries again.
void prepare_recpill_window(const std::shared_ptr<WebShell>& shell);
// Shows the pill for a recording of `region` (none: the whole screen) with the recording's
// clock (none: from now); or hides it.
void show_recpill(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell, bool visible,
                  std::optional<Rect> region, std::optional<RecordingTimes> times = std::nullopt);
// Takes the recorder's clock after a pause or a resume and tells the page.
void emit_recpill_state(App& app, WebShell& shell, const RecordingTimes& times);
// Moves the pill with the pointer while the primary button stays down, from the page's press at
// (grab_x, grab_y) in page units (none: where the pointer holds it now). A drag already running
// is left alone; the place it ends at is the pill's from then on.
Status drag_recpill(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell,
                    std::optional<double> grab_x, std::optional<double> grab_y);
// The recorder's status as the pill follows it: beside the recorded `region` while it runs, its
// clock the recording's.
void follow_recorder_status(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell,
                            RecorderStatus status, std::optional<Rect> region, std::optional<RecordingTimes> times);

}  // namespace zorvik::shell::gtk
