#include "events/output.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <optional>
#include <streambuf>
#include <utility>
#include <variant>

#include "events/console.h"
#include "zorvik/platform/std_stream.h"

namespace zorvik::events {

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
    std::condition_variable cv;     // items arrived or the queue closed
    std::condition_variable space;  // the writer took items out
    std::deque<Item> items;
    std::size_t capacity = kCapacity;
    bool closed = false;
    bool sealed = false;   // the last line is in: later lines are refused
    bool writing = false;  // the writer is inside a write
    std::chrono::steady_clock::time_point write_started{};
    LineWriter write;

    // A full queue behind a writer that is moving (a burst, a busy machine) is worth a short
    // wait; one behind a write that has not returned for a while (a reader that stopped) is not.
    Offer offer(Item item) {
        {
            std::unique_lock lk(mu);
            if (closed || refused(item)) return Offer::Closed;
            if (items.size() >= capacity) {
                const auto now = std::chrono::steady_clock::now();
                if (writing && now - write_started >= kStalledWrite) return Offer::Full;
                space.wait_until(lk, now + kBurstWait, [&] { return closed || items.size() < capacity; });
                if (closed || refused(item)) return Offer::Closed;
                if (items.size() >= capacity) return Offer::Full;
            }
            items.push_back(std::move(item));
        }
        cv.notify_one();
        return Offer::Accepted;
    }

    Offer offer_blocking(Item item) {
        {
            std::unique_lock lk(mu);
            space.wait(lk, [&] { return closed || refused(item) || items.size() < capacity; });
            if (closed || refused(item)) return Offer::Closed;
            items.push_back(std::move(item));
        }
        cv.notify_one();
        return Offer::Accepted;
    }

    bool refused(const Item& item) const { return sealed && std::holds_alternative<std::string>(item); }

    Offer offer_waiting(Item item, std::chrono::steady_clock::time_point deadline, bool last) {
        {
            std::unique_lock lk(mu);
            if (refused(item)) return Offer::Closed;
            // Sealed under the same lock the line goes in with, so no line can slip in after it.
            sealed = sealed || last;
            space.wait_until(lk, deadline, [&] { return closed || items.size() < capacity; });
            if (closed) return Offer::Closed;
            if (items.size() >= capacity) return Offer::Full;
            items.push_back(std::move(item));
        }
        cv.notify_one();
        return Offer::Accepted;
    }

