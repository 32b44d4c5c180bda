// PulseAudio host: sources are inputs, the default sink's monitor is the loopback, and
// playback streams go to the default sink. Everything runs on one threaded main loop.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "zorvik/platform/audio.h"
#include "zorvik/platform/unavailable.h"

namespace zorvik::platform {
namespace {

std::string pa_error_text(pa_context* c) { return pa_strerror(c ? pa_context_errno(c) : PA_ERR_UNKNOWN); }

// Owns the main loop thread; streams keep it alive while they exist.
struct Loop {
    pa_threaded_mainloop* ml = nullptr;
    bool running = false;

    Loop() {
        ml = pa_threaded_mainloop_new();
        if (ml && pa_threaded_mainloop_start(ml) == 0) running = true;
    }
    ~Loop() {
        if (!ml) return;
        // Freeing from the loop's own thread would join itself; leak instead.
        if (running && pa_threaded_mainloop_in_thread(ml)) return;
        if (running) pa_threaded_mainloop_stop(ml);
        pa_threaded_mainloop_free(ml);
    }
    void signal() { pa_threaded_mainloop_signal(ml, 0); }
    void wait() { pa_threaded_mainloop_wait(ml); }
};

// Locks the loop unless we already run on it (callbacks hold the lock).
class LoopLock {
public:
    explicit LoopLock(Loop& l) : l_(l), owns_(l.running && !pa_threaded_mainloop_in_thread(l.ml)) {
        if (owns_) pa_threaded_mainloop_lock(l_.ml);
    }
    ~LoopLock() {
        if (owns_) pa_threaded_mainloop_unlock(l_.ml);
    }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    Loop& l_;
    bool owns_;
};

void wait_op(Loop& loop, pa_operation* op) {
    if (!op) return;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) loop.wait();
    pa_operation_unref(op);
}

SampleFormat format_of(pa_sample_format_t f) {
    return (f == PA_SAMPLE_S16LE || f == PA_SAMPLE_S16BE) ? SampleFormat::I16 : SampleFormat::F32;
}

pa_sample_format_t pa_format(SampleFormat f) { return f == SampleFormat::I16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE; }

StreamErrorKind kind_of(int err) {
    switch (err) {
        case PA_ERR_NOENTITY:
        case PA_ERR_KILLED: return StreamErrorKind::DeviceNotAvailable;
        case PA_ERR_CONNECTIONREFUSED:
        case PA_ERR_CONNECTIONTERMINATED: return StreamErrorKind::HostNotAvailable;
        case PA_ERR_ACCESS: return StreamErrorKind::PermissionDenied;
        case PA_ERR_BUSY: return StreamErrorKind::DeviceBusy;
        case PA_ERR_INVALID: return StreamErrorKind::InvalidInput;
        case PA_ERR_NOTSUPPORTED: return StreamErrorKind::UnsupportedOperation;
        case PA_ERR_TOOLARGE: return StreamErrorKind::ResourceExhausted;
        default: return StreamErrorKind::Backend;
    }
}

struct SourceOrSink {
    bool found = false;
    std::string name;
    std::optional<std::string> description;
    pa_sample_spec spec{};
    std::string monitor;
};

class PulseStream final : public CaptureStream {
public:
    PulseStream(std::shared_ptr<Loop> loop, DataCallback data, ErrorCallback error)
        : loop_(std::move(loop)), data_(std::move(data)), error_(std::move(error)) {}

    ~PulseStream() override {
        LoopLock lk(*loop_);
        if (!s_) return;
        pa_stream_set_read_callback(s_, nullptr, nullptr);
        pa_stream_set_state_callback(s_, nullptr, nullptr);
        pa_stream_set_overflow_callback(s_, nullptr, nullptr);
        pa_stream_set_moved_callback(s_, nullptr, nullptr);
        pa_stream_disconnect(s_);
        pa_stream_unref(s_);
        s_ = nullptr;
    }

