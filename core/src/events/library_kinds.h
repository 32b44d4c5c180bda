#pragma once
// Event kinds of history, meetings, recordings, actions and the cloud services. Same rules
// as the engine kinds: tag, members in wire order, every member always written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/enums.h"
#include "events/outcomes.h"
#include "events/records.h"
#include "zorvik/common/json_writer.h"

namespace zorvik::events {

// The payload of the `usage` event.
struct UsagePayload {
    std::optional<std::string> email;
    UsageStatus status = UsageStatus::Loading;
    std::vector<UsageMeter> meters;
    std::optional<UsageCredits> credits;
    std::optional<std::uint64_t> fetched_at;  // seconds since 1970-01-01 UTC
    bool stale = false;
    std::optional<std::string> error;
};

}  // namespace zorvik::events

namespace zorvik::events {

struct History {
    static constexpr std::string_view tag = "history";
    std::string path;
    std::vector<HistoryEntry> entries;
    std::vector<NoteEntry> notes;
    std::uint64_t total_entries = 0;
    std::uint64_t total_notes = 0;
    void write_fields(JsonWriter& w) const {
        w.member("path", path);
        write_list(w, "entries", entries);
        write_list(w, "notes", notes);
        w.member("total_entries", total_entries).member("total_notes", total_notes);
    }
};

struct NoteBody {
    static constexpr std::string_view tag = "note_body";
    NoteEntry note;
    void write_fields(JsonWriter& w) const { write_member(w, "note", note); }
};

struct NoteSaved {
    static constexpr std::string_view tag = "note_saved";
    NoteEntry note;
    void write_fields(JsonWriter& w) const { write_member(w, "note", note); }
};

struct Stats {
    static constexpr std::string_view tag = "stats";
    HistoryStats stats;
    void write_fields(JsonWriter& w) const { write_member(w, "stats", stats); }
};

struct Exported {
    static constexpr std::string_view tag = "exported";
    std::string path;
    std::uint64_t entries = 0;
    std::uint64_t notes = 0;
    void write_fields(JsonWriter& w) const { w.member("path", path).member("entries", entries).member("notes", notes); }
};

struct Deleted {
    static constexpr std::string_view tag = "deleted";
    DeletedWhat what = DeletedWhat::History;
    std::uint64_t count = 0;
    std::uint64_t failed = 0;
    bool recycled = false;
    std::string path;
    void write_fields(JsonWriter& w) const {
        w.member("what", wire_name(what))
            .member("count", count)
            .member("failed", failed)
            .member("recycled", recycled)
            .member("path", path);
    }
};

struct Meeting {
    static constexpr std::string_view tag = "meeting";
    MeetingPhase phase = MeetingPhase::Starting;
    double elapsed_secs = 0.0;
    std::uint64_t segments = 0;
    std::string dir;
    void write_fields(JsonWriter& w) const {
        w.member("phase", wire_name(phase))
            .key("elapsed_secs")
            .f64_point(elapsed_secs)
            .member("segments", segments)
            .member("dir", dir);
    }
};

struct Meetings {
    static constexpr std::string_view tag = "meetings";
    std::vector<SessionEntry> sessions;
    void write_fields(JsonWriter& w) const { write_list(w, "sessions", sessions); }
};

struct MeetingTranscript {
    static constexpr std::string_view tag = "meeting_transcript";
    std::string dir;
    std::vector<TranscriptTurn> turns;
    std::string notes;
    bool truncated = false;
    void write_fields(JsonWriter& w) const {
        w.member("dir", dir);
        write_list(w, "turns", turns);
        w.member("notes", notes).member("truncated", truncated);
    }
};

struct MeetingNotes {
    static constexpr std::string_view tag = "meeting_notes";
    std::string dir;
    std::string text;
    void write_fields(JsonWriter& w) const { w.member("dir", dir).member("text", text); }
};

struct CaptureTranscript {
    static constexpr std::string_view tag = "capture_transcript";
    std::string video;
    std::string markdown;
    std::uint64_t turns = 0;
    std::vector<Chapter> chapters;
    double audio_secs = 0.0;
    void write_fields(JsonWriter& w) const {
        w.member("video", video).member("markdown", markdown).member("turns", turns);
        write_list(w, "chapters", chapters);
        w.key("audio_secs").f64_point(audio_secs);
    }
};

struct CaptureProgress {
    static constexpr std::string_view tag = "capture_progress";
    std::string video;
    CapturePhase phase = CapturePhase::Transcribing;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    void write_fields(JsonWriter& w) const {
        w.member("video", video).member("phase", wire_name(phase)).member("done", done).member("total", total);
    }
};

struct RecordingNotes {
    static constexpr std::string_view tag = "recording_notes";
    std::string video;
    std::string title;
    std::string summary;
    std::string notes_backend;
    void write_fields(JsonWriter& w) const {
        w.member("video", video)
            .member("title", title)
            .member("summary", summary)
            .member("notes_backend", notes_backend);
    }
};

struct Delivery {
    static constexpr std::string_view tag = "delivery";
    std::string integration;
    std::string event;
    std::string subject;
    DeliveryOutcome outcome = DeliveryOutcome::Queued;
    std::string detail;
    void write_fields(JsonWriter& w) const {
        w.member("integration", integration)
            .member("event", event)
            .member("subject", subject)
            .member("outcome", wire_name(outcome))
            .member("detail", detail);
    }
};

struct IntegrationTest {
    static constexpr std::string_view tag = "integration_test";
    std::string name;
    std::uint16_t status = 0;  // 0 when no answer came
    std::string body;
    void write_fields(JsonWriter& w) const { w.member("name", name).member("status", status).member("body", body); }
};

struct ActionRun {
    static constexpr std::string_view tag = "action_run";
    std::string id;
    ActionOutcome outcome = ActionOutcome::Started;
    std::string detail;
    void write_fields(JsonWriter& w) const {
        w.member("id", id).member("outcome", wire_name(outcome)).member("detail", detail);
    }
};

struct ActionConsent {
    static constexpr std::string_view tag = "action_consent";
    std::string id;
    std::string command;
    void write_fields(JsonWriter& w) const { w.member("id", id).member("command", command); }
};

struct SignInStarted {
    static constexpr std::string_view tag = "sign_in_started";
    SignInStartOutcome result;
    void write_fields(JsonWriter& w) const { write_member(w, "result", result); }
};

struct SignInVerified {
    static constexpr std::string_view tag = "sign_in_verified";
    SignInVerifyOutcome result;
    void write_fields(JsonWriter& w) const { write_member(w, "result", result); }
};

struct Shared {
    static constexpr std::string_view tag = "shared";
    ShareOutcome result;
    void write_fields(JsonWriter& w) const { write_member(w, "result", result); }
};

struct ShareProgress {
    static constexpr std::string_view tag = "share_progress";
    std::uint64_t sent = 0;
    std::uint64_t total = 0;
    void write_fields(JsonWriter& w) const { w.member("sent", sent).member("total", total); }
};

struct Shares {
    static constexpr std::string_view tag = "shares";
    ShareListOutcome result;
    void write_fields(JsonWriter& w) const { write_member(w, "result", result); }
};

struct ShareRevoked {
    static constexpr std::string_view tag = "share_revoked";
    RevokeOutcome result;
    void write_fields(JsonWriter& w) const { write_member(w, "result", result); }
};

struct Teams {
    static constexpr std::string_view tag = "teams";
    TeamsOverviewOutcome result;
    void write_fields(JsonWriter& w) const { write_member(w, "result", result); }
};

struct Team {
    static constexpr std::string_view tag = "team";
    TeamDetailOutcome result;
    void write_fields(JsonWriter& w) const { write_member(w, "result", result); }
};

struct TeamShares {
    static constexpr std::string_view tag = "team_shares";
    TeamSharesOutcome result;
    void write_fields(JsonWriter& w) const { write_member(w, "result", result); }
};

struct TeamChanged {
    static constexpr std::string_view tag = "team_changed";
    std::string action;  // the tag of the command that asked for the change
    TeamOutcome result;
    void write_fields(JsonWriter& w) const {
        w.member("action", action);
        write_member(w, "result", result);
    }
};

struct Usage : UsagePayload {
    static constexpr std::string_view tag = "usage";
    void write_fields(JsonWriter& w) const {
        w.member("email", email).member("status", wire_name(status));
        write_list(w, "meters", meters);
        w.key("credits");
        if (credits) {
            write_json(w, *credits);
        } else {
            w.null();
        }
        w.member("fetched_at", fetched_at).member("stale", stale).member("error", error);
    }
};

}  // namespace zorvik::events