    // The writer thread: takes every line queued up to the next flush marker and writes them
    // in one go, so a reader that keeps reading never sees the queue fill behind one write per
    // line. Taken out before writing, so a writer stuck in a write leaves room for
    // `capacity` more.
    static void run(std::shared_ptr<State> s) {
        std::string batch;
        for (;;) {
            batch.clear();
            Ack ack;
            {
                std::unique_lock lk(s->mu);
                s->cv.wait(lk, [&] { return !s->items.empty() || s->closed; });
                if (s->items.empty()) return;
                while (!s->items.empty()) {
                    if (auto* text = std::get_if<std::string>(&s->items.front())) {
                        batch.append(*text);
                        s->items.pop_front();
                        continue;
                    }
                    if (batch.empty()) {
                        ack = std::move(std::get<Ack>(s->items.front()));
                        s->items.pop_front();
                    }
                    break;
                }
                s->writing = !batch.empty();
                s->write_started = std::chrono::steady_clock::now();
            }
            s->space.notify_all();
            if (!batch.empty()) (void)s->write(batch);  // a failed write loses these lines only
            {
                std::lock_guard lk(s->mu);
                s->writing = false;
            }
            // Lines before the marker are written and flushed; the emitter may have stopped waiting.
            if (ack) ack->set_value();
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

// Lines are queued with their line end, so event lines and plain text share one item kind.
EventQueue::Offer EventQueue::offer_line(std::string line) {
    line.push_back('\n');
    return state_->offer(std::move(line));
}

EventQueue::Offer EventQueue::offer_text(std::string text) { return state_->offer_blocking(std::move(text)); }

EventQueue::Offer EventQueue::offer_line_waiting(std::string line, std::chrono::milliseconds timeout) {
    line.push_back('\n');
    return state_->offer_waiting(std::move(line), std::chrono::steady_clock::now() + timeout, false);
}

EventQueue::Offer EventQueue::offer_last_line(std::string line, std::chrono::milliseconds timeout) {
    line.push_back('\n');
    return state_->offer_waiting(std::move(line), std::chrono::steady_clock::now() + timeout, true);
}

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

namespace {
// Set once standard output's queue runs; plain text then goes through it.
std::atomic<EventQueue*> running_stdout_queue{nullptr};
}  // namespace

EventQueue& EventQueue::standard_output() {
    static EventQueue* queue = [] {
        // A front end that closed its end of the pipe must not end the engine.
        platform::ignore_broken_pipe();
        auto* q = new EventQueue(write_stdout_line);
        running_stdout_queue.store(q);
        return q;
    }();
    return *queue;
}

void write_standard_output(std::string text) {
    if (text.empty()) return;
    if (EventQueue* queue = running_stdout_queue.load()) {
        (void)queue->offer_text(std::move(text));
        return;
    }
    std::lock_guard lk(stdout_lock());
    (void)std::fwrite(text.data(), 1, text.size(), stdout);
    (void)std::fflush(stdout);
    std::clearerr(stdout);
}

namespace {

// Hands whole lines to write_standard_output as they are completed, the rest on flush.
class PlainOutputBuffer : public std::streambuf {
protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        (void)xsputn(&c, 1);
        return ch;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lk(mu_);
        pending_.append(s, static_cast<std::size_t>(n));
        if (const auto end = pending_.rfind('\n'); end != std::string::npos) {
            write_standard_output(pending_.substr(0, end + 1));
            pending_.erase(0, end + 1);
        }
        return n;
    }
    int sync() override {
        std::lock_guard lk(mu_);
        write_standard_output(std::exchange(pending_, {}));
        return 0;
    }

private:
    std::mutex mu_;
    std::string pending_;
};

}  // namespace

std::ostream& plain_output() {
    // Never destroyed: a tool's thread may still write while the process ends.
    static auto* buffer = new PlainOutputBuffer;
    static auto* stream = new std::ostream(buffer);
    return *stream;
}

bool flush_standard_output(std::chrono::milliseconds timeout) {
    plain_output().flush();
    if (EventQueue* queue = running_stdout_queue.load()) return queue->flush(timeout);
    return true;
}

// ---- sinks ----

IpcEventSink::IpcEventSink() : err_(write_stderr) {}

IpcEventSink::IpcEventSink(EventQueue& queue, TextWriter err) : queue_(&queue), err_(std::move(err)) {}

void IpcEventSink::emit(Event event) {
    if (ended_.load()) return;
    if (const auto* e = std::get_if<events::Error>(&event.kind())) {
        err_("error: " + e->message + "\n");
    } else if (const auto* l = std::get_if<events::Log>(&event.kind())) {
        err_(l->message + "\n");
    }
    send(event);
}

void IpcEventSink::emit_error_line(std::string message) {
    if (ended_.load()) return;
    err_(message + "\n");
    send(events::Error{std::move(message)});
}

void IpcEventSink::send(const Event& event) {
    const bool exiting = std::holds_alternative<events::Exiting>(event.kind());

    std::string line;
    line.reserve(128);
    JsonWriter w(line);
    if (auto ok = serialize_event(event, w); !ok) {
        err_("ipc: could not serialise event: " + ok.error().display() + "\n");
        return;
    }

    // Standard output's queue starts with the first event; plain text written before it has
    // already been written, and plain text written after it queues behind it.
    EventQueue& queue = queue_ ? *queue_ : EventQueue::standard_output();
    if (exiting) {
        // Never dropped: the front end learns that the engine ends, as long as it reads within the budget.
        const auto deadline = std::chrono::steady_clock::now() + kExitFlushWait;
        ended_.store(true);
        const auto offered = queue.offer_last_line(std::move(line), kExitFlushWait);
        if (offered == EventQueue::Offer::Full) dropped_.fetch_add(1);
        note_drops();
        if (offered == EventQueue::Offer::Accepted) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            (void)queue.flush(std::max(left, std::chrono::milliseconds(0)));
        }
        // The front end reads the line and sees the end coming before the process is gone.
        std::this_thread::sleep_for(kExitPause);
        return;
    }
    if (queue.offer_line(std::move(line)) == EventQueue::Offer::Full) {
        dropped_.fetch_add(1);
        return;
    }
    note_drops();
}

// One standard-error line per run of dropped events, written once the queue takes events again.
void IpcEventSink::note_drops() {
    const std::uint64_t n = dropped_.exchange(0);
    if (n == 1) err_(std::string(kDroppedLine));
    if (n > 1) err_(fmt::format("ipc: front end is not reading stdout \u2014 {} events dropped\n", n));
}

void ConsoleEventSink::emit(Event event) { print_event(event); }

void ConsoleEventSink::emit_error_line(std::string message) { write_stderr(message + "\n"); }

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

}  // namespace zorvik::events