    // Loop lock held.
    Status connect(pa_context* ctx, const std::string& source, const StreamConfig& cfg) {
        cfg_ = cfg;
        pa_sample_spec ss{pa_format(cfg.format), cfg.rate, std::uint8_t(cfg.channels)};
        if (cfg.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&ss))
            return failf("unsupported stream configuration ({} Hz, {} ch)", cfg.rate, cfg.channels);
        s_ = pa_stream_new(ctx, "zorvik capture", &ss, nullptr);
        if (!s_) return fail(pa_error_text(ctx));
        pa_stream_set_state_callback(s_, &PulseStream::on_state, this);
        pa_stream_set_read_callback(s_, &PulseStream::on_read, this);
        pa_stream_set_overflow_callback(s_, &PulseStream::on_overflow, this);
        pa_stream_set_moved_callback(s_, &PulseStream::on_moved, this);
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = attr.prebuf = attr.minreq = std::uint32_t(-1);
        attr.fragsize = std::uint32_t(pa_usec_to_bytes(20000, &ss));
        auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(s_, source.c_str(), &attr, flags) < 0) return fail(pa_error_text(ctx));
        for (;;) {
            auto st = pa_stream_get_state(s_);
            if (st == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(st)) return fail(pa_error_text(ctx));
            loop_->wait();
        }
        ready_ = true;
        return {};
    }

    Status start() override {
        LoopLock lk(*loop_);
        if (!s_ || pa_stream_get_state(s_) != PA_STREAM_READY) return fail("the capture stream is not connected");
        struct Ctx {
            Loop* loop;
            int ok;
        } c{loop_.get(), 0};
        pa_operation* op = pa_stream_cork(
            s_, 0,
            [](pa_stream*, int success, void* ud) {
                auto* c = static_cast<Ctx*>(ud);
                c->ok = success;
                c->loop->signal();
            },
            &c);
        if (!op) return fail(pa_error_text(pa_stream_get_context(s_)));
        wait_op(*loop_, op);
        if (!c.ok) return fail(pa_error_text(pa_stream_get_context(s_)));
        return {};
    }

private:
    static void on_state(pa_stream* s, void* ud) {
        auto* self = static_cast<PulseStream*>(ud);
        auto st = pa_stream_get_state(s);
        if (st == PA_STREAM_FAILED && self->ready_ && self->error_) {
            int err = pa_context_errno(pa_stream_get_context(s));
            self->error_(StreamError{kind_of(err), pa_strerror(err)});
        }
        self->loop_->signal();
    }

    static void on_read(pa_stream* s, std::size_t, void* ud) {
        auto* self = static_cast<PulseStream*>(ud);
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            std::size_t n = 0;
            if (pa_stream_peek(s, &data, &n) < 0 || n == 0) break;
            if (data && self->data_) self->deliver(data, n);
            pa_stream_drop(s);
        }
    }

    void deliver(const void* data, std::size_t n) {
        if (cfg_.format == SampleFormat::I16) {
            AudioBlock b = std::span<const std::int16_t>(static_cast<const std::int16_t*>(data), n / 2);
            data_(b);
        } else {
            AudioBlock b = std::span<const float>(static_cast<const float*>(data), n / 4);
            data_(b);
        }
    }

    static void on_overflow(pa_stream*, void* ud) {
        auto* self = static_cast<PulseStream*>(ud);
        if (self->error_) self->error_(StreamError{StreamErrorKind::Xrun, "buffer overrun"});
    }

    static void on_moved(pa_stream* s, void* ud) {
        auto* self = static_cast<PulseStream*>(ud);
        if (self->error_)
            self->error_(StreamError{StreamErrorKind::DeviceChanged,
                                     fmt::format("the stream moved to {}", pa_stream_get_device_name(s))});
    }

    std::shared_ptr<Loop> loop_;
    DataCallback data_;
    ErrorCallback error_;
    StreamConfig cfg_;
    pa_stream* s_ = nullptr;
    bool ready_ = false;
};

