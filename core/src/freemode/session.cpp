#include "freemode/session.h"

#include <fmt/format.h>

#include <system_error>

#include "audio/resample.h"
#include "cleanup/cleanup.h"
#include "zorvik/common/text.h"
#include "zorvik/common/time.h"

namespace zorvik::freemode {

namespace fs = std::filesystem;

std::optional<std::vector<float>> CaptureLease::take() {
    std::lock_guard lk(mu_);
    if (!valid_) return std::nullopt;
    return buffer_->take();
}

void CaptureLease::lower() {
    std::lock_guard lk(mu_);
    if (valid_) capturing_->store(false);
}

void CaptureLease::revoke(bool stop) {
    std::lock_guard lk(mu_);
    if (valid_ && stop) capturing_->store(false);
    valid_ = false;
}

bool CaptureLease::valid() const {
    std::lock_guard lk(mu_);
    return valid_;
}

FreeSession::~FreeSession() {
    if (!worker.joinable()) return;
    // Only reached when a session is dropped without stop or finish: never block on it.
    discard->store(true);
    finish->store(true);
    if (lease) lease->revoke(true);
    worker.detach();
}

namespace {

void handle_free_chunk(const WorkerContext& ctx, FreeCapture& cap, vad::Chunk chunk) {
    const std::uint64_t start = chunk.start;
    const std::size_t length = chunk.samples.size();
    const std::optional<asr::DecodedChunk> decoded = ctx.decode(std::move(chunk));
    if (!decoded) return;
    const auto ns = decoded->decode_time.count();
    if (ns > 0) cap.decode_ms += static_cast<unsigned __int128>(ns) / 1'000'000u;
    const cleanup::CleanupResult cleaned = cleanup::clean_transcript(
        decoded->text, uia::FocusContext{}, nullptr, *ctx.dictionary, config::EscalationMode::Never, ctx.log);
    if (trim(cleaned.text).empty()) return;
    FreePiece piece;
    piece.text = cleaned.text;
    piece.t0 = static_cast<double>(start) / 16000.0;
    piece.t1 = piece.t0 + static_cast<double>(length) / 16000.0;
    cap.pieces.push_back(std::move(piece));
}

}  // namespace

std::string capture_log_line(const FreeCapture& c) {
    return fmt::format("free: captured {:.1f}s of audio -> {} chunks, {} pieces (vad {})", c.audio_secs, c.chunks,
                       c.pieces.size(), vad::to_string(c.mode));
}

FreeCapture free_capture_worker(WorkerContext ctx) {
    vad::Chunker chunker = ctx.load_chunker ? ctx.load_chunker() : vad::load_vad_chunker(ctx.log);
    FreeCapture cap;
    cap.mode = chunker.mode();
    std::uint64_t produced = 0;

    auto append = [&](const std::vector<float>& taken) {
        std::vector<float> pcm = audio::resample_to_16k(taken, ctx.sample_rate);
        chunker.buffer.insert(chunker.buffer.end(), pcm.begin(), pcm.end());
        return pcm.size();
    };
    auto cut = [&]() -> std::vector<vad::Chunk> {
        if (chunker.buffer.size() < kFreeCutSamples) return {};
        return chunker.fixed_window ? vad::chunk_by_energy(chunker, false) : vad::chunk_by_vad(chunker, false);
    };
    auto decode_all = [&](std::vector<vad::Chunk> chunks) {
        for (vad::Chunk& c : chunks) {
            ++cap.chunks;
            handle_free_chunk(ctx, cap, std::move(c));
        }
    };

    while (!ctx.finish->load()) {
        ctx.clock->sleep_for(ctx.poll);
        std::optional<std::vector<float>> taken = ctx.lease->take();
        if (!taken) break;  // abandoned: the microphone belongs to someone else now
        if (taken->empty()) continue;
        const std::size_t n = append(*taken);
        decode_all(cut());
        produced += n;
    }

    ctx.lease->lower();
    std::vector<vad::Chunk> tail;
    if (std::optional<std::vector<float>> taken = ctx.lease->take(); taken && !taken->empty()) {
        produced += append(*taken);
        tail = cut();
    }
    if (!ctx.discard->load()) {
        decode_all(std::move(tail));
        decode_all(vad::flush_chunks(chunker));
    }
    cap.audio_secs = static_cast<double>(produced) / 16000.0;
    ctx.emit(events::Log{capture_log_line(cap)});
    return cap;
}

Result<std::unique_ptr<FreeSession>> start_free_session(FreeStart start) {
    auto s = std::make_unique<FreeSession>();
    s->clock = start.clock ? start.clock : steady_clock();
    s->stamp = utc_file_stamp(std::chrono::system_clock::now());
    s->notes_dir = start.data_dir / "notes";
    s->assets_dir = s->notes_dir / "assets" / s->stamp;
    s->join_timeout = start.join_timeout;
    s->log = start.log;
    std::error_code ec;
    fs::create_directories(s->assets_dir, ec);
    if (ec || !fs::is_directory(s->assets_dir, ec)) {
        Error cause(ec ? ec.message() : std::string("not a folder"));
        return std::unexpected(cause.context(fmt::format("failed to create {}", s->assets_dir.string())));
    }

    {
        std::lock_guard lk(start.buffer->mu);
        start.buffer->samples.clear();
    }
    start.capturing->store(true);
    s->lease = std::make_shared<CaptureLease>(start.buffer, start.capturing);

    auto [tx, rx] = make_channel<CaptureResult>();
    s->result = std::move(rx);
    WorkerContext ctx;
    ctx.decode = std::move(start.decode);
    ctx.dictionary = start.dictionary ? std::move(start.dictionary) : std::make_shared<const dictionary::Dictionary>();
    ctx.lease = s->lease;
    ctx.sample_rate = start.sample_rate;
    ctx.finish = s->finish;
    ctx.discard = s->discard;
    ctx.emit = std::move(start.emit);
    ctx.log = std::move(start.log);
    ctx.clock = s->clock;
    ctx.load_chunker = std::move(start.load_chunker);
    ctx.poll = start.poll;
    try {
        s->worker = std::thread([ctx = std::move(ctx), tx = std::move(tx)]() mutable {
            try {
                (void)tx.send(free_capture_worker(std::move(ctx)));
            } catch (...) {
                // Dropping the sender unsent tells the waiting side the worker failed.
            }
        });
    } catch (const std::system_error& e) {
        s->lease->revoke(true);
        std::error_code ignored;
        fs::remove(s->assets_dir, ignored);
        return std::unexpected(Error(e.what()).context("failed to start the free-mode worker"));
    }
    s->started = s->clock->now();
    return s;
}

void signal_free_finish(FreeSession& s) { s.finish->store(true); }

void signal_free_cancel(FreeSession& s) {
    s.discard->store(true);
    s.finish->store(true);
}

Result<FreeCapture> join_free_worker(FreeSession& s) {
    auto [status, value] = s.result.recv_timeout(s.join_timeout);
    if (status == RecvStatus::Ok && value) {
        if (s.worker.joinable()) s.worker.join();
        return std::move(*value);
    }
    if (s.worker.joinable()) s.worker.detach();
    // The late worker must not stop or drain whatever records next; the flag is lowered
    // here on its behalf.
    s.lease->revoke(true);
    if (status == RecvStatus::Timeout)
        return failf(
            "the free-mode capture thread did not finish within {}s and has been abandoned — this session's audio is "
            "lost, and dictation may misbehave until Zorvik is restarted",
            std::chrono::duration_cast<std::chrono::seconds>(s.join_timeout).count());
    return fail("the free-mode worker panicked");
}

Status stop_free_session(std::unique_ptr<FreeSession> s) {
    s->discard->store(true);
    s->finish->store(true);
    Result<FreeCapture> joined = join_free_worker(*s);
    std::error_code ignored;
    fs::remove(s->assets_dir, ignored);  // only succeeds when empty
    s.reset();
    if (!joined) return std::unexpected(joined.error());
    return {};
}

Clock::Duration free_session_elapsed(const FreeSession& s) { return s.clock->now() - s.started; }

double free_session_secs(const FreeSession& s) {
    const auto d = free_session_elapsed(s);
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d - whole);
    return static_cast<double>(whole.count()) + static_cast<double>(ns.count()) / 1e9;
}

}  // namespace zorvik::freemode
