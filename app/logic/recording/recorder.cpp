#include "recording/recorder.h"

#include <fmt/format.h>

#include <thread>

#include "shell/app.h"
#include "shell/json_text.h"
#include "shell/page_events.h"
#include "shell/probe_log.h"
#include "engine_link/core.h"
#include "recording/state.h"
#include "surface/surface.h"
#include "windows/tray.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/text.h"
#include "zorvik/common/thread.h"
#include "zorvik/common/time.h"

namespace zorvik::shell {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view unusable = "record: recorder state is unusable \u2014 restart the app";

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

fs::path wav_of(fs::path p) { return p.replace_extension("wav"); }

std::string parts_left_message(const std::vector<fs::path>& segments, const fs::path& output) {
    auto m =
        fmt::format("your recording is the {} `{}.{}NN` files beside {}, which have been left exactly where they are",
                    segments.size(), output.stem().string(), "part", output.string());
    if (!segments.empty() && segments.front() == output)
        m += fmt::format(" \u2014 the first of them is {} itself, which could not be set aside at the pause",
                         output.string());
    return m;
}

// Joins `parts` into `destination`; through a temporary name when the destination is itself
// the first part (a first pause that could not set it aside).
std::expected<void, std::string> join_segments(const Spawner& spawn, const fs::path& program,
                                               const std::vector<fs::path>& parts, const fs::path& destination) {
    if (std::find(parts.begin(), parts.end(), destination) == parts.end())
        return concat_segments(spawn, program, parts, destination);
    auto ext = destination.has_extension() ? destination.extension().string().substr(1) : std::string("mp4");
    auto tmp = destination.parent_path() / fmt::format("{}.joining.{}", destination.stem().string(), ext);
    std::error_code ec;
    fs::remove(tmp, ec);
    if (auto j = concat_segments(spawn, program, parts, tmp); !j) return j;
    fs::remove(destination, ec);
    if (!ec) fs::rename(tmp, destination, ec);
    if (ec)
        return std::unexpected(fmt::format(
            "the segments joined but the result could not be moved from {} to {}: {} \u2014 your recording is the "
            "joined file at {}",
            tmp.string(), destination.string(), ec.message(), tmp.string()));
    return {};
}

void write_audio_loss_notes(const fs::path& output, const std::vector<fs::path>& tracks) {
    auto sidecar = output.parent_path() / fmt::format("{}.notes.json", output.stem().string());
    if (present(sidecar)) return;
    std::vector<std::string> left;
    for (const auto& t : tracks)
        if (is_file(t)) left.push_back(t.filename().string());
    std::string list =
        left.empty() ? std::string("none of them are still there") : fmt::format("{}", fmt::join(left, ", "));
    auto reason = fmt::format(
        "A microphone was recorded, but the audio of the {} segments could not be joined, so this recording has no "
        "sound track and cannot be transcribed. The audio itself was not deleted: it is the {} file(s) beside the "
        "recording ({}).",
        tracks.size(), left.size(), list);
    (void)write_file_atomic(sidecar, "{\n  \"summary_reason\": " + json_quoted(reason) + ",\n  \"v\": 1\n}\n",
                            WriteOptions{.follow_links = false});
}

}  // namespace

struct ScreenRecorder::Active {
    std::unique_ptr<platform::ChildProcess> child;
    fs::path output;
    fs::path current;
    std::vector<fs::path> segments;
    fs::path program;
    RecordingRegion input;
    std::string encoder;
    bool has_microphone = false;
    // Started at the first part's first frame; each pause counts from its asking to the next
    // part's first frame.
    RecordingTimes times;

    std::uint64_t elapsed(Clock::time_point now) const {
        return static_cast<std::uint64_t>(
            std::chrono::round<std::chrono::seconds>(recording_elapsed(times, now)).count());
    }
};