// A WAV being played; deleted when its stream ends.
struct Playback {
    std::vector<std::uint8_t> pcm;
    std::size_t off = 0;
    pa_stream* s = nullptr;
    std::set<Playback*>* live = nullptr;
};

void finish_playback(Playback* pb) {
    pa_stream_set_write_callback(pb->s, nullptr, nullptr);
    pa_stream_set_state_callback(pb->s, nullptr, nullptr);
    pa_stream_unref(pb->s);
    pb->live->erase(pb);
    delete pb;
}

class PulseHost final : public AudioHost {
public:
    PulseHost() : loop_(std::make_shared<Loop>()) {}

    ~PulseHost() override {
        if (!loop_->running) return;
        LoopLock lk(*loop_);
        while (!live_.empty()) {
            Playback* pb = *live_.begin();
            pa_stream_set_state_callback(pb->s, nullptr, nullptr);
            pa_stream_disconnect(pb->s);
            finish_playback(pb);
        }
        if (ctx_) {
            pa_context_set_state_callback(ctx_, nullptr, nullptr);
            pa_context_disconnect(ctx_);
            pa_context_unref(ctx_);
        }
    }

    Result<std::vector<AudioDevice>> input_devices() override {
        LoopLock lk(*loop_);
        auto ctx = context();
        if (!ctx) return std::unexpected(ctx.error());
        struct Acc {
            Loop* loop;
            std::vector<AudioDevice> out;
            bool failed;
        } acc{loop_.get(), {}, false};
        pa_operation* op = pa_context_get_source_info_list(
            *ctx,
            [](pa_context*, const pa_source_info* i, int eol, void* ud) {
                auto* a = static_cast<Acc*>(ud);
                if (eol < 0) a->failed = true;
                if (eol != 0) {
                    a->loop->signal();
                    return;
                }
                AudioDevice d{i->name, std::nullopt};
                if (i->description) d.name = i->description;
                a->out.push_back(std::move(d));
            },
            &acc);
        if (!op) return fail(pa_error_text(*ctx));
        wait_op(*loop_, op);
        if (acc.failed) return fail(pa_error_text(*ctx));
        return std::move(acc.out);
    }

    std::optional<AudioDevice> default_input_device() override {
        LoopLock lk(*loop_);
        auto names = server_defaults();
        if (!names || names->first.empty()) return std::nullopt;
        auto info = source_info(names->first);
        if (!info.found) return std::nullopt;
        return AudioDevice{info.name, info.description};
    }

    std::optional<AudioDevice> default_output_device() override {
        LoopLock lk(*loop_);
        auto names = server_defaults();
        if (!names || names->second.empty()) return std::nullopt;
        auto info = sink_info(names->second);
        if (!info.found) return std::nullopt;
        return AudioDevice{info.name, info.description};
    }

    Result<StreamConfig> default_input_config(const AudioDevice& d) override {
        LoopLock lk(*loop_);
        if (auto c = context(); !c) return std::unexpected(c.error());
        auto info = source_info(d.id);
        if (!info.found) return failf("the input device {} is gone", d.id);
        return StreamConfig{info.spec.rate, info.spec.channels, format_of(info.spec.format)};
    }

    Result<StreamConfig> default_output_config(const AudioDevice& d) override {
        LoopLock lk(*loop_);
        if (auto c = context(); !c) return std::unexpected(c.error());
        auto info = sink_info(d.id);
        if (!info.found) return failf("the output device {} is gone", d.id);
        return StreamConfig{info.spec.rate, info.spec.channels, format_of(info.spec.format)};
    }

