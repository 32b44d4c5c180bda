#pragma once
// Running work on the user-interface main thread from any thread.
#include <functional>
#include <future>
#include <utility>

namespace zorvik::shell::gtk {

// Marks the calling thread as the main thread (once, before the loop starts).
void mark_main_thread();
bool on_main_thread();
// Queues `fn` on the main loop; false when the loop can no longer be reached.
bool post_main(std::function<void()> fn);

// Runs `fn` on the main thread and waits for its result (at once when already there).
template <typename F>
auto run_on_main(F fn) -> decltype(fn()) {
    using T = decltype(fn());
    if (on_main_thread()) return fn();
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(fn));
    auto fut = task->get_future();
    post_main([task] { (*task)(); });
    return fut.get();
}

}  // namespace zorvik::shell::gtk