namespace {

struct Closed {
    fs::path output;
    std::uint64_t seconds = 0;
    bool has_microphone = false;
    bool audio_joined = false;
};

std::expected<Closed, std::string> close_recording(const Spawner& spawn, ScreenRecorder::Active r) {
    Closed c{r.output, r.elapsed(std::chrono::steady_clock::now()), r.has_microphone, false};
    if (auto child = std::move(r.child)) {
        auto stopped = stop_ffmpeg(*child, r.current);
        if (!stopped && r.segments.empty()) return std::unexpected(stopped.error());
        if (!stopped)
            return std::unexpected(
                fmt::format("{} \u2014 {}", stopped.error(), parts_left_message(r.segments, r.output)));
        if (!r.segments.empty()) r.segments.push_back(r.current);
    }
    if (r.segments.empty()) {
        if (!is_file(r.output)) return std::unexpected(fmt::format("ffmpeg wrote nothing to {}", r.output.string()));
        c.audio_joined = r.has_microphone;
        return c;
    }
    if (r.segments.size() == 1) {
        const auto& part = r.segments.front();
        if (!is_file(part)) return std::unexpected(fmt::format("ffmpeg wrote nothing to {}", part.string()));
        std::error_code ec;
        fs::rename(part, r.output, ec);
        if (ec)
            return std::unexpected(fmt::format("the recording is at {} \u2014 it could not be renamed to {}: {}",
                                               part.string(), r.output.string(), ec.message()));
        if (r.has_microphone && is_file(wav_of(part))) {
            fs::rename(wav_of(part), wav_of(r.output), ec);
            c.audio_joined = !ec;
        }
        return c;
    }
    std::vector<std::string> missing;
    for (const auto& p : r.segments)
        if (!is_file(p)) missing.push_back(p.string());
    if (!missing.empty())
        return std::unexpected(fmt::format(
            "{} of the recording's segments are missing ({}) \u2014 the parts that remain are beside {} and were not "
            "deleted",
            missing.size(), fmt::join(missing, ", "), r.output.string()));
    if (auto j = join_segments(spawn, r.program, r.segments, r.output); !j)
        return std::unexpected(fmt::format("the segments could not be joined ({}) \u2014 {}", j.error(),
                                           parts_left_message(r.segments, r.output)));
    std::vector<fs::path> tracks;
    for (const auto& p : r.segments) tracks.push_back(wav_of(p));
    if (r.has_microphone) {
        if (join_segments(spawn, r.program, tracks, wav_of(r.output)))
            c.audio_joined = true;
        else
            write_audio_loss_notes(r.output, tracks);
    }
    std::error_code ec;
    for (const auto& p : r.segments)
        if (p != r.output) fs::remove(p, ec);
    if (c.audio_joined)
        for (const auto& t : tracks)
            if (t != wav_of(r.output)) fs::remove(t, ec);
    return c;
}

}  // namespace

std::expected<Rect, std::string> screen_under_pointer(const std::vector<Rect>& monitors, std::optional<Point> pointer) {
    Point p = pointer.value_or(Point{0, 0});
    for (const auto& m : monitors) {
        if (!m.contains(p)) continue;
        if (m.w > 1 && m.h > 1) return Rect{m.x, m.y, m.w & ~1, m.h & ~1};
        return std::unexpected(std::string("the screen under the cursor has no usable size"));
    }
    return std::unexpected(
        fmt::format("no screen under the cursor: {},{} is on none of {} screens", p.x, p.y, monitors.size()));
}

fs::path free_recording_name(const fs::path& dir, std::chrono::system_clock::time_point t) {
    auto stamp = utc_file_stamp(t);
    auto taken = [](const fs::path& p) { return present(p) || present(wav_of(p)); };
    fs::path p = dir / fmt::format("{}.mp4", stamp);
    for (int n = 2; taken(p); ++n) p = dir / fmt::format("{}-{}.mp4", stamp, n);
    return p;
}

ScreenRecorder::ScreenRecorder(RecorderSetup setup) : setup_(std::move(setup)) {
    if (!setup_.spawn) setup_.spawn = platform::system_process_launcher();
}
ScreenRecorder::~ScreenRecorder() = default;

void ScreenRecorder::attach(const std::shared_ptr<App>& app) { app_ = app; }

void ScreenRecorder::log(const std::string& text) {
    if (auto app = app_.lock()) emit_text(app->pages(), page_event::core_log, text);
}