    std::vector<ConfigRange> supported_output_configs(const AudioDevice& d) override {
        LoopLock lk(*loop_);
        if (!context()) return {};
        auto info = sink_info(d.id);
        if (!info.found) return {};
        // PulseAudio converts anything; the sink's own spec is the one worth offering.
        return {ConfigRange{info.spec.channels, info.spec.rate, info.spec.rate, format_of(info.spec.format)}};
    }

    Result<std::unique_ptr<CaptureStream>> build_input_stream(const AudioDevice& d, const StreamConfig& config,
                                                              DataCallback data, ErrorCallback error) override {
        LoopLock lk(*loop_);
        return build(d.id, config, std::move(data), std::move(error));
    }

    Result<std::unique_ptr<CaptureStream>> build_loopback_stream(const AudioDevice& d, const StreamConfig& config,
                                                                 DataCallback data, ErrorCallback error) override {
        LoopLock lk(*loop_);
        if (auto c = context(); !c) return std::unexpected(c.error());
        auto info = sink_info(d.id);
        if (!info.found || info.monitor.empty()) return failf("the output device {} has no monitor", d.id);
        return build(info.monitor, config, std::move(data), std::move(error));
    }

    Status play_wav(std::span<const std::uint8_t> wav) override {
        auto pcm = parse_wav_pcm(wav);
        if (!pcm) return std::unexpected(pcm.error());
        LoopLock lk(*loop_);
        auto ctx = context();
        if (!ctx) return std::unexpected(ctx.error());
        pa_sample_spec ss{pa_format(pcm->format), pcm->rate, std::uint8_t(pcm->channels)};
        if (pcm->channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&ss)) return fail("unsupported WAV layout");
        auto* pb = new Playback;
        pb->pcm.assign(pcm->data.begin(), pcm->data.end());
        pb->live = &live_;
        pb->s = pa_stream_new(*ctx, "zorvik cue", &ss, nullptr);
        if (!pb->s) {
            delete pb;
            return fail(pa_error_text(*ctx));
        }
        live_.insert(pb);
        pa_stream_set_state_callback(
            pb->s,
            [](pa_stream* s, void* ud) {
                auto st = pa_stream_get_state(s);
                if (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED) finish_playback(static_cast<Playback*>(ud));
            },
            pb);
        pa_stream_set_write_callback(
            pb->s,
            [](pa_stream* s, std::size_t nbytes, void* ud) {
                auto* pb = static_cast<Playback*>(ud);
                std::size_t n = std::min(nbytes, pb->pcm.size() - pb->off);
                if (n > 0) {
                    pa_stream_write(s, pb->pcm.data() + pb->off, n, nullptr, 0, PA_SEEK_RELATIVE);
                    pb->off += n;
                }
                if (pb->off == pb->pcm.size()) {
                    pa_stream_set_write_callback(s, nullptr, nullptr);
                    pa_operation* op = pa_stream_drain(
                        s, [](pa_stream* s, int, void*) { pa_stream_disconnect(s); }, nullptr);
                    if (op)
                        pa_operation_unref(op);
                    else
                        pa_stream_disconnect(s);
                }
            },
            pb);
        if (pa_stream_connect_playback(pb->s, nullptr, nullptr, pa_stream_flags_t(0), nullptr, nullptr) < 0) {
            std::string why = pa_error_text(*ctx);
            finish_playback(pb);
            return fail(why);
        }
        return {};
    }

