#pragma once
// For hooks backends: the per-thread quit queue behind post_hook_quit.
#include <functional>
#include <memory>
#include <mutex>

namespace zorvik::platform {

struct QuitQueue {
    std::mutex mu;
    bool pending = false;
    std::function<void()> wake;  // called under the lock when a quit arrives

    void post();
    bool take();
    // The running loop's way to be woken; called at once when a quit already waits.
    void set_waker(std::function<void()> w);
};

std::shared_ptr<QuitQueue> current_quit_queue();

}  // namespace zorvik::platform
