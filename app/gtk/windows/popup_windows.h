#pragma once
// The pointer popups on X11 (usage, notice, translation): small windows near the pointer (or
// in the heads-up display's place) that never take the focus, each dismissed by Escape, by the
// pointer staying away or by its age, or by its page.
#include <filesystem>
#include <memory>

#include "payload/records.h"
#include "shell/app.h"
#include "gtk/webview/webviews.h"

namespace zorvik::shell::gtk {

void show_usage_popup(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell,
                      const std::filesystem::path& ui_prefs, UsagePayload payload);
void show_notice_popup(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell, NoticePayload notice);
void show_translation_popup(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell,
                            Translation translation);
// Sizes and moves the quick-add card next to `pointer` on the monitor under it.
void place_dictadd(WebShell& shell, Point pointer);

}  // namespace zorvik::shell::gtk