private:
    // Loop lock held. Connects, or reconnects after the server went away.
    Result<pa_context*> context() {
        if (!loop_->running) return std::unexpected(unavailable("sound", "the audio thread could not start"));
        if (ctx_ && pa_context_get_state(ctx_) == PA_CONTEXT_READY) return ctx_;
        if (ctx_) {
            pa_context_set_state_callback(ctx_, nullptr, nullptr);
            pa_context_disconnect(ctx_);
            pa_context_unref(ctx_);
            ctx_ = nullptr;
        }
        ctx_ = pa_context_new(pa_threaded_mainloop_get_api(loop_->ml), "zorvik");
        if (!ctx_) return std::unexpected(unavailable("sound", "PulseAudio context could not be made"));
        pa_context_set_state_callback(
            ctx_, [](pa_context*, void* ud) { static_cast<Loop*>(ud)->signal(); }, loop_.get());
        if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return std::unexpected(unavailable("sound", fmt::format("no PulseAudio server ({})", pa_error_text(ctx_))));
        for (;;) {
            auto st = pa_context_get_state(ctx_);
            if (st == PA_CONTEXT_READY) return ctx_;
            if (!PA_CONTEXT_IS_GOOD(st))
                return std::unexpected(
                    unavailable("sound", fmt::format("no PulseAudio server ({})", pa_error_text(ctx_))));
            loop_->wait();
        }
    }

    // Loop lock held. (default source, default sink)
    std::optional<std::pair<std::string, std::string>> server_defaults() {
        auto ctx = context();
        if (!ctx) return std::nullopt;
        struct Acc {
            Loop* loop;
            std::pair<std::string, std::string> names;
        } acc{loop_.get(), {}};
        pa_operation* op = pa_context_get_server_info(
            *ctx,
            [](pa_context*, const pa_server_info* i, void* ud) {
                auto* a = static_cast<Acc*>(ud);
                if (i && i->default_source_name) a->names.first = i->default_source_name;
                if (i && i->default_sink_name) a->names.second = i->default_sink_name;
                a->loop->signal();
            },
            &acc);
        if (!op) return std::nullopt;
        wait_op(*loop_, op);
        return acc.names;
    }

    struct InfoAcc {
        Loop* loop;
        SourceOrSink info;
    };

    // One answer of a source or sink query; null at the end of the list.
    template <typename Info>
    static void take_info(void* ud, const Info* i) {
        auto* a = static_cast<InfoAcc*>(ud);
        if (i != nullptr) {
            a->info.found = true;
            a->info.name = i->name;
            if (i->description) a->info.description = i->description;
            a->info.spec = i->sample_spec;
            if constexpr (requires { i->monitor_source_name; })
                if (i->monitor_source_name) a->info.monitor = i->monitor_source_name;
        }
        a->loop->signal();
    }

    // Loop lock held, context ready.
    SourceOrSink source_info(const std::string& name) {
        InfoAcc acc{loop_.get(), {}};
        pa_operation* op = pa_context_get_source_info_by_name(
            ctx_, name.c_str(),
            [](pa_context*, const pa_source_info* i, int eol, void* ud) { take_info(ud, eol == 0 ? i : nullptr); },
            &acc);
        wait_op(*loop_, op);
        return acc.info;
    }

    SourceOrSink sink_info(const std::string& name) {
        InfoAcc acc{loop_.get(), {}};
        pa_operation* op = pa_context_get_sink_info_by_name(
            ctx_, name.c_str(),
            [](pa_context*, const pa_sink_info* i, int eol, void* ud) { take_info(ud, eol == 0 ? i : nullptr); }, &acc);
        wait_op(*loop_, op);
        return acc.info;
    }

    // Loop lock held.
    Result<std::unique_ptr<CaptureStream>> build(const std::string& source, const StreamConfig& config,
                                                 DataCallback data, ErrorCallback error) {
        auto ctx = context();
        if (!ctx) return std::unexpected(ctx.error());
        auto s = std::make_unique<PulseStream>(loop_, std::move(data), std::move(error));
        if (auto r = s->connect(*ctx, source, config); !r) return std::unexpected(r.error());
        return std::unique_ptr<CaptureStream>(std::move(s));
    }

    std::shared_ptr<Loop> loop_;
    pa_context* ctx_ = nullptr;
    std::set<Playback*> live_;
};

}  // namespace

std::shared_ptr<AudioHost> make_pulse_audio_host() { return std::make_shared<PulseHost>(); }

}  // namespace zorvik::platform
