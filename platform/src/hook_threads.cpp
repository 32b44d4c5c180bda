#include <atomic>
#include <mutex>
#include <unordered_map>

#include "zorvik/platform/hook_threads.h"
#include "zorvik/platform/hooks.h"

namespace zorvik::platform {

namespace {

struct Registry {
    std::mutex mu;
    std::unordered_map<HookThreadId, std::shared_ptr<QuitQueue>> threads;
    HookThreadId next = 1;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Removes the thread's entry when the thread ends.
struct ThreadEntry {
    HookThreadId id = 0;
    std::shared_ptr<QuitQueue> queue;
    ~ThreadEntry() {
        if (!id) return;
        auto& r = registry();
        std::lock_guard lk(r.mu);
        r.threads.erase(id);
    }
};

ThreadEntry& this_thread_entry() {
    thread_local ThreadEntry entry;
    if (!entry.id) {
        auto& r = registry();
        std::lock_guard lk(r.mu);
        entry.id = r.next++;
        entry.queue = std::make_shared<QuitQueue>();
        r.threads.emplace(entry.id, entry.queue);
    }
    return entry;
}

}  // namespace

void QuitQueue::post() {
    std::lock_guard lk(mu);
    pending = true;
    if (wake) wake();
}

bool QuitQueue::take() {
    std::lock_guard lk(mu);
    const bool was = pending;
    pending = false;
    return was;
}

void QuitQueue::set_waker(std::function<void()> w) {
    std::lock_guard lk(mu);
    wake = std::move(w);
    if (pending && wake) wake();
}

std::shared_ptr<QuitQueue> current_quit_queue() { return this_thread_entry().queue; }

HookThreadId current_hook_thread_id() { return this_thread_entry().id; }

bool post_hook_quit(HookThreadId id) {
    std::shared_ptr<QuitQueue> q;
    {
        auto& r = registry();
        std::lock_guard lk(r.mu);
        auto it = r.threads.find(id);
        if (it == r.threads.end()) return false;
        q = it->second;
    }
    q->post();
    return true;
}

}  // namespace zorvik::platform