std::shared_ptr<Tray> ScreenRecorder::tray() {
    auto app = app_.lock();
    auto holder = app ? app->states().get<std::shared_ptr<Tray>>() : nullptr;
    return holder ? *holder : nullptr;
}

void ScreenRecorder::publish(bool active) {
    auto app = app_.lock();
    if (!app) return;
    if (auto st = app->states().get<Recorder>()) st->live.store(active);
    app->pages().emit(page_event::core_recording, active ? "true" : "false");
    if (auto t = tray()) t->publish_recording(active);
    if (setup_.on_status) setup_.on_status(status(), live_region(), recording_times());
}

RecorderStatus ScreenRecorder::status() {
    std::lock_guard l(mu_);
    if (!active_) return RecorderStatus::Idle;
    return active_->child ? RecorderStatus::Recording : RecorderStatus::Paused;
}

std::optional<std::uint64_t> ScreenRecorder::elapsed_seconds() {
    std::lock_guard l(mu_);
    if (!active_) return std::nullopt;
    return active_->elapsed(Clock::now());
}

std::optional<RecordingTimes> ScreenRecorder::recording_times() {
    std::lock_guard l(mu_);
    if (!active_) return std::nullopt;
    return active_->times;
}

std::optional<Rect> ScreenRecorder::live_region() {
    std::lock_guard l(mu_);
    if (!active_) return std::nullopt;
    const RecordingRegion& r = active_->input;
    return Rect{r.x, r.y, static_cast<std::int32_t>(r.width), static_cast<std::int32_t>(r.height)};
}

std::optional<fs::path> ScreenRecorder::live_recording_path() {
    std::lock_guard l(mu_);
    if (!active_) return std::nullopt;
    return active_->output;
}

void ScreenRecorder::toggle_recording() {
    auto app = app_.lock();
    if (!app) return;
    auto st = app->states().get<Recorder>();
    if (!st) return;
    bool present = status() != RecorderStatus::Idle;
    if (present) {
        probe_log("record toggle: stopping a live recording");
        st->selection_pending.store(false);
        auto self = std::static_pointer_cast<ScreenRecorder>(app->services().recording);
        if (auto s = spawn_detached([self] { self->finish_recording(); }); !s)
            log(fmt::format("record: {}", s.error().message()));
        return;
    }
    if (st->selection_pending.exchange(true)) {
        probe_log("record toggle: nothing was running \u2014 cancelling the pending selection");
        st->selection_pending.store(false);
        (void)app->capture().close_capture();  // as capture_done: the frozen frame goes with the window
        log("record: nothing selected");
        return;
    }
    probe_log("record toggle: nothing was running \u2014 asking what to record");
    auto self = std::static_pointer_cast<ScreenRecorder>(app->services().recording);
    auto body = [self, app, st] {
        app->capture().start_capture(false);
        // A toggle that cancelled the choice while the screens were grabbed found no selector to
        // close yet: the one just presented is closed here.
        if (!st->selection_pending.load()) {
            probe_log("record toggle: the selection was cancelled during the grab \u2014 closing the selector");
            (void)app->capture().close_capture();
            return;
        }
        // The selector leads the choice once its window shows; without one, the whole screen.
        auto deadline = Clock::now() + 3s;
        bool shown = false;
        while (app->windows().exists("capture")) {
            if (app->windows().visible("capture")) {
                shown = true;
                break;
            }
            if (Clock::now() >= deadline) break;
            std::this_thread::sleep_for(25ms);
        }
        if (shown) {
            probe_log("record toggle: the selector leads the choice");
            return;
        }
        if (!st->selection_pending.load()) {
            probe_log("record toggle: the selection was cancelled before its selector showed");
            return;
        }
        self->log("record: no selector \u2014 recording the whole screen");
        auto screen =
            self->setup_.screen_under_cursor
                ? self->setup_.screen_under_cursor()
                : std::expected<Rect, std::string>(std::unexpected(std::string("no screen under the cursor: unknown")));
        if (!screen) {
            st->selection_pending.store(false);
            self->log(fmt::format("record: {}", screen.error()));
            return;
        }
        if (!st->selection_pending.exchange(false)) return;
        self->start_recording(*screen);
    };
    if (auto s = spawn_detached(std::move(body)); !s) {
        st->selection_pending.store(false);
        log(fmt::format("record: {}", s.error().message()));
    }
}

