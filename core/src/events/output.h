#pragma once
// Where events go. The engine picks the output mode once at start-up (has_ipc_flag), makes
// one sink with make_event_sink(ipc) and hands an `Emit` over it to every module and thread:
//   - JSON-line mode (--ipc): the emitting thread serialises the event and offers the line to
//     one process-wide queue of 512 lines (waiting at most 100 ms, and only while the writer
//     is moving); one writer thread writes every queued line, in one write per batch, to
//     standard output under stdout_lock(). A full
//     queue drops the arriving event; each run of drops is told on standard error in one line
//     with its count once the queue takes events again. `exiting` is never dropped: it waits
//     for room and for the writer, 500 ms at most in all, and is the last line: what jobs still
//     running emit after it is dropped, copies included. Once it is written the emitter waits
//     another 500 ms before it returns, so the front end has read it before the process ends.
//     `error` and `log` are copied to standard error.
//   - console mode: the event is rendered for a person (print_event), no queue, no thread.
// Plain text (the command-line tools' lines and summaries) takes the same road through
// write_standard_output (or the plain_output() stream over it), so a script reading standard
// output sees events and lines in the order the program produced them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "events/emit.h"
#include "events/events.h"

namespace zorvik::events {

// The one lock every engine thread takes to write to standard output.
std::mutex& stdout_lock();

// True when some argument is exactly "--ipc".
bool has_ipc_flag(std::span<const std::string> args);

// Bounded first-in first-out queue of event lines and flush markers, drained by one writer
// thread. Offers wait only briefly, and only while the writer is making progress.
class EventQueue {
public:
    static constexpr std::size_t kCapacity = 512;
    // A full queue waits this long for room while the writer keeps writing ...
    static constexpr std::chrono::milliseconds kBurstWait{100};
    // ... but not once one write has been stuck this long: the reader has stopped.
    static constexpr std::chrono::milliseconds kStalledWrite{50};
    enum class Offer { Accepted, Full, Closed };

    // Writes one or more whole lines (each "\n" appended) and flushes; false when that failed.
    using LineWriter = std::function<bool(std::string_view line)>;

    explicit EventQueue(LineWriter write, std::size_t capacity = kCapacity);
    // Closes the queue and waits for the writer to drain it.
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // `line` is the compact JSON without its line end.
    Offer offer_line(std::string line);
    // Text written as it stands (plain output, its own line ends); waits for room as long
    // as it takes, as a direct write would, and is never dropped.
    Offer offer_text(std::string text);
    // The same, but waits at most `timeout` for room when the queue is full.
    Offer offer_line_waiting(std::string line, std::chrono::milliseconds timeout);
    // Like offer_line_waiting, and every line offered afterwards is refused (Closed), whether
    // this one found room or not. Flush markers are still taken.
    Offer offer_last_line(std::string line, std::chrono::milliseconds timeout);
    // Offers a flush marker; when accepted, waits at most `timeout` for the writer to reach
    // it (every earlier line is then written and flushed). True when acknowledged.
    bool flush(std::chrono::milliseconds timeout);

    // Standard output's queue: created, with its writer thread, on first use; never destroyed.
    static EventQueue& standard_output();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread writer_;
};

class EventSink {
public:
    virtual ~EventSink() = default;
    // Takes the event; never fails and never waits for a reader (but `exiting`, up to a second).
    virtual void emit(Event event) = 0;
    // An `error` whose line on standard error has its own fixed words: that line is the message
    // as it stands, without the "error: " of the usual copy. The event is the same.
    virtual void emit_error_line(std::string message) { emit(events::Error{std::move(message)}); }
    void emit_state(DictationState state) { emit(events::State{state}); }
};

// JSON-line mode.
class IpcEventSink : public EventSink {
public:
    using TextWriter = std::function<void(std::string_view)>;
    // Standard output through EventQueue::standard_output(), copies on standard error.
    IpcEventSink();
    // For tests: another queue and another standard error.
    IpcEventSink(EventQueue& queue, TextWriter err);
    void emit(Event event) override;
    void emit_error_line(std::string message) override;

    // `exiting` waits at most this long to be written, then this long again before it returns.
    static constexpr std::chrono::milliseconds kExitFlushWait{500};
    static constexpr std::chrono::milliseconds kExitPause{500};
    static constexpr std::string_view kDroppedLine = "ipc: front end is not reading stdout \u2014 event dropped\n";

private:
    void send(const Event& event);
    void note_drops();
    EventQueue* queue_ = nullptr;  // nullptr: standard output's, looked up on first emit
    TextWriter err_;
    std::atomic<bool> ended_{false};  // `exiting` was emitted
    std::atomic<std::uint64_t> dropped_{0};
};

// Console mode.
class ConsoleEventSink : public EventSink {
public:
    void emit(Event event) override;
    // Only the line, on standard error: a person reads both streams on one terminal.
    void emit_error_line(std::string message) override;
};

// Keeps every event and its line; for tests of the modules that emit.
class RecordingEventSink : public EventSink {
public:
    void emit(Event event) override;
    std::vector<std::string> lines() const;
    std::vector<Event> events() const;
    void clear();

private:
    mutable std::mutex mu_;
    std::vector<Event> events_;
    std::vector<std::string> lines_;
};

std::unique_ptr<EventSink> make_event_sink(bool ipc);

// The one writer of standard output for plain text. Once standard output's queue runs
// (JSON-line mode, from the first event on), the text joins the queue behind every event offered
// before it; in console mode it is written at once under stdout_lock(), as events are there.
void write_standard_output(std::string text);

// A stream over write_standard_output for the tools: each completed line goes at once, a
// partial one on flush. Never destroyed.
std::ostream& plain_output();

// At the end of the process: everything offered to standard output is written, waiting at most
// `timeout` for a slow reader. True when nothing is left behind.
inline constexpr std::chrono::milliseconds kFinalFlushWait{2000};
bool flush_standard_output(std::chrono::milliseconds timeout = kFinalFlushWait);

}  // namespace zorvik::events
