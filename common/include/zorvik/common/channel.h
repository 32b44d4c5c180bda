#pragma once
// Many senders, one receiver. The channel is disconnected for the receiver once every
// Sender is gone and the queue is drained; sends fail once the Receiver is gone.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zorvik {

enum class RecvStatus { Ok, Timeout, Disconnected };

namespace detail {
template <typename T>
struct ChannelState {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<T> queue;
    int senders = 0;
    bool receiver_alive = true;
};
}  // namespace detail

template <typename T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {
        if (s_) {
            std::lock_guard lk(s_->mu);
            ++s_->senders;
        }
    }
    Sender(const Sender& o) : Sender(o.s_) {}
    Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
    Sender& operator=(Sender o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Sender() { reset(); }

    // False when the receiver is gone.
    bool send(T value) const {
        if (!s_) return false;
        {
            std::lock_guard lk(s_->mu);
            if (!s_->receiver_alive) return false;
            s_->queue.push_back(std::move(value));
        }
        s_->cv.notify_one();
        return true;
    }

    void reset() {
        if (!s_) return;
        bool last = false;
        {
            std::lock_guard lk(s_->mu);
            last = --s_->senders == 0;
        }
        if (last) s_->cv.notify_all();
        s_.reset();
    }

    explicit operator bool() const { return s_ != nullptr; }

private:
    std::shared_ptr<detail::ChannelState<T>> s_;
};

template <typename T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
        close();
        s_ = std::move(o.s_);
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Blocks; nullopt once every sender is gone and nothing is left.
    std::optional<T> recv() {
        std::unique_lock lk(s_->mu);
        s_->cv.wait(lk, [&] { return !s_->queue.empty() || s_->senders == 0; });
        return pop(lk);
    }

    template <typename Rep, typename Period>
    std::pair<RecvStatus, std::optional<T>> recv_timeout(std::chrono::duration<Rep, Period> d) {
        std::unique_lock lk(s_->mu);
        if (!s_->cv.wait_for(lk, d, [&] { return !s_->queue.empty() || s_->senders == 0; }))
            return {RecvStatus::Timeout, std::nullopt};
        auto v = pop(lk);
        return {v ? RecvStatus::Ok : RecvStatus::Disconnected, std::move(v)};
    }

    std::pair<RecvStatus, std::optional<T>> try_recv() {
        std::unique_lock lk(s_->mu);
        if (s_->queue.empty()) return {s_->senders == 0 ? RecvStatus::Disconnected : RecvStatus::Timeout, std::nullopt};
        return {RecvStatus::Ok, pop(lk)};
    }

private:
    std::optional<T> pop(std::unique_lock<std::mutex>&) {
        if (s_->queue.empty()) return std::nullopt;
        T v = std::move(s_->queue.front());
        s_->queue.pop_front();
        return v;
    }
    void close() {
        if (!s_) return;
        std::lock_guard lk(s_->mu);
        s_->receiver_alive = false;
        s_->queue.clear();
    }
    std::shared_ptr<detail::ChannelState<T>> s_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto s = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace zorvik