void ScreenRecorder::start_recording(Rect region) {
    {
        std::lock_guard l(mu_);
        if (active_) return;
        start_locked(region);
        if (!active_) return;
    }
    publish(true);
}

void ScreenRecorder::start_locked(Rect region) {
    auto app = app_.lock();
    if (!app) return;
    auto fail = [&](const std::string& e) { log(fmt::format("record: {}", e)); };
    auto program = find_ffmpeg([&](std::string_view n) { return app->env(n); }, app->exe_dir());
    if (!program) return fail(program.error());
    auto encoder = probe_h264_encoder(setup_.spawn, *program);
    if (!encoder) return fail("this ffmpeg has none of libopenh264 or libx264 \u2014 an H.264 encoder is required");
    auto dir = setup_.data_dir / "recordings";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(fmt::format("recordings directory unavailable ({}): {}", dir.string(), ec.message()));
    // Both names must be free: "-n" would refuse the .wav and end the run at once.
    auto output = free_recording_name(dir, std::chrono::system_clock::now());
    RecordingRegion input{std::nullopt, region.x, region.y, static_cast<std::uint32_t>(region.w) & ~1u,
                          static_cast<std::uint32_t>(region.h) & ~1u};
    if (auto v = app->env("ZORVIK_RECORD_MIC")) {
        auto t = ascii_lower(trim(*v));
        if (t == "none" || t == "off")
            ;
        else if (!t.empty())
            input.microphone = *v;
        else
            input.microphone = default_microphone(setup_.spawn);
    } else {
        input.microphone = default_microphone(setup_.spawn);
    }
    auto run = start_ffmpeg(setup_.spawn, *program, *encoder, input, output, setup_.display);
    if (!run) return fail(run.error());
    auto a = std::make_unique<Active>();
    a->child = std::move(run->child);
    a->output = output;
    a->current = output;
    a->program = *program;
    a->input = input;
    a->encoder = *encoder;
    a->has_microphone = input.microphone.has_value();
    a->times.started_at = run->began;
    log(fmt::format(
        "record: recording {}x{} to {}{}", input.width, input.height, output.string(),
        input.microphone ? fmt::format(" \u2014 audio from {}", *input.microphone) : std::string(", no microphone")));
    active_ = std::move(a);
}

void ScreenRecorder::pause_recording() {
    std::lock_guard t(transition_);
    std::unique_ptr<platform::ChildProcess> child;
    fs::path current;
    {
        std::lock_guard l(mu_);
        if (!active_ || !active_->child) return;
        child = std::move(active_->child);
        active_->times.paused_since = Clock::now();
        current = active_->current;
    }
    if (auto tr = tray()) tr->set_paused(true);
    if (setup_.on_status) setup_.on_status(RecorderStatus::Paused, live_region(), recording_times());
    auto stopped = stop_ffmpeg(*child, current);
    child.reset();
    fs::path part = current;
    {
        std::unique_lock l(mu_);
        bool first = active_ && active_->segments.empty();
        fs::path first_name = first ? segment_path(active_->output, 1u) : fs::path();
        l.unlock();
        if (first) {
            std::error_code ec;
            fs::rename(current, first_name, ec);
            if (ec) {
                log(
                    fmt::format("record: could not set {} aside as a segment ({}) \u2014 it is still the recording's "
                                "first part under that name, and the stop will join it from there",
                                current.string(), ec.message()));
            } else {
                if (is_file(wav_of(current))) {
                    fs::rename(wav_of(current), wav_of(first_name), ec);
                    if (ec)
                        log(fmt::format("record: could not set {} aside: {}", wav_of(current).string(), ec.message()));
                }
                part = first_name;
            }
        }
        l.lock();
        if (active_) {
            active_->current = part;
            active_->segments.push_back(part);
        }
    }
    if (!stopped) log(fmt::format("record: {}", stopped.error()));
    log("record: paused");
}

