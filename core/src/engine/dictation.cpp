#include "engine/dictation.h"
#include "engine/action_commands.h"
#include "engine/free_commands.h"
#include "engine/library_commands.h"
#include "engine/main_loop.h"
#include "engine/pick_commands.h"
#include "engine/transform_commands.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <tuple>
#include <utility>

#include "zorvik/common/thread.h"

#include "history/history.h"
#include "uia/insert.h"
#include "uia/selection.h"
#include "uia/uia.h"

namespace zorvik::engine {
namespace {

using Steady = std::chrono::steady_clock;

std::uint64_t ms_since(Steady::time_point start, Steady::time_point at) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count());
}

const char* const kNoModel = "no speech model yet — open Zorvik and download it before dictating";

// The per-release values and milestones.
struct Release {
    Steady::time_point start;
    std::vector<float> samples;
    std::uint32_t rate = 16000;
    std::uint64_t audio_ms = 0;
    uia::FocusContext focus;
    // The focus is read beside the resampling and the decode, so each step keeps its own length.
    Steady::time_point focus_done, resample_done, asr_done, cleanup_done, insert_done;
    std::uint64_t resample_ms = 0;
};

void sound_cue(EngineState& st, audio::SoundCue cue) {
    if (st.facilities.cues) audio::play_cue(cue, *st.microphone.status, *st.facilities.cues);
}

void discard(const EngineState& st, events::DiscardReason reason, std::uint64_t audio_ms, std::string raw) {
    st.emit(events::Discarded{reason, audio_ms, std::move(raw)});
}

// The focus read waits on other programs (several round trips to the focused one), and the
// decode does not need it: it runs beside the decode. Until `wait` returns, the reader
// belongs to that thread; the destructor waits too, so no path hands it back early.
class FocusRead {
public:
    explicit FocusRead(std::shared_ptr<uia::Automation> uia) : slot_(std::make_shared<Slot>()) {
        if (!uia) {
            slot_->done = true;
            slot_->at = Steady::now();
            return;
        }
        auto read = [slot = slot_, uia] {
            uia::FocusContext ctx = uia::focus_context(*uia);
            {
                std::lock_guard lk(slot->mu);
                slot->ctx = std::move(ctx);
                slot->at = Steady::now();
                slot->done = true;
            }
            slot->cv.notify_all();
        };
        // Without a thread it is read here, as it always could be.
        if (!spawn_detached(read)) read();
    }
    FocusRead(const FocusRead&) = delete;
    FocusRead& operator=(const FocusRead&) = delete;
    ~FocusRead() { wait(); }

    // The context, and when its read ended. Bounded by the reader's own time limits.
    std::pair<uia::FocusContext, Steady::time_point> wait() {
        std::unique_lock lk(slot_->mu);
        slot_->cv.wait(lk, [&] { return slot_->done; });
        return {slot_->ctx, slot_->at};
    }

private:
    struct Slot {
        std::mutex mu;
        std::condition_variable cv;
        bool done = false;
        uia::FocusContext ctx;
        Steady::time_point at;
    };
    std::shared_ptr<Slot> slot_;
};

