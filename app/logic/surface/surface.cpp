#include "surface/surface.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <thread>

#include "shell/unbuilt.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/thread_name.h"

namespace zorvik::shell {

// ---- reply channel ----

struct Responder::Shared {
    Sink sink;
    std::atomic<bool> answered{false};
    ~Shared() {
        // A task that ended without answering (an unrecoverable error) still settles the page's
        // promise, so the page does not wait forever.
        if (!answered.exchange(true) && sink) sink(Reply::error("the command ended without an answer"));
    }
};

Responder::Responder(Sink sink) : s_(std::make_shared<Shared>()) { s_->sink = std::move(sink); }

void Responder::operator()(Reply r) const {
    if (!s_ || s_->answered.exchange(true)) return;
    if (s_->sink) s_->sink(std::move(r));
}

bool Responder::answered() const { return s_ && s_->answered.load(); }

// ---- asynchronous runtime ----

namespace {

class Runtime {
public:
    Runtime() {
        unsigned n = std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
        for (unsigned i = 0; i < n; ++i) {
            auto started = spawn_detached([this] {
                platform::set_current_thread_name("async worker");
                work();
            });
            if (started)
                ++workers_;
            else
                refusal_ = started.error();
        }
    }
    // Without a single worker a task would wait for ever: that is told, not queued.
    Status ready() const {
        if (workers_ > 0) return {};
        return std::unexpected(refusal_.value_or(Error("failed to spawn thread: no worker started")));
    }
    void push(std::function<void()> task) {
        {
            std::lock_guard l(mu_);
            queue_.push_back(std::move(task));
        }
        cv_.notify_one();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock l(mu_);
                cv_.wait(l, [&] { return !queue_.empty(); });
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            // An unrecoverable error ends only its own task.
            try {
                task();
            } catch (...) {}
        }
    }
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    unsigned workers_ = 0;
    std::optional<Error> refusal_;
};

}  // namespace

Status spawn_task(std::function<void()> task) {
    static Runtime* runtime = new Runtime();  // lives as long as the process; workers never join
    if (auto ready = runtime->ready(); !ready) return ready;
    runtime->push(std::move(task));
    return {};
}

// ---- dispatcher ----

Reply Surface::run_body(const CommandSpec& spec, const Args& args) { return spec.handler(*this, args); }

Surface::Surface(std::shared_ptr<App> app, std::shared_ptr<SurfaceFacilities> facilities, SurfacePaths paths)
    : app_(std::move(app)), facilities_(std::move(facilities)), paths_(std::move(paths)) {}

std::optional<std::string> Surface::missing_state(const CommandSpec& spec) {
    auto& st = app_->states();
    for (const Param& p : spec.params) {
        if (p.type != ParamType::State) continue;
        const bool found = state_present(st, p.state);
        if (!found) return state_missing_error(spec.name, p.key);
    }
    return std::nullopt;
}

bool Surface::invoke(Call call) {
    const CommandSpec* spec = find_command(call.name);
    if (!spec) return false;
    if (spec->runs == Runs::Async) {
        // Moved whole into a task; arguments are taken there, never on the caller's thread.
        auto self = shared_from_this();
        spawn_task([self, spec, call = std::move(call)]() mutable {
            if (auto miss = self->missing_state(*spec)) return call.respond(Reply::error(*miss));
            auto args = take_args(*spec, call.body);
            if (!args) return call.respond(Reply::error(args.error()));
            call.respond(self->run_body(*spec, *args));
        });
        return true;
    }
    // Every command declares its states before its JSON arguments, so states are looked up first.
    if (auto miss = missing_state(*spec)) {
        call.respond(Reply::error(*miss));
        return true;
    }
    auto args = take_args(*spec, call.body);
    if (!args) {
        call.respond(Reply::error(args.error()));
        return true;
    }
    call.respond(run_body(*spec, *args));
    return true;
}

}  // namespace zorvik::shell
