#pragma once
// The quick-add dictionary card: a small always-on-top window ("dictadd") next to the pointer
// in which the user types a word for the engine's dictionary. Opened by the page command
// dictadd_start and by the engine's "mode" event with the mode "dictionary".
#include <memory>

#include "shell/app.h"

namespace zorvik::shell {

// The card window's settings.
WindowSpec dictadd_window_spec();

// Shows the card next to the pointer, creating it on first use. Any thread may call it; it
// reports its own failures (standard error, probe log, "core://log").
void open_dictadd_window(const std::shared_ptr<App>& app);

}  // namespace zorvik::shell
