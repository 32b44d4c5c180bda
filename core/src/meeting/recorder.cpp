#include "meeting/recorder.h"

#include <fmt/format.h>

#include <limits>
#include <system_error>

#include "audio/capture.h"
#include "audio/resample.h"
#include "meeting/segments.h"
#include "meeting/sessions.h"
#include "zorvik/common/channel.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/time.h"

namespace zorvik::meeting {
namespace fs = std::filesystem;

std::string_view vad_text(vad::ChunkingMode mode) { return mode == vad::ChunkingMode::Vad ? "silero" : "fixed-window"; }

MeetingHandle::~MeetingHandle() {
    // A handle dropped without a finish must not take the process down with joinable threads.
    if (stop) stop->store(true);
    for (std::thread& t : recorders)
        if (t.joinable()) t.detach();
    if (transcriber.joinable()) transcriber.detach();
}

double MeetingHandle::elapsed_secs() const { return std::chrono::duration<double>(clock->now() - start).count(); }

std::string MeetingHandle::dir_text() const { return display_path(folder); }

namespace {

struct MicReady {
    StreamMeta stream;
    vad::ChunkingMode chunking = vad::ChunkingMode::FixedWindow;
};
using ReadyMsg = std::variant<MicReady, std::string>;

struct RecorderTrack {
    Sender<TrackChunk> chunks;
    fs::path folder;
    std::string dir_text;
    Clock::TimePoint start;
    std::shared_ptr<Clock> clock;
    std::string source;
    std::string speaker;
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<std::atomic<std::uint64_t>> lines;  // microphone only
    bool ipc = false;
    std::shared_ptr<platform::AudioHost> audio;
    std::shared_ptr<audio::AudioState> audio_state;
    std::function<vad::Chunker()> load_chunker;
    events::Emit emit;
    Logger log;
};

struct ReadyReport {
    Sender<ReadyMsg> ready;                   // microphone
    std::optional<std::string> input_device;  // microphone
    std::shared_ptr<LoopbackSlot> loopback;   // system audio
};

void emit_log(const events::Emit& emit, std::string text) { emit(events::Log{std::move(text)}); }
void emit_error(const events::Emit& emit, std::string text) { emit(events::Error{std::move(text)}); }

class TrackSink {
public:
    TrackSink(const RecorderTrack& t, SegmentWriter& w, vad::Chunker& c) : t_(t), writer_(w), chunker_(c) {}