void ScreenRecorder::resume_recording() {
    std::lock_guard t(transition_);
    fs::path part;
    {
        std::lock_guard l(mu_);
        if (!active_ || active_->child) return;
        part = segment_path(active_->output, static_cast<unsigned>(active_->segments.size() + 1));
        active_->current = part;
        auto run = start_ffmpeg(setup_.spawn, active_->program, active_->encoder, active_->input, part, setup_.display);
        if (!run) {
            log(fmt::format("record: could not resume \u2014 {} (still paused)", run.error()));
            return;
        }
        active_->child = std::move(run->child);
        // The pause lasts until the new part's first frame: the wait for the devices is not recorded.
        RecordingTimes& t = active_->times;
        if (t.paused_since) t.paused_total += std::max(run->began - *t.paused_since, Clock::duration{});
        t.paused_since.reset();
    }
    if (auto tr = tray()) tr->set_paused(false);
    if (setup_.on_status) setup_.on_status(RecorderStatus::Recording, live_region(), recording_times());
    log(fmt::format("record: resumed into {}", part.string()));
}

void add_recorder_actions(TrayActions& a, const std::shared_ptr<Surface>& surface,
                          const std::shared_ptr<ScreenRecorder>& recorder) {
    std::weak_ptr<ScreenRecorder> weak = recorder;
    // The rows are asynchronous: a pause, which waits for ffmpeg to finish its part, runs on a
    // worker, never on the menu's thread.
    auto row = [weak_surface = std::weak_ptr<Surface>(surface)](std::string name) {
        return [weak_surface, name] {
            auto s = weak_surface.lock();
            if (!s) return;
            Responder answer([name](Reply r) {
                if (!r.ok()) probe_log(fmt::format("tray recording: {}: {}", name, r.data));
            });
            if (!s->invoke(Call{name, json::Value{json::Object{}}, "tray", answer}))
                probe_log(fmt::format("tray recording: {} has no row", name));
        };
    };
    a.toggle_recording = row("record_toggle");
    a.pause_recording = row("record_pause");
    a.resume_recording = row("record_resume");
    a.recorder_status = [weak] {
        auto r = weak.lock();
        return r ? r->status() : RecorderStatus::Idle;
    };
    a.recording_elapsed_now = [weak]() -> std::optional<std::uint64_t> {
        auto r = weak.lock();
        return r ? r->elapsed_seconds() : std::nullopt;
    };
}

Status ScreenRecorder::drag_recpill(std::optional<double> grab_x, std::optional<double> grab_y) {
    if (setup_.drag_pill) return setup_.drag_pill(grab_x, grab_y);
    return fail("the recording bar cannot be moved on this desktop");
}

void ScreenRecorder::finish_recording() {
    std::lock_guard t(transition_);
    std::unique_ptr<Active> taken;
    {
        std::lock_guard l(mu_);
        taken = std::move(active_);
    }
    if (!taken) {
        probe_log("record finish: nothing was running \u2014 an earlier stop already took it");
        return;
    }
    probe_log("record finish: took the recording and is closing it");
    publish(false);
    auto closed = close_recording(setup_.spawn, std::move(*taken));
    if (!closed) {
        probe_log(fmt::format("record finish: {}", closed.error()));
        log(fmt::format("record: {}", closed.error()));
        return;
    }
    std::string suffix = !closed->has_microphone ? ", no microphone"
                         : !closed->audio_joined ? ", audio recorded but the transcript track was lost"
                                                 : "";
    log(fmt::format("record: saved {} ({}s{})", closed->output.string(), closed->seconds, suffix));
    if (closed->audio_joined)
        if (auto app = app_.lock())
            (void)send_to_core(app->engine_link(), fmt::format(R"({{"path":{},"type":"capture_transcript"}})",
                                                               json_quoted(closed->output.string())));
}

void ScreenRecorder::stop_on_exit() {
    if (auto app = app_.lock())
        if (auto st = app->states().get<Recorder>()) st->selection_pending.store(false);
    std::lock_guard t(transition_);
    std::unique_ptr<Active> taken;
    {
        std::lock_guard l(mu_);
        taken = std::move(active_);
    }
    if (!taken) return;
    if (auto closed = close_recording(setup_.spawn, std::move(*taken)); !closed)
        probe_log(fmt::format("record exit: {}", closed.error()));
}

}  // namespace zorvik::shell
