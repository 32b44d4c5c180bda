#include "dictadd/dictadd.h"

#include <cstdio>
#include <fmt/format.h>

#include "shell/probe_log.h"

namespace zorvik::shell {

WindowSpec dictadd_window_spec() {
    WindowSpec s;
    s.label = "dictadd";
    s.page = "index.html#dictadd";
    s.title = "Add to dictionary";
    s.width = 320;
    s.height = 104;
    s.visible = false;
    s.decorations = false;
    s.shadow = false;
    s.always_on_top = true;
    s.skip_taskbar = true;
    s.resizable = false;
    s.minimizable = false;
    s.maximizable = false;
    s.transparent = false;
    s.focused = true;
    return s;
}

void open_dictadd_window(const std::shared_ptr<App>& app) {
    WindowHost& windows = app->windows();
    const Point pointer = windows.pointer_position().value_or(Point{0, 0});

    if (windows.exists("dictadd")) {
        app->desktop().place_dictadd_window(pointer);
        (void)windows.show("dictadd");
        (void)windows.focus("dictadd");
        (void)app->pages().emit(page_event::dictadd_shown, "null");
        return;
    }

    std::string error;
    if (auto created = windows.create(dictadd_window_spec()); !created) {
        error = fmt::format("could not create the popup: {}", created.error().display());
    } else {
        // The fresh page starts with an empty field and focuses it itself: no "dictadd://shown".
        auto posted = windows.post_to_main([app, pointer] {
            WindowHost& w = app->windows();
            if (!w.exists("dictadd")) return;
            app->desktop().place_dictadd_window(pointer);
            (void)w.show("dictadd");
            (void)w.focus("dictadd");
        });
        if (!posted) error = fmt::format("could not reach the main thread: {}", posted.error().display());
    }
    if (error.empty()) return;
    std::fprintf(stderr, "dictadd: %s\n", error.c_str());
    probe_log(fmt::format("dictadd show FAILED: {}", error));
    emit_text(app->pages(), page_event::core_log, fmt::format("dictionary: could not open quick-add ({})", error));
}

}  // namespace zorvik::shell