// Runs steps from the focus context to the history line; returns an error to report, if any.
std::optional<Error> process_release(EngineState& st, Release& r) {
    const config::EscalationMode mode = config::effective_cleanup_escalation(st.config);
    FocusRead focus_read(st.facilities.uia);
    // A disabled application wins over every other outcome, the decode's own failure included.
    auto disabled = [&] {
        std::tie(r.focus, r.focus_done) = focus_read.wait();
        if (!config::is_app_disabled(st.config, r.focus.process)) return false;
        discard(st, events::DiscardReason::DisabledApp, r.audio_ms, "");
        return true;
    };

    if (r.audio_ms < kTooShortMs) {
        if (!disabled()) discard(st, events::DiscardReason::TooShort, r.audio_ms, "");
        return std::nullopt;
    }

    const Steady::time_point resample_start = Steady::now();
    const std::vector<float> pcm = audio::resample_to_16k(r.samples, r.rate);
    r.resample_done = Steady::now();
    const double seconds = static_cast<double>(r.audio_ms) / 1000.0;

    const asr::RecogniserParams params = asr::asr_params(seconds, st.prompt_line);
    st.busy->store(true);
    Status decoded = st.recognizer->decode(params, pcm);
    st.busy->store(false);
    if (disabled()) return std::nullopt;
    r.resample_ms = ms_since(resample_start, r.resample_done);
    if (!decoded) return decoded.error();

    std::string joined;
    bool any_speech = false;
    float max_no_speech = 0.0f;
    for (const asr::Segment& seg : st.recognizer->segments()) {
        if (!seg.valid_text) return Error("failed to read a segment's text");
        joined += seg.text;
        if (!std::isnan(seg.no_speech_prob)) {
            if (seg.no_speech_prob <= asr::kNoSpeechThreshold) any_speech = true;
            max_no_speech = std::max(max_no_speech, seg.no_speech_prob);
        }
    }
    r.asr_done = Steady::now();

    const std::string raw(trim(joined));
    if (!raw.empty() && !any_speech) {
        discard(st, events::DiscardReason::NoSpeech, r.audio_ms, raw);
        return std::nullopt;
    }
    std::string filtered = asr::strip_non_speech(raw);
    if (filtered.empty() || asr::is_hallucination(filtered, seconds, max_no_speech)) {
        discard(st, events::DiscardReason::NoSpeech, r.audio_ms, raw);
        return std::nullopt;
    }
    if (auto collapsed = asr::collapse_repetition_loop(filtered, seconds)) {
        st.logger(fmt::format("asr: collapsed a repetition loop ({} chars from {:.1f}s of audio -> {})",
                              char_count(filtered), seconds, debug_quoted(*collapsed)));
        filtered = std::move(*collapsed);
    }

    cleanup::CleanupClient* client = st.cleanup_client ? &*st.cleanup_client : nullptr;
    const cleanup::CleanupResult cleaned =
        cleanup::clean_transcript(filtered, r.focus, client, *st.dictionary, mode, st.logger);
    r.cleanup_done = Steady::now();

    // Spaced from what the caret follows, so that a second dictation does not run into the first.
    const std::string inserted = uia::spaced_for_caret(cleaned.text, r.focus.before_caret);
    Status pasted = st.facilities.inserter ? st.facilities.inserter->set_clipboard_and_paste(inserted)
                                           : Status(fail(st.facilities.no_inserter));
    if (!pasted) {
        st.error(fmt::format("  (paste failed: {})", pasted.error().display()));
        report_insert_blocked(st.emit, pasted.error());
    }
    r.insert_done = Steady::now();

    const std::uint64_t total_ms = ms_since(r.start, r.insert_done);
    const std::string route(cleanup::route_text(cleaned.route));
    events::HistoryEntry entry = history::new_history_entry(cleaned.text, route, r.focus.process, r.audio_ms, total_ms);

    events::Transcript t;
    t.raw = filtered;
    t.text = cleaned.text;
    t.route = route;
    t.insertion = pasted ? events::Insertion::Paste : events::Insertion::Failed;
    t.audio_ms = r.audio_ms;
    t.timings.focus_ms = ms_since(r.start, r.focus_done);
    t.timings.resample_ms = r.resample_ms;
    t.timings.asr_ms = ms_since(r.resample_done, r.asr_done);
    t.timings.cleanup_ms = ms_since(r.asr_done, r.cleanup_done);
    t.timings.insert_ms = ms_since(r.cleanup_done, r.insert_done);
    t.timings.total_ms = total_ms;
    t.focus = events::focus_event_record(r.focus);
    st.emit(t);
    keep_in_history(st, std::move(entry));
    return std::nullopt;
}

}  // namespace

std::uint64_t audio_length_ms(std::size_t samples, std::uint32_t rate) {
    if (rate == 0) return 0;
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(samples) * 1000u / rate);
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::optional<events::InsertBlockReason> insert_block_reason(const Error& error) {
    // The X11 paste never reports a refusal of synthetic input as such; a password field is
    // refused before the paste.
    if (uia::is_secure_input_refusal(error)) return events::InsertBlockReason::SecureInput;
    return std::nullopt;
}

void report_insert_blocked(const events::Emit& emit, const Error& error) {
    if (const auto reason = insert_block_reason(error)) emit(events::InsertBlocked{*reason, error.message()});
}

Result<audio::OpenedStream> open_input_stream(EngineState& st, const std::optional<std::string>& device) {
    if (!st.facilities.audio) return fail("no audio host");
    std::optional<std::string_view> name;
    if (device) name = *device;
    return audio::open_microphone(*st.facilities.audio, st.recording, st.audio_buffer, st.level, name, st.emit,
                                  st.logger, *st.microphone.status);
}

void acquire_microphone(EngineState& st, std::optional<std::string> device) {
    Microphone& mic = st.microphone;
    ++mic.users;
    if (mic.open) return;
    audio::mark_input_opening(*mic.status);
    auto fail_open = [&](const Error& e) {
        st.error(fmt::format("input: {} — nothing can be recorded until a microphone is available", e.display()));
    };
    auto opened = open_input_stream(st, device);
    if (!opened) {
        fail_open(opened.error());
        return;
    }
    if (Status started = opened->stream->start(); !started) {
        fail_open(started.error());
        return;
    }
    mic.stream = std::move(opened->stream);
    mic.device = opened->device_name;
    mic.rate = opened->rate;
    mic.open = true;
    st.log(fmt::format("input: opened {} @ {} Hz", mic.device, mic.rate));
}

