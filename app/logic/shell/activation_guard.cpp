#include "shell/activation_guard.h"

#include <chrono>

namespace zorvik::shell {

std::uint64_t process_ms() {
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

std::atomic<std::uint64_t>& guard_activations() {
    static std::atomic<std::uint64_t> v{0};
    return v;
}
std::atomic<std::uint64_t>& guard_restores() {
    static std::atomic<std::uint64_t> v{0};
    return v;
}
std::atomic<std::uint64_t>& guard_pending_restore() {
    static std::atomic<std::uint64_t> v{0};
    return v;
}
std::atomic<std::uint64_t>& guard_holdoff_until() {
    static std::atomic<std::uint64_t> v{0};
    return v;
}

void guard_hold_off(std::uint64_t ms) {
    guard_pending_restore().exchange(0);
    guard_holdoff_until().exchange(process_ms() + ms);
}

std::uint64_t guard_take_restore(std::uint64_t self) {
    guard_activations().fetch_add(1);
    const std::uint64_t pending = guard_pending_restore().exchange(0);
    if (!pending || pending == self || process_ms() < guard_holdoff_until().load()) return 0;
    guard_restores().fetch_add(1);
    return pending;
}

}  // namespace zorvik::shell
