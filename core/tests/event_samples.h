#pragma once
// One sample event per kind and per outcome variant, shared by the wire and console tests.
// The wire form of each is kept in contract/events/<tag>.jsonl, one line per sample, in order.
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "events/events.h"

namespace zorvik::samples {

inline events::FocusRecord focus() {
    struct Ctx {
        std::string process, window_title, role, name;
    } ctx{"code", "main.rs — zorvik", "Edit", "editor"};
    return events::focus_event_record(ctx);
}

inline events::ShareRecord share_record() {
    events::ShareRecord r;
    r.id = "sh_1";
    r.kind = "note";
    r.title = "Standup \"notes\"";
    r.bytes = 1536;
    r.created_at = "2026-12-01T10:00:00Z";
    r.expires_at = "2026-12-31T10:00:00Z";
    r.published_at = "2026-12-01T10:00:05Z";
    r.visibility = "invited";
    r.recipients = {{"ann@example.com", "2026-12-02T08:00:00Z"}, {"bob@example.com", std::nullopt}};
    return r;
}

inline events::ShareRecord bare_share_record() {
    events::ShareRecord r;
    r.id = "sh_2";
    r.kind = "video";
    r.bytes = 5u * 1048576u;
    r.created_at = "2026-12-03T10:00:00Z";
    r.expires_at = "2026-12-10T10:00:00Z";
    r.visibility = "team";
    return r;
}

// (tag, event) in file order.
inline std::vector<events::Event> all() {
    using namespace events;
    std::vector<events::Event> v;

    // ---- engine, dictation and settings ----
    v.push_back(Ready{2, "0.9.0", "Ctrl+Alt+Space", "ggml-base.en.bin", "12 terms, 3 replacements",
                      "rules only (set ZORVIK_CLEANUP_ENDPOINT to enable escalation)", false, true});
    v.push_back(Ready{2, "0.9.0", "Ctrl+Alt+Space", "ggml-base.en.bin", "empty",
                      "rules + escalation via https://api.example.com/v1 [managed token]", true, false});
    v.push_back(State{events::DictationState::Idle});
    v.push_back(State{events::DictationState::HandsFreeFinishing});
    v.push_back(Level{0.1f});
    v.push_back(Level{0.0f});
    v.push_back(Level{std::nanf("")});
    v.push_back(Transcript{"um so the the build is green", "So the build is green.", "rules", events::Insertion::Paste,
                           2350, events::Timings{3, 1, 410, 2, 18, 436}, focus()});
    v.push_back(Transcript{"hello", "hello", "untouched", events::Insertion::Failed, 800, events::Timings{},
                           events::FocusRecord{"", "", "", "", "unknown"}});
    v.push_back(Discarded{events::DiscardReason::TooShort, 120, ""});
    v.push_back(Discarded{events::DiscardReason::NoSpeech, 900, "[BLANK_AUDIO] \"uh\""});
    v.push_back(Discarded{events::DiscardReason::Cancelled, 1500, ""});
    v.push_back(Discarded{events::DiscardReason::DisabledApp, 700, ""});
    v.push_back(
        InsertBlocked{events::InsertBlockReason::SecureInput, "a password field has the focus — nothing was typed"});
    v.push_back(InsertBlocked{events::InsertBlockReason::PostEventsDenied, "sending keystrokes was refused"});
    v.push_back(Note{"Buy milk.\nCall Ann.", "/home/u/.zorvik/notes/2026-12-01T10-00-00.md", 12.5, 3, 940, "silero"});
    {
        Models m;
        m.needs_download = true;
        m.dictation_available = false;
        m.directory = "/home/u/.zorvik/models";
        m.models = {{"base.en", "Base (English)", "/home/u/.zorvik/models/ggml-base.en.bin", false, 147951465, true},
                    {"silero", "Voice activity", "/home/u/.zorvik/models/ggml-silero-v5.1.2.bin", true, 885098, false}};
        m.active_dictation = "base.en";
        m.dictation_options = {{"base.en", "Base (English)", 147951465, false, true},
                               {"small.en", "Small (English)", 487601967, false, false}};
        m.pending_dictation = "";
        v.push_back(m);
    }
    v.push_back(ModelProgress{"base.en", "Base (English)", 73975732, 147951465, 50});
    v.push_back(ModelProgress{"base.en", "Base (English)", 147951465, 147951465, 100});
    v.push_back(events::Error{"hotkey: Ctrl+Q rejected (unknown key)"});
    v.push_back(events::Error{"two\nlines"});
    v.push_back(Log{"hello"});
    v.push_back(Log{"tab\there \\ \u0001 and é"});
    {
        events::Config c;
        c.path = "/home/u/.zorvik/config.toml";
        c.hotkey = "Ctrl+Alt+Space";
        c.hotkey_overridden = true;
        c.palette_hotkey = "Ctrl+Alt+P";
        c.model = "base.en";
        c.dictionary_path = "/home/u/.zorvik/dictionary.toml";
        c.cleanup_endpoint = "";
        c.default_cleanup_endpoint = "https://api.example.com/v1";
        c.local_model_url = "http://127.0.0.1:11434";
        c.local_model_name = "llama3";
        c.cleanup_timeout_ms = 4000;
        c.cleanup_escalation = "auto";
        c.has_cleanup_token = true;
        c.sounds = true;
        c.translate_language = "German";
        c.input_device = "default";
        c.disabled_apps = {"keepassxc", "1password"};
        c.integrations = {{"notion", "https://hooks.example.com/n", "hmac", {"note", "capture"}, "auto", true, ""}};
        events::ButtonView b;
        b.id = "summarise";
        b.label = "Summarise";
        b.key = "S";
        b.icon = "sparkles";
        b.where = {"toolbar", "palette"};
        b.kind = "chain";
        b.wait = true;
        b.stdout_mode = "insert";
        b.timeout_ms = 30000;
        b.approved = false;
        b.input = "selection";
        b.steps = {{"summarize", "", "Summarise briefly", "", "", {}, 20000},
                   {"command", "", "", "", "wc", {"-w"}, 5000}};
        c.buttons = {b};
        c.controls = {{"meeting", "Meeting", "palette", "meeting", "record a meeting", false},
                      {"video", "Video", "toolbar", "video", "", true}};
        c.mode_keys = {{"meeting", "Meeting", "M", "M"}};
        v.push_back(c);
    }
    v.push_back(events::Config{});
    v.push_back(Account{events::AccountMode::Managed, events::TokenSource::File, std::string("ann@example.com")});
    v.push_back(Account{events::AccountMode::Local, events::TokenSource::None, std::nullopt});
    v.push_back(Devices{{"Built-in Microphone", "USB Headset"}, "USB Headset"});
    v.push_back(Devices{{}, ""});
    v.push_back(Permissions{events::PermissionGrant::NotRequired, events::TapState::Unsupported,
                            events::PermissionGrant::NotRequired, false,
                            events::InputStatus{events::InputState::Idle, 0.0f}});
    v.push_back(Permissions{events::PermissionGrant::Missing, events::TapState::GrantMissing,
                            events::PermissionGrant::Missing, true,
                            events::InputStatus{events::InputState::Silent, 0.0005f}});
    v.push_back(Permissions{events::PermissionGrant::Granted, events::TapState::Live, events::PermissionGrant::Granted,
                            false, events::InputStatus{events::InputState::Live, 0.25f}});
    {
        events::DictionaryView view;
        view.vocabulary = {{"Kubernetes", true}, {"Zorvik", false}};
        view.replacements = {{"cube control", "kubectl"}};
        view.extra_fillers = {"basically"};
        view.packs = {{"devops", "DevOps", "Cloud words", true, {"Helm", "Terraform"}, true}};
        view.packs_dir = "/home/u/.zorvik/packs";
        view.prompt_cap = 60;
        view.llm_cap = 200;
        view.max_term_chars = 40;
        view.effective_terms = 4;
        view.editable = true;
        view.reason = "";
        v.push_back(events::Dictionary{"/home/u/.zorvik/dictionary.toml", "vocabulary = [\"Kubernetes\"]\n",
                                       "2 terms, 1 replacement", view});
    }
    v.push_back(BindingCapture{"Ctrl+Alt", false});
    v.push_back(BindingCapture{"Ctrl+Alt+K", true});
    v.push_back(Mode{events::ModeRequest::Meeting});
    v.push_back(Mode{events::ModeRequest::Translate});
    v.push_back(Free{true, "/home/u/.zorvik/free/2026-12-01T10-00-00/assets"});
    v.push_back(Free{false, ""});
    v.push_back(Toolbar{true, {{"ocr", "Read Text", "R", "scan"}, {"hidden", "Hidden", "", "eye"}}});
    v.push_back(Toolbar{false, {}});
    v.push_back(Palette{true, true});
    v.push_back(Palette{false, false});
    v.push_back(Tip{"hold the key a little longer"});
    v.push_back(Tip{""});
    v.push_back(FreeRef{1, "text", "fn main() {…", "code"});
    v.push_back(FreeRef{2, "image", "screenshot 1280×720", ""});
    v.push_back(PickHover{-1920, 40, 300, 24, "Send", "Button"});
    v.push_back(PickDone{10, 20, 300, 24, "Message \"box\"", "Edit", "hi there"});
    v.push_back(PickCancelled{});
    v.push_back(ScreenCapture{true});
    v.push_back(ScreenCapture{false});
    v.push_back(VideoCapture{});
    v.push_back(Translation{"Guten Morgen", "Good morning", "English"});
    v.push_back(Pong{});
    v.push_back(Exiting{});

    // ---- history, meetings, recordings, actions and cloud services ----
    v.push_back(History{"/home/u/.zorvik/history.jsonl",
                        {{"2026-12-01T10:00:00Z", "So the build is green.", "rules", "code", 2350, 436}},
                        {{"2026-12-01T11:00:00Z", "/home/u/.zorvik/notes/a.md", "Buy milk.", 12.5, 3, false}},
                        120,
                        7});
    v.push_back(History{"/home/u/.zorvik/history.jsonl", {}, {}, 0, 0});
    v.push_back(NoteBody{{"2026-12-01T11:00:00Z", "/home/u/.zorvik/notes/a.md", "# Buy milk\n", 12.5, 3, true}});
    v.push_back(NoteSaved{{"2026-12-01T11:05:00Z", "/home/u/.zorvik/notes/b.md", "Call Ann.", 0.0, 0, false}});
    v.push_back(Stats{{120, 7, 2400, 3600000, 425.5, 30, 80, 9, 1, 512}});
    v.push_back(Exported{"/home/u/Desktop/zorvik-export.md", 120, 7});
    v.push_back(Deleted{events::DeletedWhat::History, 120, 0, false, "/home/u/.zorvik/history.jsonl"});
    v.push_back(Deleted{events::DeletedWhat::Note, 1, 0, true, "/home/u/.zorvik/notes/a.md"});
    v.push_back(Deleted{events::DeletedWhat::Notes, 5, 2, true, "/home/u/.zorvik/notes"});
    v.push_back(Meeting{events::MeetingPhase::Starting, 0.0, 0, "/home/u/.zorvik/meetings/2026-12-01"});
    v.push_back(Meeting{events::MeetingPhase::Recording, 61.25, 4, "/home/u/.zorvik/meetings/2026-12-01"});
    v.push_back(Meeting{events::MeetingPhase::Finalizing, 1830.0, 122, "/home/u/.zorvik/meetings/2026-12-01"});
    v.push_back(Meeting{events::MeetingPhase::Stopped, 1845.5, 123, "/home/u/.zorvik/meetings/2026-12-01"});
    v.push_back(Meetings{
        {{"2026-12-01", "/home/u/.zorvik/meetings/2026-12-01", "2026-12-01T09:00:00Z", "2026-12-01T09:30:00Z",
          "mic+loopback", true, true},
         {"2026-12-02", "/home/u/.zorvik/meetings/2026-12-02", "2026-12-02T09:00:00Z", "", "mic-only", false, false}}});
    v.push_back(MeetingTranscript{"/home/u/.zorvik/meetings/2026-12-01",
                                  {{"me", 0.0, 2.5, "Shall we start?"}, {"them", 2.5, 4.0, "Yes."}},
                                  "## Notes\n- start",
                                  false});
    v.push_back(MeetingTranscript{"/home/u/.zorvik/meetings/2026-12-02", {}, "", true});
    v.push_back(MeetingNotes{"/home/u/.zorvik/meetings/2026-12-01", "## Summary\nAll green."});
    v.push_back(CaptureTranscript{"/home/u/Videos/demo.mp4",
                                  "# Demo\n\nHello.",
                                  12,
                                  {{0.0, 30.5, "Intro", 0, 4}, {30.5, 95.25, "Walkthrough", 4, 8}},
                                  95.25});
    v.push_back(CaptureProgress{"/home/u/Videos/demo.mp4", events::CapturePhase::Transcribing, 0, 14});
    v.push_back(CaptureProgress{"/home/u/Videos/demo.mp4", events::CapturePhase::Summarising, 0, 0});
    v.push_back(RecordingNotes{"/home/u/Videos/demo.mp4", "Quarterly demo", "A walk through the release.", "llm"});
    v.push_back(Delivery{"notion", "note", "Buy milk", events::DeliveryOutcome::Queued, ""});
    v.push_back(Delivery{"notion", "note", "Buy milk", events::DeliveryOutcome::Failed, "HTTP 500"});
    v.push_back(IntegrationTest{"notion", 200, "{\"ok\":true}"});
    v.push_back(IntegrationTest{"notion", 0, "connection refused"});
    v.push_back(ActionRun{"summarise", events::ActionOutcome::Started, ""});
    v.push_back(ActionRun{"summarise", events::ActionOutcome::Failed, "exit status 2"});
    v.push_back(ActionConsent{"wc", "wc -w"});

    using SI = events::SignInStartOutcome::Outcome;
    v.push_back(SignInStarted{{SI::Sent, true, "2026-12-01T10:10:00Z", "", ""}});
    v.push_back(SignInStarted{{SI::Sent, false, "2026-12-01T10:10:00Z", "", ""}});
    v.push_back(SignInStarted{{SI::RateLimited, false, "", "2026-12-01T11:00:00Z", ""}});
    v.push_back(SignInStarted{{SI::Refused, false, "", "", "that address cannot sign in"}});
    v.push_back(SignInStarted{{SI::Unreachable, false, "", "", "connection timed out"}});
    using SV = events::SignInVerifyOutcome::Outcome;
    v.push_back(SignInVerified{{SV::SignedIn, true, ""}});
    for (SV o : {SV::BadCode, SV::CodeExpired, SV::RateLimited, SV::Refused, SV::Unreachable})
        v.push_back(SignInVerified{{o, false, std::string("detail of ") + std::string(wire_name(o))}});

    using SO = events::ShareOutcome::Outcome;
    v.push_back(
        Shared{{SO::Ready, "sh_1", "https://share.example.com/s/abc", "2026-12-31T10:00:00Z", 2, 1, "link", 0, ""}});
    v.push_back(Shared{{SO::Ready, "sh_3", "https://share.example.com/s/def", "", 1, 0, "invited", 3, ""}});
    v.push_back(Shared{{SO::PartlyUploaded, "sh_4", "", "", 0, 0, "", 0, "the server closed the connection"}});
    v.push_back(Shared{{SO::NoAccount, "", "", "", 0, 0, "", 0, ""}});
    for (SO o : {SO::NotDeliverable, SO::NothingToShare, SO::TooLarge, SO::Unauthorized, SO::QuotaFull, SO::Refused,
                 SO::Unreachable})
        v.push_back(Shared{{o, "", "", "", 0, 0, "", 0, std::string("detail of ") + std::string(wire_name(o))}});

    v.push_back(ShareProgress{524288, 5u * 1048576u});

    using SL = events::ShareListOutcome::Outcome;
    {
        events::ShareRecord revoked = share_record();
        revoked.id = "sh_5";
        revoked.visibility = "link";
        revoked.title = std::nullopt;
        revoked.recipients = {};
        revoked.revoked_at = "2026-12-04T00:00:00Z";
        v.push_back(Shares{
            {SL::Shares, {share_record(), bare_share_record(), revoked}, 2u * 1073741824u, 10u * 1073741824ull, ""}});
    }
    v.push_back(Shares{{SL::Shares, {}, 0, 1073741824, ""}});
    v.push_back(Shares{{SL::NoAccount, {}, 0, 0, ""}});
    for (SL o : {SL::Unauthorized, SL::Refused, SL::Unreachable})
        v.push_back(Shares{{o, {}, 0, 0, std::string("detail of ") + std::string(wire_name(o))}});

    using RV = events::RevokeOutcome::Outcome;
    v.push_back(ShareRevoked{{RV::Gone, "sh_1", ""}});
    v.push_back(ShareRevoked{{RV::NotFound, "", "no share sh_9"}});
    v.push_back(ShareRevoked{{RV::NoAccount, "", ""}});
    for (RV o : {RV::Unauthorized, RV::Refused, RV::Unreachable})
        v.push_back(ShareRevoked{{o, "", std::string("detail of ") + std::string(wire_name(o))}});

    using TO = events::TeamsOverviewOutcome::Outcome;
    v.push_back(Teams{{TO::Ready,
                       {{"org_1", "Platform", "platform", "owner", 1, "2026-01-01T00:00:00Z"},
                        {"org_2", "Design", "design", "member", 4, "2026-02-01T00:00:00Z"}},
                       {{"inv_1", {"org_3", "Sales"}, "admin", "2026-12-01T00:00:00Z", "2026-12-08T00:00:00Z"}},
                       ""}});
    v.push_back(Teams{{TO::Ready,
                       {},
                       {{"inv_1", {"org_3", "Sales"}, "member", "2026-12-01T00:00:00Z", "2026-12-08T00:00:00Z"}},
                       ""}});
    v.push_back(Teams{{TO::Ready, {}, {}, ""}});
    v.push_back(Teams{{TO::NoAccount, {}, {}, ""}});
    for (TO o : {TO::Unauthorized, TO::Refused, TO::Unreachable})
        v.push_back(Teams{{o, {}, {}, std::string("detail of ") + std::string(wire_name(o))}});

    using TD = events::TeamDetailOutcome::Outcome;
    v.push_back(Team{{TD::Ready,
                      "org_1",
                      "Platform",
                      "platform",
                      "owner",
                      {{"acc_1", "ann@example.com", "owner", "2026-01-01T00:00:00Z", true},
                       {"acc_2", "bob@example.com", "member", "2026-01-02T00:00:00Z", false}},
                      {{"ti_1", "cy@example.com", "admin", "2026-12-01T00:00:00Z", "2026-12-08T00:00:00Z"}},
                      ""}});
    v.push_back(Team{{TD::NotFound, "", "", "", "", {}, {}, ""}});
    v.push_back(Team{{TD::NoAccount, "", "", "", "", {}, {}, ""}});
    for (TD o : {TD::Unauthorized, TD::Refused, TD::Unreachable})
        v.push_back(Team{{o, "", "", "", "", {}, {}, std::string("detail of ") + std::string(wire_name(o))}});

    using TS = events::TeamSharesOutcome::Outcome;
    {
        events::ShareRecord other = bare_share_record();
        other.organization_id = "org_1";
        v.push_back(
            TeamShares{{TS::Ready,
                        {{share_record(), "ann@example.com", true, true}, {other, "bob@example.com", false, false}},
                        ""}});
    }
    v.push_back(TeamShares{{TS::NotFound, {}, ""}});
    v.push_back(TeamShares{{TS::NoAccount, {}, ""}});
    for (TS o : {TS::Unauthorized, TS::Refused, TS::Unreachable})
        v.push_back(TeamShares{{o, {}, std::string("detail of ") + std::string(wire_name(o))}});

    using TC = events::TeamOutcome::Outcome;
    v.push_back(TeamChanged{"create_team", {TC::Ok, std::string("org_9"), ""}});
    v.push_back(TeamChanged{"delete_team", {TC::Ok, std::nullopt, ""}});
    v.push_back(TeamChanged{"remove_team_member", {TC::NotFound, std::nullopt, ""}});
    v.push_back(TeamChanged{"invite_to_team",
                            {TC::Forbidden, std::nullopt,
                             "an invitation cannot make somebody an owner — the owner hands the team on once they "
                             "have joined"}});
    v.push_back(TeamChanged{"rename_team", {TC::Conflict, std::nullopt, "that name is taken"}});
    v.push_back(TeamChanged{"delete_team", {TC::NoAccount, std::nullopt, ""}});
    for (TC o : {TC::Unauthorized, TC::Refused, TC::Unreachable})
        v.push_back(
            TeamChanged{"rename_team", {o, std::nullopt, std::string("detail of ") + std::string(wire_name(o))}});

    {
        Usage u;
        u.email = std::nullopt;
        u.status = events::UsageStatus::Loading;
        v.push_back(u);
        u.email = "ann@example.com";
        u.status = events::UsageStatus::Ready;
        u.meters = {{"5-hour window", 42.5, std::string("2026-12-01T15:00:00Z")}, {"weekly", 7.0, std::nullopt}};
        u.credits = events::UsageCredits{3.25, 50.0, "USD"};
        u.fetched_at = 1796119200;
        v.push_back(u);
        u.stale = true;
        u.meters = {};
        u.credits = std::nullopt;
        v.push_back(u);
        Usage f;
        f.email = "ann@example.com";
        f.status = events::UsageStatus::Failed;
        f.error = "the usage service answered 503";
        v.push_back(f);
        f.error = std::nullopt;
        v.push_back(f);
    }
    return v;
}

}  // namespace zorvik::samples
