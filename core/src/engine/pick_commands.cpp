#include "engine/pick_commands.h"

#include <fmt/format.h>

#include "engine/free_commands.h"
#include "freemode/refs.h"
#include "freemode/session.h"
#include "zorvik/common/overload.h"

namespace zorvik::engine {

namespace {

pick::PickDeps pick_deps(const EngineState& st) {
    pick::PickDeps d;
    d.hooks = st.facilities.pick_hooks;
    d.grabber = st.facilities.grabber;
    d.automation = st.facilities.pick_automation;
    d.emit = st.emit;
    d.logger = st.logger;
    return d;
}

void file_element_with_screenshot(EngineState& st, const std::string& path) {
    if (!st.pending_element) {
        st.error("free: no element pick is waiting for a screenshot");
        return;
    }
    pick::PendingElement waiting = std::move(*st.pending_element);
    st.pending_element.reset();
    file_picked_element(st, waiting, path);
}

void on_picked(EngineState& st, pick::PickedElement element) {
    st.pick_threads.reset();
    if (!st.free_session) {
        st.emit(events::PickCancelled{});
        return;
    }
    // An element still waiting from an earlier pick is kept, as text, rather than lost.
    file_pending_element(st);
    const pick::PickedElement& e = element;
    st.emit(events::PickDone{e.x, e.y, e.w, e.h, e.name, e.role, e.text});
    const double at_secs = std::chrono::duration<double>(freemode::free_session_elapsed(*st.free_session)).count();
    st.pending_element = pick::PendingElement{std::move(element), at_secs, ++st.picks};
    if (Status timer = pick::spawn_screenshot_timer(st.pick_replies, st.picks, st.facilities.clock); !timer)
        st.error(fmt::format("free: {} — the picked element waits for its screenshot until free mode ends",
                             timer.error().display()));
}

void on_screenshot_timeout(EngineState& st, std::uint64_t pick) {
    // A timer of an element filed or dropped since then has nothing to do.
    if (!st.pending_element || st.pending_element->pick != pick) return;
    pick::PendingElement waiting = std::move(*st.pending_element);
    st.pending_element.reset();
    st.error(fmt::format("free: no screenshot arrived for the picked element within {}s — filing it as text only",
                         pick::kScreenshotWait.count()));
    file_picked_element(st, waiting, std::nullopt);
}

}  // namespace

void on_free_pick(EngineState& st) {
    if (!st.free_session) {
        st.error("free: no session running");
        return;
    }
    if (st.pick_threads) {
        st.error("free: already picking an element — click one, or press Esc");
        return;
    }
    auto threads = pick::start_engine_threads(pick_deps(st), st.pick_replies);
    if (!threads) {
        st.error(fmt::format("free: could not start element pick ({})", threads.error().display()));
        return;
    }
    st.pick_threads = std::move(*threads);
    st.log("free: pick an element — click to capture, Esc or right-click to cancel");
}

void on_free_pick_cancel(EngineState& st) {
    if (!stop_running_pick(st)) st.emit(events::PickCancelled{});
}

void on_free_element(EngineState& st, const cmd::FreeElement& c) { file_element_with_screenshot(st, c.path); }

void handle_pick_reply(EngineState& st, pick::PickReply reply) {
    std::visit(Overload{
                   [&](pick::Picked& p) { on_picked(st, std::move(p.element)); },
                   [&](pick::Cancelled& c) {
                       st.pick_threads.reset();
                       st.log(fmt::format("free: element pick cancelled ({})", c.reason));
                       st.emit(events::PickCancelled{});
                   },
                   [&](pick::ScreenshotTimeout& t) { on_screenshot_timeout(st, t.pick); },
               },
               reply);
}

bool stop_running_pick(EngineState& st) {
    if (!st.pick_threads) return false;
    auto threads = std::move(st.pick_threads);
    pick::shutdown_engine_threads(*threads);
    st.emit(events::PickCancelled{});
    return true;
}

void file_pending_element(EngineState& st) {
    if (!st.pending_element) return;
    pick::PendingElement waiting = std::move(*st.pending_element);
    st.pending_element.reset();
    file_picked_element(st, waiting, std::nullopt);
}

void drop_pending_element(EngineState& st) { st.pending_element.reset(); }

void file_picked_element(EngineState& st, const pick::PendingElement& p, std::optional<std::string> screenshot) {
    if (!st.free_session) {
        st.error("free: no session running");
        return;
    }
    freemode::FreeSession& session = *st.free_session;
    auto filed = freemode::add_element_ref(session, p.at_secs, p.element,
                                           screenshot ? std::optional<std::string_view>(*screenshot) : std::nullopt);
    if (!filed && screenshot) {
        st.error(fmt::format("free: {} — filing the element without its screenshot", filed.error()));
        filed = freemode::add_element_ref(session, p.at_secs, p.element, std::nullopt);
    }
    file_ref(st, filed);
}

void stop_pick_on_exit(EngineState& st) {
    st.pending_element.reset();
    if (auto threads = std::move(st.pick_threads)) pick::shutdown_engine_threads(*threads);
}

}  // namespace zorvik::engine
