#pragma once
// The tip: a click-through label above the pointer that follows it every 80 ms until the next
// tip; an empty text hides it. Every call raises the tip generation, which ends older
// followers.
#include <memory>
#include <string>

#include "shell/app.h"
#include "gtk/webview/webviews.h"

namespace zorvik::shell::gtk {

void show_tip(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell, std::string text);
// Builds the hidden tip window (start-up); a failure is logged and the next tip tries again.
void prepare_tip_window(const std::shared_ptr<WebShell>& shell);

}  // namespace zorvik::shell::gtk
