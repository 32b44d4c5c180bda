#pragma once
// The palette toolbar: opens at the pointer without taking the focus, receives clicks, hides on
// a close. Every open and close raises toolbar_generation(); the settle passes after a creation
// stop once it moved on.
#include <memory>

#include "shell/app.h"
#include "gtk/webview/webviews.h"

namespace zorvik::shell::gtk {

void open_toolbar_window(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell);
// Start-up: builds the hidden toolbar, so that its page has loaded by its first showing; an open
// builds it when start-up could not.
Status create_toolbar_window(const std::shared_ptr<WebShell>& shell);

}  // namespace zorvik::shell::gtk