void on_engage(EngineState& st) {
    if (!st.recognizer) {
        st.error(kNoModel);
        return;
    }
    sound_cue(st, audio::SoundCue::Start);
    hotkey::listener_reset_palette(st.listener);
    acquire_microphone(st, config::effective_input_device(st.config));
    {
        std::lock_guard lk(st.audio_buffer->mu);
        st.audio_buffer->samples.clear();
    }
    st.recording->store(true);
    st.holding_microphone = true;
    st.state(events::DictationState::Listening);
    st.suppress_release = false;
}

void on_release(EngineState& st) {
    st.recording->store(false);
    if (st.holding_microphone) schedule_input_idle_close(st);
    Release r;
    r.start = Steady::now();
    r.samples = st.audio_buffer->take();
    // A hold that ended in a mode action was no dictation: it ends quietly.
    if (!st.recognizer || st.suppress_release) {
        st.suppress_release = !st.recognizer && st.suppress_release;
        st.holding_microphone = false;
        return;
    }
    if (auto message = audio::input_stopped_message(*st.microphone.status)) st.error(*message);
    sound_cue(st, audio::SoundCue::Stop);
    st.state(events::DictationState::Processing);
    if (Status tip = spawn_transcribing_tip(st.tip_jobs, st.tip_jobs->begin(), st.emit, st.facilities.clock); !tip)
        st.logger(fmt::format("tip: {}", tip.error().display()));

    r.rate = st.microphone.rate;
    r.audio_ms = audio_length_ms(r.samples.size(), r.rate);
    const std::optional<Error> failure = process_release(st, r);

    st.tip_jobs->end();
    if (failure) st.error(fmt::format("dictation failed: {}", failure->display()));
    st.state(events::DictationState::Idle);
    st.holding_microphone = false;
    st.suppress_release = false;
}

namespace {

constexpr std::size_t kTermSelectionLimit = 200;
constexpr std::size_t kMaxSelectedTermChars = 40;

// The selected word or short phrase goes into the vocabulary; nothing selected opens the
// dictionary's quick-add card instead.
void add_selection_to_dictionary(EngineState& st, bool& stop) {
    const std::string selected =
        uia::selection_text(st.facilities.uia.get(), st.facilities.inserter.get(), kTermSelectionLimit, st.logger);
    const std::string term(trim(selected));
    if (term.empty()) {
        st.emit(events::Mode{events::ModeRequest::Dictionary});
        return;
    }
    if (has_line_break(term) || char_count(term) > kMaxSelectedTermChars) {
        st.error("dictionary: the selection is too long for a term — select a word or short phrase");
        return;
    }
    st.log(fmt::format("dictionary: adding {} from the selection", debug_quoted(term)));
    handle_command(st, cmd::EditDictionary{{cmd::AddVocabulary{term}}}, stop);
}

}  // namespace

void on_action(EngineState& st, hotkey::ActionId action, bool& stop) {
    if (st.free_session) {
        st.emit(events::Toolbar{});
    } else if (st.recording->load()) {
        st.recording->store(false);
        {
            std::lock_guard lk(st.audio_buffer->mu);
            st.audio_buffer->samples.clear();
        }
        st.suppress_release = true;
        st.state(events::DictationState::Idle);
    }
    switch (action.kind) {
        case hotkey::ActionKind::ScreenGrab: st.emit(events::ScreenCapture{st.free_session != nullptr}); break;
        case hotkey::ActionKind::Note:
        case hotkey::ActionKind::Free: handle_command(st, cmd::FreeToggle{.from_hotkey = true}, stop); break;
        case hotkey::ActionKind::Selection: handle_command(st, cmd::FreeSelection{}, stop); break;
        case hotkey::ActionKind::Element: handle_command(st, cmd::FreePick{}, stop); break;
        case hotkey::ActionKind::Video: st.emit(events::VideoCapture{}); break;
        case hotkey::ActionKind::AnnotatedGrab: st.emit(events::ScreenCapture{false}); break;
        case hotkey::ActionKind::Custom: handle_command(st, cmd::CustomAction{action.button}, stop); break;
        case hotkey::ActionKind::Translate: handle_command(st, cmd::Translate{}, stop); break;
        case hotkey::ActionKind::Meeting:
            if (st.meeting)
                handle_command(st, cmd::StopMeeting{}, stop);
            else
                handle_command(st, cmd::StartMeeting{false}, stop);
            break;
        case hotkey::ActionKind::Dictionary: add_selection_to_dictionary(st, stop); break;
        case hotkey::ActionKind::Usage: handle_command(st, cmd::Usage{}, stop); break;
    }
}

}  // namespace zorvik::engine