    void put(std::vector<float> samples) {
        if (samples.empty()) return;
        if (auto s = writer_.write(samples); !s)
            emit_error(t_.emit, fmt::format("{}: audio write failed ({})", "meeting-auto", s.error().display()));
        chunker_.buffer.insert(chunker_.buffer.end(), samples.begin(), samples.end());
        if (chunker_.buffer.size() >= 24'000) send(cut_chunks(chunker_));
    }

    void send(std::vector<vad::Chunk> chunks) {
        for (vad::Chunk& c : chunks) t_.chunks.send(TrackChunk{std::move(c), t_.speaker, t_.source, ++seq_});
    }

private:
    const RecorderTrack& t_;
    SegmentWriter& writer_;
    vad::Chunker& chunker_;
    std::uint64_t seq_ = 0;
};

std::uint64_t expected_samples(double seconds) {
    if (!(seconds > 0)) return 0;
    const double n = seconds * 16000.0;
    if (n >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(n);
}

void run_meeting_recorder(RecorderTrack t, ReadyReport report) {
    const bool mic = t.source == "mic";
    auto active = std::make_shared<std::atomic<bool>>(true);
    auto buffer = std::make_shared<audio::CaptureBuffer>();

    Result<audio::OpenedStream> opened = [&]() -> Result<audio::OpenedStream> {
        if (!mic) return audio::open_loopback(*t.audio, active, buffer, t.log, *t.audio_state);
        std::optional<std::string_view> device;
        if (report.input_device) device = *report.input_device;
        auto s = audio::open_microphone(*t.audio, active, buffer, std::make_shared<std::atomic<std::uint32_t>>(0),
                                        device, t.emit, t.log, *t.audio_state);
        if (!s) return s;
        if (auto started = s->stream->start(); !started)
            return std::unexpected(std::move(started.error()).context("mic stream would not start"));
        return s;
    }();
    if (!opened) {
        const std::string text = opened.error().display();
        if (mic) {
            report.ready.send(text);
        } else {
            emit_log(
                t.emit,
                fmt::format("meeting: loopback unavailable ({}) — recording mic-only; \"them\" will be missing", text));
            report.loopback->set(text);
        }
        return;
    }
    vad::Chunker chunker = t.load_chunker();
    const StreamMeta meta{opened->device_name, opened->rate, 1};
    if (mic)
        report.ready.send(MicReady{meta, chunker.mode()});
    else
        report.loopback->set(meta);

    auto writer = segment_writer_new(t.folder, t.source);
    if (!writer) {
        emit_error(t.emit, fmt::format("meeting-auto: {}", writer.error().display()));
        active->store(false);
        return;
    }
    TrackSink sink(t, *writer, chunker);
    std::uint64_t padded = 0;
    auto last_progress = t.clock->now();

    while (!t.stop->load()) {
        t.clock->sleep_for(kTick);
        std::vector<float> raw = buffer->take();
        std::vector<float> samples = audio::resample_to_16k(raw, opened->rate);
        const double elapsed = std::chrono::duration<double>(t.clock->now() - t.start).count();
        const std::uint64_t expected = expected_samples(elapsed);
        const std::uint64_t have = writer->total_samples() + samples.size();
        if (expected > have && expected - have > kGapThresholdSamples) {
            // The capture layer delivered nothing for a while: silence keeps the track on the wall clock.
            const std::uint64_t gap = expected - have;
            samples.insert(samples.begin(), gap, 0.0f);
            const std::uint64_t total = padded + gap;
            if (padded == 0 || total % kPadLogInterval < gap)
                emit_log(
                    t.emit,
                    fmt::format("meeting: {}: padded {:.2f}s of silence to hold the timeline ({:.1f}s total)", t.source,
                                static_cast<double>(gap) / 16000.0, static_cast<double>(total) / 16000.0));
            padded = total;
        }
        sink.put(std::move(samples));
        if (mic && t.clock->now() - last_progress >= kProgressInterval) {
            last_progress = t.clock->now();
            events::Meeting e;
            e.phase = events::MeetingPhase::Recording;
            e.elapsed_secs = std::chrono::duration<double>(t.clock->now() - t.start).count();
            e.segments = t.lines->load();
            e.dir = t.dir_text;
            t.emit(e);
        }
    }
    active->store(false);
    sink.put(audio::resample_to_16k(buffer->take(), opened->rate));
    sink.send(vad::flush_chunks(chunker));
    if (auto s = writer->finalize_segment(); !s)
        emit_error(t.emit, fmt::format("meeting-auto: {}", s.error().display()));
    opened->stream.reset();
}

}  // namespace

Result<std::unique_ptr<MeetingHandle>> start_meeting(MeetingDeps deps, bool mic_only) {
    const fs::path sessions = deps.sessions.empty() ? sessions_dir() : deps.sessions;
    auto created = create_meeting_folder(utc_file_stamp_now(), sessions);
    if (!created) return std::unexpected(created.error());
    auto h = std::make_unique<MeetingHandle>();
    h->folder = created->path;
    h->clock = deps.clock;
    h->emit = deps.emit;
    const std::string dir = h->dir_text();
    {
        events::Meeting e;
        e.phase = events::MeetingPhase::Starting;
        e.dir = dir;
        deps.emit(e);
    }
    auto decoder = deps.make_decoder();
    if (!decoder) return std::unexpected(decoder.error());

    h->stop = std::make_shared<std::atomic<bool>>(false);
    h->lines = std::make_shared<std::atomic<std::uint64_t>>(0);
    h->start = deps.clock->now();
    auto [chunk_tx, chunk_rx] = make_channel<TrackChunk>();
    auto [ready_tx, ready_rx] = make_channel<ReadyMsg>();

    if (!deps.load_chunker) deps.load_chunker = [log = deps.diag] { return vad::load_vad_chunker(log); };
    RecorderTrack mic{
        chunk_tx, h->folder, dir,        h->start,         deps.clock,        "mic",     "me",     h->stop,
        h->lines, deps.ipc,  deps.audio, deps.audio_state, deps.load_chunker, deps.emit, deps.diag};
    try {
        h->recorders.emplace_back(run_meeting_recorder, mic,
                                  ReadyReport{std::move(ready_tx), deps.input_device, nullptr});
    } catch (const std::system_error& e) { return failf("failed to spawn thread: {}", e.what()); }

    auto [status, ready] = ready_rx.recv_timeout(kReadyTimeout);
    if (!ready) {
        h->stop->store(true);
        h->recorders.front().detach();  // it stops by itself at its next tick
        return failf("the microphone did not open within {}s", 5);
    }
    if (auto* failure = std::get_if<std::string>(&*ready)) {
        h->stop->store(true);
        h->recorders.front().join();
        return failf("could not open the microphone ({})", *failure);
    }
    const MicReady mic_ready = std::get<MicReady>(*ready);

    h->loopback = std::make_shared<LoopbackSlot>();
    if (mic_only) {
        h->loopback->set(std::string("mic-only requested"));
    } else {
        RecorderTrack sys = mic;
        sys.source = "sys";
        sys.speaker = "them";
        sys.lines = nullptr;
        try {
            h->recorders.emplace_back(run_meeting_recorder, std::move(sys), ReadyReport{{}, std::nullopt, h->loopback});
        } catch (const std::system_error& e) { h->loopback->set(fmt::format("failed to spawn thread: {}", e.what())); }
    }
    mic.chunks.reset();
    chunk_tx.reset();

    TranscriberContext ctx{std::move(*decoder), deps.prompt, deps.dictionary, h->folder,
                           deps.dictation_busy, h->lines,    deps.diag,       h->abandoned};
    try {
        h->transcriber = std::thread(
            [done = h->transcriber_done](TranscriberContext c, Receiver<TrackChunk> rx) {
                run_meeting_transcriber(std::move(c), std::move(rx));
                done->set();
            },
            std::move(ctx), std::move(chunk_rx));
    } catch (const std::system_error& e) {
        // The tracks keep recording into their segments; --transcribe can make the lines later.
        emit_error(deps.emit, fmt::format("meeting-auto: failed to spawn thread: {}", e.what()));
    }

    Meta& m = h->meta;
    m.id = created->id;
    m.started_at = stamp_to_iso(utc_file_stamp_now());
    m.mode = mic_only ? "mic-only" : "mic+loopback";
    m.model = deps.model_text;
    m.vad = std::string(vad_text(mic_ready.chunking));
    m.streams["mic"] = mic_ready.stream;
    if (auto s = write_meta_json(m, h->folder); !s)
        emit_error(deps.emit, fmt::format("meeting: {}", s.error().display()));
    emit_log(deps.emit, fmt::format("meeting: recording into {}", dir));
    return h;
}

void abandon_meeting(MeetingHandle& h) {
    h.abandoned->store(true);
    h.stop->store(true);
    for (std::thread& t : h.recorders)
        if (t.joinable()) t.join();
    if (!h.transcriber.joinable()) return;
    if (h.transcriber_done->wait_for(kAbandonDecodeWait))
        h.transcriber.join();
    else
        h.transcriber.detach();
}

}  // namespace zorvik::meeting
