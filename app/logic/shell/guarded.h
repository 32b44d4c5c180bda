#pragma once
// A value behind its own mutex that can be poisoned: a holder that leaves by an exception
// (the C++ counterpart of a panic while holding the lock) marks it, and from then on every
// lock() is refused, so callers give the Parts' "... state poisoned" answers. A plain
// std::mutex never poisons; this one does it on purpose.
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace zorvik::shell {

template <typename T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T v) : value_(std::move(v)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    class Lock {
    public:
        Lock(Lock&& o) noexcept = default;
        ~Lock() {
            if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_)
                owner_->poisoned_.store(true, std::memory_order_release);
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class Guarded;
        explicit Lock(Guarded* owner) : owner_(owner), lock_(owner->mu_), exceptions_(std::uncaught_exceptions()) {}
        Guarded* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    // The lock, or nothing when the value is poisoned (checked after taking the mutex).
    std::optional<Lock> lock() {
        Lock l(this);
        if (poisoned_.load(std::memory_order_acquire)) return std::nullopt;
        return std::optional<Lock>(std::move(l));
    }

    bool poisoned() const { return poisoned_.load(std::memory_order_acquire); }
    // What a holder that failed midway leaves behind; tests use it to reach the refusals.
    void poison() { poisoned_.store(true, std::memory_order_release); }

private:
    std::mutex mu_;
    std::atomic<bool> poisoned_{false};
    T value_{};
};

}  // namespace zorvik::shell
