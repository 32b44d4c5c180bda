// The window states' process-wide companions and the dismissal of a popup.
#include "windows/states.h"

#include "shell/desktop_actions.h"

namespace zorvik::shell {

std::atomic<std::uint64_t>& popup_generation(std::string_view label) {
    static std::atomic<std::uint64_t> usage{0}, notice{0}, translate{0};
    if (label == "usage") return usage;
    if (label == "notice") return notice;
    return translate;
}

MenubarState& menubar_state() {
    static MenubarState state;
    return state;
}

namespace {
template <typename State>
void forget(App& app) {
    if (auto st = app.states().get<State>())
        if (auto l = st->current.lock()) (*l)->reset();
}
}  // namespace

void dismiss_popup(App& app, std::string_view label) {
    popup_generation(label).fetch_add(1);
    hide_window(app.windows(), label);
    if (label == "usage") forget<UsageState>(app);
    if (label == "notice")
        if (auto st = app.states().get<NoticeState>())
            if (auto l = st->book.lock()) (*l)->clear(NoticeBook::Clock::now());
    if (label == "translate") forget<TranslateState>(app);
    const PageEvent event = label == "usage"    ? page_event::usage_payload
                            : label == "notice" ? page_event::notice_payload
                                                : page_event::translate_payload;
    app.pages().emit(event, "null");
}

RecPillSnapshot recpill_snapshot(App& app) {
    if (auto st = app.states().get<RecPillState>())
        if (auto l = st->clock.lock()) return (*l)->snapshot(PillClock::Clock::now());
    return {};
}

}  // namespace zorvik::shell
