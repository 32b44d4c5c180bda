#pragma once
// Event kinds of the engine, dictation and settings. Each kind is one record: its tag and
// its members in wire order; `write_fields` writes the members after "type".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/enums.h"
#include "events/records.h"
#include "zorvik/common/json_writer.h"

namespace zorvik::events {

struct Ready {
    static constexpr std::string_view tag = "ready";
    std::uint32_t protocol = 2;
    std::string version;
    std::string hotkey;
    std::string model;
    std::string dictionary;
    std::string cleanup;
    bool uia = false;
    bool models_ready = false;
    void write_fields(JsonWriter& w) const {
        w.member("protocol", protocol)
            .member("version", version)
            .member("hotkey", hotkey)
            .member("model", model)
            .member("dictionary", dictionary)
            .member("cleanup", cleanup)
            .member("uia", uia)
            .member("models_ready", models_ready);
    }
};

struct State {
    static constexpr std::string_view tag = "state";
    DictationState state = DictationState::Idle;
    void write_fields(JsonWriter& w) const { w.member("state", wire_name(state)); }
};

struct Level {
    static constexpr std::string_view tag = "level";
    float level = 0.0f;
    void write_fields(JsonWriter& w) const { w.member("level", level); }
};

struct Transcript {
    static constexpr std::string_view tag = "transcript";
    std::string raw;
    std::string text;
    std::string route;
    Insertion insertion = Insertion::Paste;
    std::uint64_t audio_ms = 0;
    Timings timings;
    FocusRecord focus;
    void write_fields(JsonWriter& w) const {
        w.member("raw", raw)
            .member("text", text)
            .member("route", route)
            .member("insertion", wire_name(insertion))
            .member("audio_ms", audio_ms);
        write_member(w, "timings", timings);
        write_member(w, "focus", focus);
    }
};

struct Discarded {
    static constexpr std::string_view tag = "discarded";
    DiscardReason reason = DiscardReason::TooShort;
    std::uint64_t audio_ms = 0;
    std::string raw;
    void write_fields(JsonWriter& w) const {
        w.member("reason", wire_name(reason)).member("audio_ms", audio_ms).member("raw", raw);
    }
};

struct InsertBlocked {
    static constexpr std::string_view tag = "insert_blocked";
    InsertBlockReason reason = InsertBlockReason::SecureInput;
    std::string message;
    void write_fields(JsonWriter& w) const { w.member("reason", wire_name(reason)).member("message", message); }
};

struct Note {
    static constexpr std::string_view tag = "note";
    std::string text;
    std::string path;
    double audio_secs = 0.0;
    std::uint64_t chunks = 0;
    std::uint64_t decode_ms = 0;
    std::string vad;
    void write_fields(JsonWriter& w) const {
        w.member("text", text)
            .member("path", path)
            .member("audio_secs", audio_secs)
            .member("chunks", chunks)
            .member("decode_ms", decode_ms)
            .member("vad", vad);
    }
};

struct Models : ModelsStatus {
    static constexpr std::string_view tag = "models";
    void write_fields(JsonWriter& w) const {
        w.member("needs_download", needs_download)
            .member("dictation_available", dictation_available)
            .member("directory", directory);
        write_list(w, "models", models);
        w.member("active_dictation", active_dictation);
        write_list(w, "dictation_options", dictation_options);
        w.member("pending_dictation", pending_dictation);
    }
};

struct ModelProgress {
    static constexpr std::string_view tag = "model_progress";
    std::string model;
    std::string label;
    std::uint64_t downloaded_bytes = 0;
    std::uint64_t total_bytes = 0;
    std::uint8_t percent = 0;
    void write_fields(JsonWriter& w) const {
        w.member("model", model)
            .member("label", label)
            .member("downloaded_bytes", downloaded_bytes)
            .member("total_bytes", total_bytes)
            .member("percent", percent);
    }
};

struct Error {
    static constexpr std::string_view tag = "error";
    std::string message;
    void write_fields(JsonWriter& w) const { w.member("message", message); }
};

struct Log {
    static constexpr std::string_view tag = "log";
    std::string message;
    void write_fields(JsonWriter& w) const { w.member("message", message); }
};

// The effective settings; only the presence of the cleanup token, never the token.
struct Config {
    static constexpr std::string_view tag = "config";
    std::string path;
    std::string hotkey;
    bool hotkey_overridden = false;
    std::string palette_hotkey;
    bool palette_hotkey_overridden = false;
    std::string model;
    std::string dictionary_path;
    std::string cleanup_endpoint;
    bool cleanup_endpoint_overridden = false;
    std::string default_cleanup_endpoint;
    std::string local_model_url;
    std::string local_model_name;
    bool local_model_overridden = false;
    std::uint64_t cleanup_timeout_ms = 0;
    std::string cleanup_escalation;
    bool cleanup_escalation_overridden = false;
    bool has_cleanup_token = false;
    bool sounds = false;
    std::string translate_language;
    bool translate_language_overridden = false;
    std::string input_device;
    std::vector<std::string> disabled_apps;
    std::vector<IntegrationStatus> integrations;
    std::vector<ButtonView> buttons;
    std::vector<ControlView> controls;
    std::vector<ModeKeyView> mode_keys;
    void write_fields(JsonWriter& w) const {
        w.member("path", path)
            .member("hotkey", hotkey)
            .member("hotkey_overridden", hotkey_overridden)
            .member("palette_hotkey", palette_hotkey)
            .member("palette_hotkey_overridden", palette_hotkey_overridden)
            .member("model", model)
            .member("dictionary_path", dictionary_path)
            .member("cleanup_endpoint", cleanup_endpoint)
            .member("cleanup_endpoint_overridden", cleanup_endpoint_overridden)
            .member("default_cleanup_endpoint", default_cleanup_endpoint)
            .member("local_model_url", local_model_url)
            .member("local_model_name", local_model_name)
            .member("local_model_overridden", local_model_overridden)
            .member("cleanup_timeout_ms", cleanup_timeout_ms)
            .member("cleanup_escalation", cleanup_escalation)
            .member("cleanup_escalation_overridden", cleanup_escalation_overridden)
            .member("has_cleanup_token", has_cleanup_token)
            .member("sounds", sounds)
            .member("translate_language", translate_language)
            .member("translate_language_overridden", translate_language_overridden)
            .member("input_device", input_device)
            .member("disabled_apps", disabled_apps);
        write_list(w, "integrations", integrations);
        write_list(w, "buttons", buttons);
        write_list(w, "controls", controls);
        write_list(w, "mode_keys", mode_keys);
    }
};

struct Account {
    static constexpr std::string_view tag = "account";
    AccountMode mode = AccountMode::Local;
    TokenSource token_source = TokenSource::None;
    std::optional<std::string> email;
    void write_fields(JsonWriter& w) const {
        w.member("mode", wire_name(mode)).member("token_source", wire_name(token_source)).member("email", email);
    }
};

struct Devices {
    static constexpr std::string_view tag = "devices";
    std::vector<std::string> devices;
    std::string current;
    void write_fields(JsonWriter& w) const { w.member("devices", devices).member("current", current); }
};

struct Permissions {
    static constexpr std::string_view tag = "permissions";
    PermissionGrant accessibility = PermissionGrant::NotRequired;
    TapState tap = TapState::Unsupported;
    PermissionGrant post_events = PermissionGrant::NotRequired;
    bool secure_input = false;
    InputStatus mic;
    void write_fields(JsonWriter& w) const {
        w.member("accessibility", wire_name(accessibility))
            .member("tap", wire_name(tap))
            .member("post_events", wire_name(post_events))
            .member("secure_input", secure_input);
        write_member(w, "mic", mic);
    }
};

struct Dictionary {
    static constexpr std::string_view tag = "dictionary";
    std::string path;
    std::string text;
    std::string summary;
    DictionaryView view;
    void write_fields(JsonWriter& w) const {
        w.member("path", path).member("text", text).member("summary", summary);
        write_member(w, "view", view);
    }
};

struct BindingCapture {
    static constexpr std::string_view tag = "binding_capture";
    std::string chord;
    bool complete = false;
    void write_fields(JsonWriter& w) const { w.member("chord", chord).member("complete", complete); }
};

struct Mode {
    static constexpr std::string_view tag = "mode";
    ModeRequest mode = ModeRequest::Meeting;
    void write_fields(JsonWriter& w) const { w.member("mode", wire_name(mode)); }
};

struct Free {
    static constexpr std::string_view tag = "free";
    bool active = false;
    std::string assets_dir;
    void write_fields(JsonWriter& w) const { w.member("active", active).member("assets_dir", assets_dir); }
};

struct Toolbar {
    static constexpr std::string_view tag = "toolbar";
    bool open = false;
    std::vector<ToolbarAction> actions;
    void write_fields(JsonWriter& w) const {
        w.member("open", open);
        write_list(w, "actions", actions);
    }
};

struct Palette {
    static constexpr std::string_view tag = "palette";
    bool open = false;
    bool pinned = false;
    void write_fields(JsonWriter& w) const { w.member("open", open).member("pinned", pinned); }
};

struct Tip {
    static constexpr std::string_view tag = "tip";
    std::string message;
    void write_fields(JsonWriter& w) const { w.member("message", message); }
};

struct FreeRef {
    static constexpr std::string_view tag = "free_ref";
    std::uint64_t n = 0;
    std::string kind;
    std::string preview;
    std::string source;
    void write_fields(JsonWriter& w) const {
        w.member("n", n).member("kind", kind).member("preview", preview).member("source", source);
    }
};

struct PickHover {
    static constexpr std::string_view tag = "pick_hover";
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    std::string name;
    std::string role;
    void write_fields(JsonWriter& out) const {
        out.member("x", x).member("y", y).member("w", w).member("h", h).member("name", name).member("role", role);
    }
};

struct PickDone {
    static constexpr std::string_view tag = "pick_done";
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    std::string name;
    std::string role;
    std::string text;
    void write_fields(JsonWriter& out) const {
        out.member("x", x).member("y", y).member("w", w).member("h", h);
        out.member("name", name).member("role", role).member("text", text);
    }
};

struct PickCancelled {
    static constexpr std::string_view tag = "pick_cancelled";
    void write_fields(JsonWriter&) const {}
};

struct ScreenCapture {
    static constexpr std::string_view tag = "screen_capture";
    bool quick = false;
    void write_fields(JsonWriter& w) const { w.member("quick", quick); }
};

struct VideoCapture {
    static constexpr std::string_view tag = "video_capture";
    void write_fields(JsonWriter&) const {}
};

struct Translation {
    static constexpr std::string_view tag = "translation";
    std::string original;
    std::string text;
    std::string language;
    void write_fields(JsonWriter& w) const {
        w.member("original", original).member("text", text).member("language", language);
    }
};

struct Pong {
    static constexpr std::string_view tag = "pong";
    void write_fields(JsonWriter&) const {}
};

struct Exiting {
    static constexpr std::string_view tag = "exiting";
    void write_fields(JsonWriter&) const {}
};

}  // namespace zorvik::events
