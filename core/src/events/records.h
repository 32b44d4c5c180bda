#pragma once
// Records that events carry, filled by the modules that produce them (models, config,
// history, meetings, …) and written here in their wire order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorvik/common/json_writer.h"

namespace zorvik::events {

// ---- focus and timings of a dictation ----

// The focused window and element that received a dictation.
struct FocusRecord {
    std::string process;
    std::string window_title;
    std::string role;
    std::string name;
    std::string summary;
};

// Process, "<role>" and "\"name\"", the empty ones left out, joined by spaces; "unknown"
// when all three are empty.
std::string describe_element(std::string_view process, std::string_view role, std::string_view name);

// Built from a focus context (members process, window_title, role, name); only reads it.
template <typename FocusContextT>
FocusRecord focus_event_record(const FocusContextT& ctx) {
    return FocusRecord{ctx.process, ctx.window_title, ctx.role, ctx.name,
                       describe_element(ctx.process, ctx.role, ctx.name)};
}

struct Timings {
    std::uint64_t focus_ms = 0;
    std::uint64_t resample_ms = 0;
    std::uint64_t asr_ms = 0;
    std::uint64_t cleanup_ms = 0;
    std::uint64_t insert_ms = 0;
    std::uint64_t total_ms = 0;
};

struct ToolbarAction {
    std::string id;
    std::string label;
    std::string key;
    std::string icon;
};

// ---- speech models ----

struct ModelInfo {
    std::string id;
    std::string label;
    std::string path;
    bool present = false;
    std::uint64_t bytes = 0;
    bool required = false;
};

struct DictationOption {
    std::string id;
    std::string label;
    std::uint64_t bytes = 0;
    bool present = false;
    bool active = false;
};

// The payload of the `models` event.
struct ModelsStatus {
    bool needs_download = false;
    bool dictation_available = false;
    std::string directory;
    std::vector<ModelInfo> models;
    std::string active_dictation;
    std::vector<DictationOption> dictation_options;
    std::string pending_dictation;  // empty when none
};

// ---- microphone ----

enum class InputState { Idle, Waiting, Unavailable, Untested, Live, Silent };
std::string_view wire_name(InputState s);

struct InputStatus {
    InputState state = InputState::Idle;
    float rms = 0.0f;  // written only for Live and Silent
};

// ---- settings views ----

// The secret itself is never part of this record.
struct IntegrationStatus {
    std::string name;
    std::string url;
    std::string auth;
    std::vector<std::string> events;
    std::string trigger;
    bool has_secret = false;
    std::string problem;
};

struct StepView {
    std::string kind;
    std::string language;
    std::string prompt;
    std::string integration;
    std::string command;
    std::vector<std::string> args;
    std::uint64_t timeout_ms = 0;
};

struct ButtonView {
    std::string id;
    std::string label;
    std::string key;
    std::string icon;
    std::vector<std::string> where;
    std::string kind;
    std::string integration;
    std::string command;
    std::vector<std::string> args;
    bool wait = false;
    std::string stdout_mode;  // wire key "stdout"
    std::uint64_t timeout_ms = 0;
    bool approved = false;
    std::string problem;
    std::string input;
    std::vector<StepView> steps;
};

// A palette or toolbar control.
struct ControlView {
    std::string id;
    std::string label;
    std::string surface;
    std::string mode;
    std::string detail;
    bool hidden = false;
};

struct ModeKeyView {
    std::string id;
    std::string label;
    std::string key;
    std::string default_key;
};

struct DictionaryTermView {
    std::string term;
    bool in_prompt = false;
};

struct ReplacementView {
    std::string from;
    std::string to;
};

struct PackView {
    std::string id;
    std::string title;
    std::string description;
    bool enabled = false;
    std::vector<std::string> words;
    bool builtin = false;
};

struct DictionaryView {
    std::vector<DictionaryTermView> vocabulary;
    std::vector<ReplacementView> replacements;
    std::vector<std::string> extra_fillers;
    std::vector<PackView> packs;
    std::string packs_dir;
    std::uint64_t prompt_cap = 0;
    std::uint64_t llm_cap = 0;
    std::uint64_t max_term_chars = 0;
    std::uint64_t effective_terms = 0;
    bool editable = false;
    std::string reason;
};

// ---- history and notes ----

// One dictation of the history.
struct HistoryEntry {
    std::string at;
    std::string text;
    std::string route;
    std::string app;
    std::uint64_t audio_ms = 0;
    std::uint64_t total_ms = 0;
};

// One hands-free note.
struct NoteEntry {
    std::string at;
    std::string path;
    std::string text;
    double audio_secs = 0.0;
    std::uint64_t chunks = 0;
    bool truncated = false;
};

struct HistoryStats {
    std::uint64_t dictations = 0;
    std::uint64_t notes = 0;
    std::uint64_t words = 0;
    std::uint64_t audio_ms = 0;
    double note_audio_secs = 0.0;
    std::uint64_t untouched = 0;
    std::uint64_t rules = 0;
    std::uint64_t llm = 0;
    std::uint64_t llm_failed = 0;
    std::uint64_t median_total_ms = 0;
};

// ---- meetings and recordings ----

struct TranscriptTurn {
    std::string speaker;
    double t0 = 0.0;
    double t1 = 0.0;
    std::string text;
};

struct SessionEntry {
    std::string id;
    std::string dir;
    std::string started_at;
    std::string ended_at;
    std::string mode;
    bool has_transcript = false;
    bool has_notes = false;
};

struct Chapter {
    double t0 = 0.0;
    double t1 = 0.0;
    std::string title;
    std::uint64_t first_turn = 0;
    std::uint64_t turns = 0;
};

// ---- usage meter ----

struct UsageMeter {
    std::string label;
    double percent = 0.0;
    std::optional<std::string> resets_at;
};

struct UsageCredits {
    double used = 0.0;
    double limit = 0.0;
    std::string currency;
};

// ---- writers: each writes one record as a JSON object (or its members) ----

void write_json(JsonWriter& w, const FocusRecord& r);
void write_json(JsonWriter& w, const Timings& r);
void write_json(JsonWriter& w, const ToolbarAction& r);
void write_json(JsonWriter& w, const ModelInfo& r);
void write_json(JsonWriter& w, const DictationOption& r);
void write_json(JsonWriter& w, const InputStatus& r);
void write_json(JsonWriter& w, const IntegrationStatus& r);
void write_json(JsonWriter& w, const StepView& r);
void write_json(JsonWriter& w, const ButtonView& r);
void write_json(JsonWriter& w, const ControlView& r);
void write_json(JsonWriter& w, const ModeKeyView& r);
void write_json(JsonWriter& w, const DictionaryTermView& r);
void write_json(JsonWriter& w, const ReplacementView& r);
void write_json(JsonWriter& w, const PackView& r);
void write_json(JsonWriter& w, const DictionaryView& r);
void write_json(JsonWriter& w, const HistoryEntry& r);
void write_json(JsonWriter& w, const NoteEntry& r);
void write_json(JsonWriter& w, const HistoryStats& r);
void write_json(JsonWriter& w, const TranscriptTurn& r);
void write_json(JsonWriter& w, const SessionEntry& r);
void write_json(JsonWriter& w, const Chapter& r);
void write_json(JsonWriter& w, const UsageMeter& r);
void write_json(JsonWriter& w, const UsageCredits& r);

// "key":[…] with each item written by its record writer.
template <typename T>
void write_list(JsonWriter& w, std::string_view key, const std::vector<T>& items) {
    w.key(key).begin_array();
    for (const auto& item : items) write_json(w, item);
    w.end_array();
}

template <typename T>
void write_member(JsonWriter& w, std::string_view key, const T& record) {
    w.key(key);
    write_json(w, record);
}

}  // namespace zorvik::events
