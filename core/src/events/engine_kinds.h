#pragma once
// Event kinds of the engine, dictation and settings. Each kind is one record: its tag and
// its members in wire order; `write_fields` writes the members after "type".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "events/enums.h"
#include "events/records.h"
#include "events/setting_rows.h"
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

// What each setting row's type is in the config event.
namespace config_event_types {
using Text = std::string;
using Number = std::uint64_t;
using Flag = bool;
using Texts = std::vector<std::string>;
using Integrations = std::vector<IntegrationStatus>;
using Buttons = std::vector<ButtonView>;
using TextMap = std::vector<ModeKeyView>;
}  // namespace config_event_types

// The config event's members that no single setting row gives: position, type, name.
#define ZORVIK_CONFIG_EVENT_OWN(X)              \
    X(0, std::string, path)                     \
    X(2, bool, hotkey_overridden)               \
    X(4, bool, palette_hotkey_overridden)       \
    X(6, std::string, dictionary_path)          \
    X(8, bool, cleanup_endpoint_overridden)     \
    X(9, std::string, default_cleanup_endpoint) \
    X(12, bool, local_model_overridden)         \
    X(15, bool, cleanup_escalation_overridden)  \
    X(16, bool, has_cleanup_token)              \
    X(19, bool, translate_language_overridden)  \
    X(24, std::vector<ControlView>, controls)

// The effective settings; only the presence of the cleanup token, never the token. One
// member per setting row the event shows (ZORVIK_SETTINGS), and the members above.
struct Config {
    static constexpr std::string_view tag = "config";
#define ZORVIK_CONFIG_EVENT_OWN_MEMBER(at, Type, name) Type name{};
    ZORVIK_CONFIG_EVENT_OWN(ZORVIK_CONFIG_EVENT_OWN_MEMBER)
#undef ZORVIK_CONFIG_EVENT_OWN_MEMBER
#define ZORVIK_CONFIG_EVENT_MEMBER(key, Type, over, var, fallback, set, set_at, shown, ...) \
    ZORVIK_SETTING_WHEN_##shown(config_event_types::Type key{};)
    ZORVIK_SETTINGS(ZORVIK_CONFIG_EVENT_MEMBER)
#undef ZORVIK_CONFIG_EVENT_MEMBER
    void write_fields(JsonWriter& w) const;
};

namespace config_event {
template <typename T>
void write_value(JsonWriter& w, std::string_view key, const T& v) {
    w.member(key, v);
}
// Lists of records; a list of texts is a plain member.
template <typename T>
requires(!std::is_same_v<T, std::string>) void write_value(JsonWriter& w, std::string_view key,
                                                           const std::vector<T>& v) {
    write_list(w, key, v);
}

// Every member's writer at its position.
using Writer = void (*)(JsonWriter&, const Config&);
#define ZORVIK_CONFIG_EVENT_OWN_WRITER(at, Type, name) \
    {at, [](JsonWriter& w, const Config& e) { write_value(w, #name, e.name); }},
#define ZORVIK_CONFIG_EVENT_WRITER(key, Type, over, var, fallback, set, set_at, shown, shown_at) \
    ZORVIK_SETTING_WHEN_##shown({shown_at, [](JsonWriter& w, const Config& e) { write_value(w, #key, e.key); }}, )
inline constexpr settings::Placed<Writer> placed[] = {ZORVIK_CONFIG_EVENT_OWN(ZORVIK_CONFIG_EVENT_OWN_WRITER)
                                                          ZORVIK_SETTINGS(ZORVIK_CONFIG_EVENT_WRITER)};
#undef ZORVIK_CONFIG_EVENT_OWN_WRITER
#undef ZORVIK_CONFIG_EVENT_WRITER
inline constexpr auto in_order = settings::in_position_order(placed);
}  // namespace config_event
#undef ZORVIK_CONFIG_EVENT_OWN

inline void Config::write_fields(JsonWriter& w) const {
    for (config_event::Writer write : config_event::in_order.values) write(w, *this);
}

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
