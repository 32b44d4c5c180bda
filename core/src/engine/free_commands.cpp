#include "engine/free_commands.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <optional>

#include "action/action.h"
#include "audio/cues.h"
#include "config/helpers.h"
#include "engine/click.h"
#include "engine/pick_commands.h"
#include "engine/dictation.h"
#include "engine/main_loop.h"
#include "freemode/selection.h"
#include "freemode/session.h"
#include "integrations/delivery.h"
#include "meeting/transcript.h"
#include "uia/insert.h"
#include "uia/uia.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/paths.h"
#include "zorvik/platform/env.h"
#include "zorvik/common/text.h"
#include "zorvik/common/time.h"

namespace zorvik::engine {

namespace {

// A woven note is text the user dictated; far more than any session makes.
constexpr std::uintmax_t kMaxNoteReadBytes = std::uintmax_t{16} << 20;

constexpr std::string_view kNoModel = "no speech model yet — open Zorvik and download it before dictating";
constexpr std::string_view kNoSession = "free: no session running";

void cue(EngineState& st, audio::SoundCue c) {
    if (st.facilities.cues) audio::play_cue(c, *st.microphone.status, *st.facilities.cues);
}

std::uint64_t saturating_u64(unsigned __int128 v) {
    constexpr auto top = std::numeric_limits<std::uint64_t>::max();
    return v > top ? top : static_cast<std::uint64_t>(v);
}

std::string assets_text(const freemode::FreeSession& s) { return display_path(s.assets_dir); }

// The worker's decoder: a fresh recogniser state of its own, so dictation's stays untouched.
Result<freemode::ChunkDecoder> chunk_decoder(EngineState& st) {
    auto fresh = st.recognizer->fresh();
    if (!fresh) return std::unexpected(fresh.error());
    std::shared_ptr<Recognizer> rec = std::move(*fresh);
    asr::SegmentDecoder decode = [rec](const asr::RecogniserParams& p,
                                       const std::vector<float>& samples) -> Result<std::vector<asr::Segment>> {
        if (Status s = rec->decode(p, samples); !s) return std::unexpected(s.error());
        return rec->segments();
    };
    events::Emit emit = st.emit;
    return freemode::ChunkDecoder([decode = std::move(decode), prompt = st.prompt_line, emit,
                                   log = st.logger](vad::Chunk chunk) {
        return asr::decode_and_clean_chunk(
            decode, prompt, std::move(chunk), freemode::kFreeLabel, [&](const events::Discarded& d) { emit(d); }, log);
    });
}

void start_free(EngineState& st) {
    if (!st.recognizer) {
        st.error(std::string(kNoModel));
        return;
    }
    if (st.holding_microphone) {
        // The held dictation is dropped; its release is ignored while the session runs.
        st.recording->store(false);
        schedule_input_idle_close(st);
    }
    acquire_microphone(st, config::effective_input_device(st.config));
    auto fail_start = [&](const Error& e) {
        schedule_input_idle_close(st);
        st.error(fmt::format("free: could not start ({})", e.display()));
        st.holding_microphone = false;
    };
    auto decoder = chunk_decoder(st);
    if (!decoder) return fail_start(decoder.error());
    freemode::FreeStart start;
    start.decode = std::move(*decoder);
    start.dictionary = st.dictionary;
    start.buffer = st.audio_buffer;
    start.capturing = st.recording;
    start.sample_rate = st.microphone.rate;
    start.emit = st.emit;
    start.log = st.logger;
    start.data_dir = platform::data_dir();
    start.load_chunker = st.free_chunker;
    auto session = freemode::start_free_session(std::move(start));
    if (!session) return fail_start(session.error());

    cue(st, audio::SoundCue::Start);
    hotkey::listener_set_session(st.listener, true);
    st.emit(events::Free{true, assets_text(**session)});
    st.log(fmt::format("free: recording — tap {} for the toolbar, double-tap to finish", st.dictation_binding.display));
    st.state(events::DictationState::Free);
    st.free_session = std::move(*session);
    st.holding_microphone = false;
}

// Where the finished narrative goes: the caret, or where the user clicks next.
void place_narrative(EngineState& st, const std::string& narrative, bool from_hotkey) {
    bool ask_click = !from_hotkey;
    std::optional<std::string> before_caret;
    if (from_hotkey && st.facilities.uia) {
        const uia::FocusContext focus = uia::focus_context(*st.facilities.uia);
        config::ElementRecord focused;
        if (!focus.role.empty()) focused.control_type = focus.role;
        if (!config::is_text_target_control(focused)) {
            st.log("free: nothing focused to paste into — asking for a click instead");
            ask_click = true;
        }
        before_caret = focus.before_caret;
    }
    if (!ask_click) {
        st.emit(events::Tip{""});
        // Spaced from what the caret follows, as a dictation is; the clipboard keeps the note itself.
        const std::string inserted = uia::spaced_for_caret(narrative, before_caret);
        Status pasted = st.facilities.inserter ? st.facilities.inserter->set_clipboard_and_paste(inserted)
                                               : Status(fail(st.facilities.no_inserter));
        if (!pasted) {
            st.error(
                fmt::format("free: narrative saved and copied, but the paste failed ({})", pasted.error().display()));
            report_insert_blocked(st.emit, pasted.error());
        } else {
            st.log("free: narrative pasted at the caret (and on the clipboard)");
        }
        return;
    }
    st.emit(events::Tip{"Click where the note should go"});
    ClickPaste job{narrative, st.facilities.buttons, st.facilities.inserter,
                   st.emit,   st.facilities.clock,   st.facilities.pick_automation};
    if (Status spawned = spawn_paste_where_clicked(std::move(job)); !spawned)
        st.error(fmt::format("free: {}", spawned.error().display()));
}

void deliver_note(EngineState& st, const freemode::FreeNote& note, const std::string& narrative) {
    if (!st.deliveries) return;
    integrations::IntegrationEvent e;
    e.event = "note";
    const std::string stem = note.path.stem().string();
    e.id = is_valid_utf8(stem) ? stem : std::string();
    e.title = e.id;
    e.created_at = utc_now_iso();
    e.text = narrative;
    e.markdown = narrative;
    e.duration_ms = whole_ms(note.audio_secs);
    for (const freemode::FreeRef& r : note.refs)
        e.references.push_back(
            {std::string(freemode::kind_name(r.kind)), r.path.value_or(""), r.text.value_or(""), r.at_secs});
    st.deliveries->queue_for_subscribers(e);
}

void finished_with_note(EngineState& st, const freemode::FreeNote& note, bool from_hotkey) {
    st.log(fmt::format("free: {} references woven into {}", note.ref_count, display_path(note.path)));
    if (auto text = read_file(note.path, ReadOptions{.max_bytes = kMaxNoteReadBytes, .own_only = true}); !text) {
        st.emit(events::Tip{""});
        st.error(fmt::format("free: narrative saved but unreadable ({})", text.error().display()));
    } else {
        const std::string narrative(meeting::strip_front_matter(*text));
        deliver_note(st, note, narrative);
        Result<std::uint64_t> copied = st.facilities.clipboard ? st.facilities.clipboard->set_text(narrative)
                                                               : Result<std::uint64_t>(fail(st.facilities.no_inserter));
        if (!copied) st.error(fmt::format("free: narrative saved but not copied ({})", copied.error().display()));
        place_narrative(st, narrative, from_hotkey);
    }
    events::Note e;
    e.text = note.excerpt;
    e.path = display_path(note.path);
    e.audio_secs = note.audio_secs;
    e.chunks = note.chunks;
    e.decode_ms = saturating_u64(note.decode_ms);
    e.vad = std::string(vad::to_string(note.mode));
    st.emit(e);
}

// A session's end as the desktop sees it, finished or cancelled: the microphone's idle close,
// the chords back to dictation, the toolbar down, the stop cue and `free` off.
void announce_session_end(EngineState& st, const freemode::FreeSession& s) {
    schedule_input_idle_close(st);
    hotkey::listener_set_session(st.listener, false);
    st.emit(events::Toolbar{});
    cue(st, audio::SoundCue::Stop);
    st.emit(events::Free{false, assets_text(s)});
}

void finish_free(EngineState& st, bool from_hotkey) {
    std::unique_ptr<freemode::FreeSession> s = std::move(st.free_session);
    freemode::signal_free_finish(*s);
    announce_session_end(st, *s);
    const double secs = freemode::free_session_secs(*s);
    st.log(fmt::format("free: finishing {:.1f}s of audio, {} references...", secs, s->refs.size()));
    st.emit(events::Tip{"Transcribing"});
    st.state(events::DictationState::HandsFreeFinishing);
    auto finished = freemode::finish_free_session(std::move(s));
    if (!finished) {
        st.emit(events::Tip{""});
        st.error(fmt::format("free: {}", finished.error().display()));
    } else if (!*finished) {
        st.emit(events::Tip{""});
        st.emit(events::Discarded{events::DiscardReason::NoSpeech, whole_ms(secs), ""});
    } else {
        finished_with_note(st, **finished, from_hotkey);
    }
    st.state(events::DictationState::Idle);
}

}  // namespace

void file_ref(EngineState& st, const freemode::Filed& filed) {
    if (!filed) {
        st.error(fmt::format("free: {}", filed.error()));
        return;
    }
    st.emit(events::FreeRef{filed->n, std::string(freemode::kind_name(filed->kind)), freemode::ref_preview(*filed),
                            filed->source});
}

std::vector<events::ToolbarAction> palette_mode_letters(const std::vector<config::Action>& buttons) {
    return action::toolbar_entries(buttons);
}

void on_free_toggle(EngineState& st, bool from_hotkey) {
    stop_running_pick(st);
    file_pending_element(st);
    if (st.free_session)
        finish_free(st, from_hotkey);
    else
        start_free(st);
}

void on_cancel(EngineState& st) {
    stop_running_pick(st);
    drop_pending_element(st);
    if (st.free_session) {
        std::unique_ptr<freemode::FreeSession> s = std::move(st.free_session);
        freemode::signal_free_cancel(*s);
        announce_session_end(st, *s);
        st.emit(events::Discarded{events::DiscardReason::Cancelled, whole_ms(freemode::free_session_secs(*s)), ""});
        st.state(events::DictationState::Idle);
        if (Status stopped = freemode::stop_free_session(std::move(s)); !stopped)
            st.error(fmt::format("free: {}", stopped.error().display()));
        return;
    }
    if (st.recording->load()) {
        cue(st, audio::SoundCue::Stop);
        st.recording->store(false);
        {
            std::lock_guard lk(st.audio_buffer->mu);
            st.audio_buffer->samples.clear();
        }
        st.emit(events::Discarded{events::DiscardReason::Cancelled, 0, ""});
        st.suppress_release = true;
        st.state(events::DictationState::Idle);
        return;
    }
    st.log("cancel: nothing in flight");
}

void on_free_selection(EngineState& st) {
    if (!st.free_session) {
        st.error(std::string(kNoSession));
        return;
    }
    file_ref(st, freemode::capture_selection(*st.free_session, st.facilities.uia.get(), st.facilities.inserter.get(),
                                             st.logger));
}

void stop_free_on_exit(EngineState& st) {
    if (!st.free_session) return;
    if (Status stopped = freemode::stop_free_session(std::move(st.free_session)); !stopped)
        st.error(fmt::format("free: {}", stopped.error().display()));
}

void on_start(EngineState& st) {
    if (st.free_session)
        st.log("free: already recording");
    else
        on_free_toggle(st, false);
}

void on_stop(EngineState& st) {
    if (!st.free_session)
        st.log("free: nothing is recording");
    else
        on_free_toggle(st, false);
}

void on_toggle(EngineState& st) { on_free_toggle(st, false); }

void on_free_toggle_command(EngineState& st, const cmd::FreeToggle& c) { on_free_toggle(st, c.from_hotkey); }

void on_show_toolbar(EngineState& st) {
    if (!st.free_session) {
        st.log("free: nothing is recording — the toolbar belongs to a session");
        return;
    }
    hotkey::listener_arm_toolbar(st.listener);
    st.emit(events::Toolbar{true, palette_mode_letters(st.actions)});
}

void on_free_image(EngineState& st, const cmd::FreeImage& c) {
    if (!st.free_session) {
        st.error(std::string(kNoSession));
        return;
    }
    file_ref(st, freemode::add_image_ref(*st.free_session, c.path));
}

}  // namespace zorvik::engine
