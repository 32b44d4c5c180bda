#include "events/output.h"

#include <cstdio>
#include <future>
#include <optional>
#include <variant>

#include "events/console.h"
#include "zorvik/platform/std_stream.h"

namespace zorvik {

std::mutex& stdout_lock() {
    // Never destroyed: the writer thread may still hold it while the process exits.
    static auto* mu = new std::mutex;
    return *mu;
}

bool has_ipc_flag(std::span<const std::string> args) {
    for (const auto& a : args)
        if (a == "--ipc") return true;
    return false;
}

// ---- queue ----

struct EventQueue::State {
    using Ack = std::shared_ptr<std::promise<void>>;
    using Item = std::variant<std::string, Ack>;

    std::mutex mu;
    std::condition_variable cv;
    std::deque<Item> items;
    std::size_t capacity = kCapacity;
    bool closed = false;
    LineWriter write;

    Offer offer(Item item) {
        {
            std::lock_guard lk(mu);
            if (closed) return Offer::Closed;
            if (items.size() >= capacity) return Offer::Full;
            items.push_back(std::move(item));
        }
        cv.notify_one();
        return Offer::Accepted;
    }

    // The writer thread: one item at a time, taken out of the queue before it is written,
    // so a writer stuck in a write leaves room for `capacity` more.
    static void run(std::shared_ptr<State> s) {
        for (;;) {
            Item item;
            {
                std::unique_lock lk(s->mu);
                s->cv.wait(lk, [&] { return !s->items.empty() || s->closed; });
                if (s->items.empty()) return;
                item = std::move(s->items.front());
                s->items.pop_front();
            }
            if (auto* line = std::get_if<std::string>(&item)) {
                line->push_back('\n');
                (void)s->write(*line);  // a failed write loses this line only
            } else {
                // Lines before the marker are written and flushed; the emitter may have stopped waiting.
                std::get<Ack>(item)->set_value();
            }
        }
    }
};

EventQueue::EventQueue(LineWriter write, std::size_t capacity) : state_(std::make_shared<State>()) {
    state_->capacity = capacity;
    state_->write = std::move(write);
    writer_ = std::thread(&State::run, state_);
}

EventQueue::~EventQueue() {
    {
        std::lock_guard lk(state_->mu);
        state_->closed = true;
    }
    state_->cv.notify_all();
    if (writer_.joinable()) writer_.join();
}

EventQueue::Offer EventQueue::offer_line(std::string line) { return state_->offer(std::move(line)); }

bool EventQueue::flush(std::chrono::milliseconds timeout) {
    auto ack = std::make_shared<std::promise<void>>();
    auto done = ack->get_future();
    if (state_->offer(std::move(ack)) != Offer::Accepted) return false;
    return done.wait_for(timeout) == std::future_status::ready;
}

namespace {

// Unbuffered, so each line is out (flushed) when the write returns; anything a thread left in
// the C stream's buffer goes first.
bool write_stdout_line(std::string_view line) {
    std::lock_guard lk(stdout_lock());
    std::fflush(stdout);
    return platform::write_standard_output(line);
}

void write_stderr(std::string_view text) {
    // One write per text, so lines of different threads do not mix.
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

EventQueue& EventQueue::standard_output() {
    static EventQueue* queue = [] {
        // A front end that closed its end of the pipe must not end the engine.
        platform::ignore_broken_pipe();
        return new EventQueue(write_stdout_line);
    }();
    return *queue;
}

// ---- sinks ----

IpcEventSink::IpcEventSink() : err_(write_stderr) {}

IpcEventSink::IpcEventSink(EventQueue& queue, TextWriter err) : queue_(&queue), err_(std::move(err)) {}

void IpcEventSink::emit(Event event) {
    if (const auto* e = std::get_if<events::Error>(&event.kind())) {
        err_("error: " + e->message + "\n");
    } else if (const auto* l = std::get_if<events::Log>(&event.kind())) {
        err_(l->message + "\n");
    }
    const bool exiting = std::holds_alternative<events::Exiting>(event.kind());

    std::string line;
    line.reserve(128);
    JsonWriter w(line);
    if (auto ok = serialize_event(event, w); !ok) {
        err_("ipc: could not serialise event: " + ok.error().display() + "\n");
        return;
    }

    EventQueue& queue = queue_ ? *queue_ : EventQueue::standard_output();
    if (queue.offer_line(std::move(line)) == EventQueue::Offer::Full) err_(std::string(kDroppedLine));
    if (exiting) (void)queue.flush(kExitFlushWait);
}

void ConsoleEventSink::emit(Event event) { print_event(event); }

void RecordingEventSink::emit(Event event) {
    std::string line = event_line(event);
    std::lock_guard lk(mu_);
    lines_.push_back(std::move(line));
    events_.push_back(std::move(event));
}

std::vector<std::string> RecordingEventSink::lines() const {
    std::lock_guard lk(mu_);
    return lines_;
}

std::vector<Event> RecordingEventSink::events() const {
    std::lock_guard lk(mu_);
    return events_;
}

void RecordingEventSink::clear() {
    std::lock_guard lk(mu_);
    lines_.clear();
    events_.clear();
}

std::unique_ptr<EventSink> make_event_sink(bool ipc) {
    if (ipc) return std::make_unique<IpcEventSink>();
    return std::make_unique<ConsoleEventSink>();
}

}  // namespace zorvik
