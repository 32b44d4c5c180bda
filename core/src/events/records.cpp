#include "events/records.h"

namespace zorvik::events {

std::string describe_element(std::string_view process, std::string_view role, std::string_view name) {
    std::string out;
    auto add = [&](std::string_view open, std::string_view part, std::string_view close) {
        if (part.empty()) return;
        if (!out.empty()) out += ' ';
        out += open;
        out += part;
        out += close;
    };
    add("", process, "");
    add("<", role, ">");
    add("\"", name, "\"");
    return out.empty() ? std::string("unknown") : out;
}

std::string_view wire_name(InputState s) {
    switch (s) {
        case InputState::Idle: return "idle";
        case InputState::Waiting: return "waiting";
        case InputState::Unavailable: return "unavailable";
        case InputState::Untested: return "untested";
        case InputState::Live: return "live";
        case InputState::Silent: return "silent";
    }
    return "idle";
}

void write_json(JsonWriter& w, const FocusRecord& r) {
    w.begin_object()
        .member("process", r.process)
        .member("window_title", r.window_title)
        .member("role", r.role)
        .member("name", r.name)
        .member("summary", r.summary)
        .end_object();
}

void write_json(JsonWriter& w, const Timings& r) {
    w.begin_object()
        .member("focus_ms", r.focus_ms)
        .member("resample_ms", r.resample_ms)
        .member("asr_ms", r.asr_ms)
        .member("cleanup_ms", r.cleanup_ms)
        .member("insert_ms", r.insert_ms)
        .member("total_ms", r.total_ms)
        .end_object();
}

void write_json(JsonWriter& w, const ToolbarAction& r) {
    w.begin_object()
        .member("id", r.id)
        .member("label", r.label)
        .member("key", r.key)
        .member("icon", r.icon)
        .end_object();
}

void write_json(JsonWriter& w, const ModelInfo& r) {
    w.begin_object()
        .member("id", r.id)
        .member("label", r.label)
        .member("path", r.path)
        .member("present", r.present)
        .member("bytes", r.bytes)
        .member("required", r.required)
        .end_object();
}

void write_json(JsonWriter& w, const DictationOption& r) {
    w.begin_object()
        .member("id", r.id)
        .member("label", r.label)
        .member("bytes", r.bytes)
        .member("present", r.present)
        .member("active", r.active)
        .end_object();
}

void write_json(JsonWriter& w, const InputStatus& r) {
    w.begin_object().member("state", wire_name(r.state));
    if (r.state == InputState::Live || r.state == InputState::Silent) w.member("rms", r.rms);
    w.end_object();
}

void write_json(JsonWriter& w, const IntegrationStatus& r) {
    w.begin_object()
        .member("name", r.name)
        .member("url", r.url)
        .member("auth", r.auth)
        .member("events", r.events)
        .member("trigger", r.trigger)
        .member("has_secret", r.has_secret)
        .member("problem", r.problem)
        .end_object();
}

void write_json(JsonWriter& w, const StepView& r) {
    w.begin_object()
        .member("kind", r.kind)
        .member("language", r.language)
        .member("prompt", r.prompt)
        .member("integration", r.integration)
        .member("command", r.command)
        .member("args", r.args)
        .member("timeout_ms", r.timeout_ms)
        .end_object();
}

void write_json(JsonWriter& w, const ButtonView& r) {
    w.begin_object()
        .member("id", r.id)
        .member("label", r.label)
        .member("key", r.key)
        .member("icon", r.icon)
        .member("where", r.where)
        .member("kind", r.kind)
        .member("integration", r.integration)
        .member("command", r.command)
        .member("args", r.args)
        .member("wait", r.wait)
        .member("stdout", r.stdout_mode)
        .member("timeout_ms", r.timeout_ms)
        .member("approved", r.approved)
        .member("problem", r.problem)
        .member("input", r.input);
    write_list(w, "steps", r.steps);
    w.end_object();
}

void write_json(JsonWriter& w, const ControlView& r) {
    w.begin_object()
        .member("id", r.id)
        .member("label", r.label)
        .member("surface", r.surface)
        .member("mode", r.mode)
        .member("detail", r.detail)
        .member("hidden", r.hidden)
        .end_object();
}

void write_json(JsonWriter& w, const ModeKeyView& r) {
    w.begin_object()
        .member("id", r.id)
        .member("label", r.label)
        .member("key", r.key)
        .member("default_key", r.default_key)
        .end_object();
}

void write_json(JsonWriter& w, const DictionaryTermView& r) {
    w.begin_object().member("term", r.term).member("in_prompt", r.in_prompt).end_object();
}

void write_json(JsonWriter& w, const ReplacementView& r) {
    w.begin_object().member("from", r.from).member("to", r.to).end_object();
}

void write_json(JsonWriter& w, const PackView& r) {
    w.begin_object()
        .member("id", r.id)
        .member("title", r.title)
        .member("description", r.description)
        .member("enabled", r.enabled)
        .member("words", r.words)
        .member("builtin", r.builtin)
        .end_object();
}

void write_json(JsonWriter& w, const DictionaryView& r) {
    w.begin_object();
    write_list(w, "vocabulary", r.vocabulary);
    write_list(w, "replacements", r.replacements);
    w.member("extra_fillers", r.extra_fillers);
    write_list(w, "packs", r.packs);
    w.member("packs_dir", r.packs_dir)
        .member("prompt_cap", r.prompt_cap)
        .member("llm_cap", r.llm_cap)
        .member("max_term_chars", r.max_term_chars)
        .member("effective_terms", r.effective_terms)
        .member("editable", r.editable)
        .member("reason", r.reason)
        .end_object();
}

void write_json(JsonWriter& w, const HistoryEntry& r) {
    w.begin_object()
        .member("at", r.at)
        .member("text", r.text)
        .member("route", r.route)
        .member("app", r.app)
        .member("audio_ms", r.audio_ms)
        .member("total_ms", r.total_ms)
        .end_object();
}

void write_json(JsonWriter& w, const NoteEntry& r) {
    w.begin_object()
        .member("at", r.at)
        .member("path", r.path)
        .member("text", r.text)
        .member("audio_secs", r.audio_secs)
        .member("chunks", r.chunks)
        .member("truncated", r.truncated)
        .end_object();
}

void write_json(JsonWriter& w, const HistoryStats& r) {
    w.begin_object()
        .member("dictations", r.dictations)
        .member("notes", r.notes)
        .member("words", r.words)
        .member("audio_ms", r.audio_ms)
        .member("note_audio_secs", r.note_audio_secs)
        .member("untouched", r.untouched)
        .member("rules", r.rules)
        .member("llm", r.llm)
        .member("llm_failed", r.llm_failed)
        .member("median_total_ms", r.median_total_ms)
        .end_object();
}

void write_json(JsonWriter& w, const TranscriptTurn& r) {
    w.begin_object()
        .member("speaker", r.speaker)
        .key("t0")
        .f64_point(r.t0)
        .key("t1")
        .f64_point(r.t1)
        .member("text", r.text)
        .end_object();
}

void write_json(JsonWriter& w, const SessionEntry& r) {
    w.begin_object()
        .member("id", r.id)
        .member("dir", r.dir)
        .member("started_at", r.started_at)
        .member("ended_at", r.ended_at)
        .member("mode", r.mode)
        .member("has_transcript", r.has_transcript)
        .member("has_notes", r.has_notes)
        .end_object();
}

void write_json(JsonWriter& w, const Chapter& r) {
    w.begin_object()
        .key("t0")
        .f64_point(r.t0)
        .key("t1")
        .f64_point(r.t1)
        .member("title", r.title)
        .member("first_turn", r.first_turn)
        .member("turns", r.turns)
        .end_object();
}

void write_json(JsonWriter& w, const UsageMeter& r) {
    w.begin_object()
        .member("label", r.label)
        .member("percent", r.percent)
        .member("resets_at", r.resets_at)
        .end_object();
}

void write_json(JsonWriter& w, const UsageCredits& r) {
    w.begin_object().member("used", r.used).member("limit", r.limit).member("currency", r.currency).end_object();
}

}  // namespace zorvik::events
