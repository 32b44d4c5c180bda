#include "events/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_samples.h"

using namespace zorvik;
using namespace zorvik::events;

namespace {

std::string text_of(const events::Event& e) {
    std::string out;
    for (const auto& p : events::render_event(e)) {
        EXPECT_FALSE(p.to_stderr) << p.text;
        out += p.text;
    }
    return out;
}

events::ShareRecord record(std::string visibility) {
    events::ShareRecord r;
    r.id = "s1";
    r.kind = "note";
    r.bytes = 2048;
    r.expires_at = "2027-01-01";
    r.published_at = "2026-12-01";
    r.visibility = std::move(visibility);
    return r;
}

}  // namespace

TEST(ConsoleText, ByteSizes) {
    struct Case {
        std::uint64_t bytes;
        const char* want;
    };
    const Case cases[] = {
        {0, "0 KB"},
        {1000, "0 KB"},
        {1023, "0 KB"},
        {1024, "1 KB"},
        {1048575, "1023 KB"},
        {1048576, "1.0 MB"},
        {1310720, "1.2 MB"},  // 1.25 ties to even
        {1835008, "1.8 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.0 GB"},
        {5368709120, "5.0 GB"},
        {2684354560, "2.5 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(events::format_byte_size(c.bytes), c.want) << c.bytes;
}

// One table of kinds and their exact console text.
TEST(ConsoleText, Renderings) {
    Transcript t{"um the build",           "The build.", "rules",
                 events::Insertion::Paste, 1250,         events::Timings{3, 1, 410, 2, 18, 436},
                 samples::focus()};
    Transcript untouched = t;
    untouched.route = "untouched";
    untouched.audio_ms = 1350;
    untouched.insertion = events::Insertion::Failed;

    Models models;
    models.needs_download = true;
    models.directory = "/m";
    models.models = {
        {"a", "Base", "", false, 0, true}, {"b", "VAD", "", true, 0, false}, {"c", "Small", "", false, 0, false}};

    events::Config cfg;
    cfg.path = "/c.toml";
    cfg.hotkey = "Ctrl+Space";
    cfg.cleanup_escalation = "auto";
    cfg.translate_language = "German";
    events::Config cfg2 = cfg;
    cfg2.hotkey_overridden = true;
    cfg2.cleanup_endpoint = "https://x";
    cfg2.cleanup_endpoint_overridden = true;

    struct Case {
        const char* what;
        events::Event event;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"ready", Ready{2, "0.9.0", "Ctrl+Space", "", "", "", false, true},
         "\nready — hold Ctrl+Space to dictate (ZORVIK_HOTKEY remaps it), Ctrl+C to quit\n\n"},
        {"ready without models", Ready{2, "0.9.0", "Ctrl+Space", "", "", "", false, false},
         "\nno speech model yet — run `zorvik-core --models download`, or use the app\n\n"},
        {"state", State{events::DictationState::Listening}, ""},
        {"level", Level{0.5f}, ""},
        {"pick_hover", PickHover{}, ""},
        {"pong", Pong{}, ""},
        {"transcript, ties to even", t,
         "1.2s audio | focus 3 | resample 1 | asr 410 | cleanup 2 (rules) | insert 18 (paste) | TOTAL 436 ms\n"
         "  focus: code <Edit> \"editor\"\n  raw:   um the build\n  -> The build.\n\n"},
        {"transcript untouched has no raw line", untouched,
         "1.4s audio | focus 3 | resample 1 | asr 410 | cleanup 2 (untouched) | insert 18 (failed) | TOTAL 436 ms\n"
         "  focus: code <Edit> \"editor\"\n  -> The build.\n\n"},
        {"too short", Discarded{events::DiscardReason::TooShort, 120, ""}, "(120 ms — too short, ignored)\n"},
        {"no speech", Discarded{events::DiscardReason::NoSpeech, 900, ""}, "(900 ms audio — no speech detected)\n"},
        {"no speech with raw", Discarded{events::DiscardReason::NoSpeech, 900, "say \"hi\"\\\t\n\x01\u200b"},
         "(900 ms audio — no speech detected, discarded \"say \\\"hi\\\"\\\\\\t\\n\\u{1}\\u{200b}\")\n"},
        {"cancelled", Discarded{events::DiscardReason::Cancelled, 900, ""}, "(cancelled)\n"},
        {"disabled app", Discarded{events::DiscardReason::DisabledApp, 700, ""},
         "(700 ms audio — dictation is off in the focused app)\n"},
        {"insert blocked", InsertBlocked{events::InsertBlockReason::SecureInput, "password field"}, "password field\n"},
        {"note", Note{"Buy milk.", "/n.md", 12.25, 3, 940, "silero"},
         "hands-free: 12.2s audio | 3 chunks | decode 940 ms | vad silero\n  -> Buy milk.\n  saved /n.md\n\n"},
        {"models missing", models, "models: missing Base, Small — will download into /m\n"},
        {"models complete", Models{}, ""},
        {"model progress", ModelProgress{"a", "Base", 1, 2, 7}, "  Base: 7%\n"},
        {"log", Log{"hello"}, "hello\n"},
        {"config", cfg,
         "config: /c.toml\n  hotkey: Ctrl+Space\n  cleanup: rules only (escalation: auto)\n  translate into: German\n"},
        {"config overridden", cfg2,
         "config: /c.toml\n  hotkey: Ctrl+Space (overridden by ZORVIK_HOTKEY)\n"
         "  cleanup: https://x (overridden by ZORVIK_CLEANUP_ENDPOINT) (escalation: auto)\n  translate into: German\n"},
        {"account local", Account{events::AccountMode::Local, events::TokenSource::None, std::nullopt},
         "account: local only — no cloud endpoint configured, nothing is metered\n"},
        {"account local model", Account{events::AccountMode::LocalModel, events::TokenSource::File, std::nullopt},
         "account: your own model on this machine — nothing leaves, nothing is metered\n"},
        {"account no credentials, token from environment",
         Account{events::AccountMode::NoCredentials, events::TokenSource::Environment, std::nullopt},
         "account: an endpoint is set with no key and no token — cloud requests will be refused (401)\n"
         "account: the token comes from ZORVIK_CLEANUP_TOKEN in the environment — a sign-in on this machine changes "
         "nothing while it is set\n"},
        {"devices", Devices{{"Mic A", "Mic B"}, "Mic B"},
         "input devices (2 found, capturing on Mic B):\n  Mic A\n  Mic B\n"},
        {"permissions fine", Permissions{}, ""},
        {"permissions, live mic is fine",
         Permissions{events::PermissionGrant::Granted, events::TapState::Live, events::PermissionGrant::Granted, false,
                     events::InputStatus{events::InputState::Live, 0.2f}},
         ""},
        {"permissions all missing",
         Permissions{events::PermissionGrant::Missing, events::TapState::GrantMissing, events::PermissionGrant::Missing,
                     true, events::InputStatus{events::InputState::Silent, 0.0005f}},
         "permissions: no Accessibility grant (the hotkey cannot see the keyboard); the installed key tap has gone "
         "deaf; not allowed to send keystrokes (the paste cannot land); secure input is on (a password field owns "
         "the keyboard); microphone: open but silent (rms 0.000500)\n"},
        {"permissions no mic",
         Permissions{events::PermissionGrant::NotRequired, events::TapState::Unsupported,
                     events::PermissionGrant::NotRequired, false,
                     events::InputStatus{events::InputState::Unavailable, 0.0f}},
         "permissions: microphone: no working input device\n"},
        {"dictionary", events::Dictionary{"/d.toml", "", "2 terms", {}}, "dictionary: /d.toml (2 terms)\n"},
        {"capture", BindingCapture{"Ctrl+K", false}, "capture: Ctrl+K\n"},
        {"capture done", BindingCapture{"Ctrl+K", true}, "capture: Ctrl+K (done)\n"},
        {"mode", Mode{events::ModeRequest::Dictionary}, "mode requested: Dictionary — handled by the app\n"},
        {"free on", Free{true, "/a"}, "free mode: recording — captures go in /a\n"},
        {"free off", Free{false, "/a"}, "free mode: stopped\n"},
        {"toolbar", Toolbar{true, {{"ocr", "Read TEXT", "R", ""}, {"x", "Hidden", "", ""}, {"t", "Über", "U", ""}}},
         "session toolbar requested — R read text, U über, Esc closes\n"},
        {"toolbar without keys", Toolbar{true, {{"x", "Hidden", "", ""}}},
         "session toolbar requested — , Esc closes\n"},
        {"toolbar closed", Toolbar{false, {{"ocr", "Read", "R", ""}}}, ""},
        {"palette pinned", Palette{true, true}, "mode palette requested (pinned) — nothing is recording\n"},
        {"palette", Palette{true, false}, "mode palette requested — nothing is recording\n"},
        {"palette closed", Palette{false, true}, ""},
        {"tip", Tip{"hold longer"}, "(hold longer)\n"},
        {"empty tip", Tip{""}, ""},
        {"free ref with source", FreeRef{1, "text", "fn main", "code"}, "  ref 1 (text, from code): fn main\n"},
        {"free ref", FreeRef{2, "image", "shot", ""}, "  ref 2 (image): shot\n"},
        {"pick done", PickDone{1, 2, 300, -4, "Send \"now\"", "Button", ""},
         "  picked \"Send \\\"now\\\"\" (Button, 300x-4) — waiting for the screenshot\n"},
        {"pick cancelled", PickCancelled{}, "  element pick cancelled\n"},
        {"screen quick", ScreenCapture{true},
         "screen grab requested (quick) — the key works, but the selector needs the app\n"},
        {"screen annotated", ScreenCapture{false},
         "screen grab requested (annotated) — the key works, but the selector needs the app\n"},
        {"video", VideoCapture{}, "recording toggled — the key works, but the recorder needs the app\n"},
        {"translation", Translation{"Hallo", "Hello", "English"}, "translated to English:\nHello\n\n"},
        {"exiting", Exiting{}, "shutting down\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_of(c.event), c.want) << c.what;
}

TEST(ConsoleText, LibraryRenderings) {
    events::ShareRecord invited = record("invited");
    invited.title = "Standup";
    invited.recipients = {{"a@x", "2026-12-02"}, {"b@x", std::nullopt}};
    events::ShareRecord nobody = record("invited");
    events::ShareRecord one = record("invited");
    one.recipients = {{"a@x", std::nullopt}};
    events::ShareRecord team_gone = record("team");
    team_gone.published_at = std::nullopt;
    events::ShareRecord team = record("team");
    team.organization_id = "org";
    team.revoked_at = "2026-12-05";
    events::ShareRecord other = record("public");

    using SL = events::ShareListOutcome::Outcome;
    using TO = events::TeamsOverviewOutcome::Outcome;
    using TD = events::TeamDetailOutcome::Outcome;
    using TS = events::TeamSharesOutcome::Outcome;
    using TC = events::TeamOutcome::Outcome;
    using SO = events::ShareOutcome::Outcome;
    using SI = events::SignInStartOutcome::Outcome;

    Usage loading;
    Usage ready;
    ready.email = "a@x";
    ready.status = events::UsageStatus::Ready;
    ready.meters = {{"5-hour", 42.5, std::string("15:00")}, {"weekly", 43.5, std::nullopt}, {"x", 0.4, std::nullopt}};
    ready.credits = events::UsageCredits{3.125, 50.0, "USD"};
    Usage cached = ready;
    cached.stale = true;
    cached.meters = {};
    cached.credits = std::nullopt;
    Usage failed;
    failed.status = events::UsageStatus::Failed;
    Usage failed_why = failed;
    failed_why.email = "a@x";
    failed_why.error = "HTTP 503";

    struct Case {
        const char* what;
        events::Event event;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"history", History{"/h", {{}, {}}, {{}}, 9, 4}, "history: 2 of 9 dictations, 1 of 4 notes (/h)\n"},
        {"note body", NoteBody{{"", "/n.md", "text", 0, 0, false}}, "note /n.md\ntext\n\n"},
        {"note saved", NoteSaved{{"", "/n.md", "text", 0, 0, false}}, "saved /n.md\n"},
        {"stats", Stats{{120, 7, 2400, 3630000, 45.0, 30, 80, 9, 1, 512}},
         "stats: 120 dictations (2400 words, 60.5 min audio, median 512 ms) | 7 notes (0.8 min) | routes: 30 "
         "untouched, 80 rules, 9 llm, 1 llm_failed\n"},
        {"exported", Exported{"/e.md", 3, 4}, "exported 3 dictations and 4 notes to /e.md\n"},
        {"deleted history", Deleted{events::DeletedWhat::History, 12, 0, true, "/h"},
         "history cleared: 12 entries removed (/h)\n"},
        {"deleted note", Deleted{events::DeletedWhat::Note, 1, 0, true, "/n.md"},
         "note deleted to the Recycle Bin: /n.md\n"},
        {"deleted note for good", Deleted{events::DeletedWhat::Note, 1, 0, false, "/n.md"}, "note deleted: /n.md\n"},
        {"cleared notes", Deleted{events::DeletedWhat::Notes, 5, 2, true, "/notes"},
         "notes cleared: 5 deleted to the Recycle Bin (2 refused) (/notes)\n"},
        {"cleared notes, none refused", Deleted{events::DeletedWhat::Notes, 5, 0, false, "/notes"},
         "notes cleared: 5 deleted (/notes)\n"},
        {"meeting starting", Meeting{events::MeetingPhase::Starting, 0, 0, "/m"},
         "meeting: starting — session at /m\n"},
        {"meeting recording", Meeting{events::MeetingPhase::Recording, 30, 1, "/m"}, ""},
        {"meeting finalizing", Meeting{events::MeetingPhase::Finalizing, 93, 12, "/m"},
         "meeting: finalizing 1.6 min, 12 transcript lines so far…\n"},  // 93/60 is just above 1.55 in binary
        {"meeting stopped", Meeting{events::MeetingPhase::Stopped, 75, 13, "/m"},
         "meeting: stopped — 1.2 min, 13 lines, saved /m\n"},
        {"meetings",
         Meetings{{{"1", "/1", "09:00", "09:30", "mic+loopback", true, true},
                   {"2", "/2", "10:00", "", "mic-only", false, false}}},
         "meetings (2):\n  09:00  mic+loopback +notes\n  10:00  mic-only (unfinished — try --transcribe)\n"},
        {"meeting transcript", MeetingTranscript{"/m", {{}, {}}, "notes", true},
         "meeting transcript: 2 turns (truncated), notes present (/m)\n"},
        {"meeting transcript plain", MeetingTranscript{"/m", {}, "", false}, "meeting transcript: 0 turns (/m)\n"},
        {"meeting notes", MeetingNotes{"/m", "All good."}, "notes generated for /m:\nAll good.\n\n"},
        {"capture transcript", CaptureTranscript{"/v.mp4", "", 12, {{}, {}}, 0},
         "recording: 12 turns, 2 chapters (/v.mp4)\n"},
        {"capture transcribing", CaptureProgress{"/v.mp4", events::CapturePhase::Transcribing, 0, 14},
         "recording: transcribing /v.mp4 (14 chunks)\n"},
        {"capture summarising", CaptureProgress{"/v.mp4", events::CapturePhase::Summarising, 0, 0},
         "recording: summarising /v.mp4\n"},
        {"capture progress later", CaptureProgress{"/v.mp4", events::CapturePhase::Transcribing, 3, 14}, ""},
        {"recording notes", RecordingNotes{"/v.mp4", "Demo", "Summary.", "llm"},
         "recording: \"Demo\" via llm (/v.mp4)\n  Summary.\n"},
        {"delivery", Delivery{"n", "note", "Milk", events::DeliveryOutcome::Delivered, ""},
         "integration n: note Milk delivered\n"},
        {"delivery failed", Delivery{"n", "note", "Milk", events::DeliveryOutcome::Failed, "HTTP 500"},
         "integration n: note Milk FAILED — HTTP 500\n"},
        {"integration test", IntegrationTest{"n", 200, "ok"}, "integration n: test answered HTTP 200 ok\n"},
        {"integration test, no answer", IntegrationTest{"n", 0, "refused"}, "integration n: test failed — refused\n"},
        {"action ok", ActionRun{"b", events::ActionOutcome::Ok, ""}, "action b: ok\n"},
        {"action failed", ActionRun{"b", events::ActionOutcome::Failed, "exit 2"}, "action b: FAILED — exit 2\n"},
        {"action consent", ActionConsent{"b", "wc -w"},
         "action b: first run needs consent to execute `wc -w` — approve it from the app's Buttons panel\n"},
        {"code sent", SignInStarted{{SI::Sent, true, "", "", ""}},
         "account: a sign-in code is on its way — it is good for ten minutes\n"},
        {"code not mailed", SignInStarted{{SI::Sent, false, "", "", ""}},
         "account: the code was created but not mailed — this deployment has no mail provider configured, so only "
         "its operator can see it\n"},
        {"code rate limited", SignInStarted{{SI::RateLimited, false, "", "11:00", ""}},
         "account: too many codes have gone to that address — room again after 11:00\n"},
        {"code refused", SignInStarted{{SI::Unreachable, false, "", "", "timed out"}}, "account: timed out\n"},
        {"verify bad code", SignInVerified{{events::SignInVerifyOutcome::Outcome::BadCode, false, "wrong code"}},
         "account: wrong code\n"},
        {"shared", Shared{{SO::Ready, "s1", "https://s/x", "2027-01-01", 1, 2, "link", 0, ""}},
         "share: https://s/x\nshare: the link stops working on 2027-01-01\n"
         "share: 1 image travelled with it, and 2 could not be uploaded\n"
         "share: this is the only time the link is shown — it cannot be recovered later\n"},
        {"shared plain", Shared{{SO::Ready, "s1", "https://s/x", "", 3, 0, "link", 0, ""}},
         "share: https://s/x\nshare: 3 images travelled with it\n"
         "share: this is the only time the link is shown — it cannot be recovered later\n"},
        {"shared bare", Shared{{SO::Ready, "s1", "https://s/x", "", 0, 0, "link", 0, ""}},
         "share: https://s/x\nshare: this is the only time the link is shown — it cannot be recovered later\n"},
        {"share unauthorized", Shared{{SO::Unauthorized, "", "", "", 0, 0, "", 0, "401"}},
         "share: this machine has to sign in again (401)\n"},
        {"share partly uploaded", Shared{{SO::PartlyUploaded, "s9", "", "", 0, 0, "", 0, "closed"}},
         "share: the upload finished but the link was never started (closed)\n"
         "share: those bytes count against your storage until it expires — revoke s9 to take them down now\n"},
        {"share too large", Shared{{SO::TooLarge, "", "", "", 0, 0, "", 0, "over 100 MB"}}, "share: over 100 MB\n"},
        {"share progress", ShareProgress{524288, 5242880}, "share: uploaded 512 KB of 5.0 MB\n"},
        {"shares", Shares{{SL::Shares, {invited, nobody, one, team_gone, team, other}, 1048576, 1073741824, ""}},
         "shares (6 live, 1.0 MB of 1.0 GB used):\n"
         "  s1 note 2 KB — live, shared with 2 people · 1 opened, expires 2027-01-01 — Standup\n"
         "  s1 note 2 KB — live, shared with 0 people · 0 opened, expires 2027-01-01\n"
         "  s1 note 2 KB — live, shared with 1 person · 0 opened, expires 2027-01-01\n"
         "  s1 note 2 KB — unpublished, shared with a team that no longer exists, expires 2027-01-01\n"
         "  s1 note 2 KB — revoked, shared with a team, expires 2027-01-01\n"
         "  s1 note 2 KB — live, public, expires 2027-01-01\n"
         "shares: links are not listed — each is shown once, when it is made, and stored only as a hash\n"},
        {"shares empty", Shares{{SL::Shares, {}, 0, 1073741824, ""}},
         "shares (0 live, 0 KB of 1.0 GB used):\n"
         "shares: links are not listed — each is shown once, when it is made, and stored only as a hash\n"},
        {"shares no account", Shares{{SL::NoAccount, {}, 0, 0, ""}}, "shares: no account on this machine\n"},
        {"shares unauthorized", Shares{{SL::Unauthorized, {}, 0, 0, "401"}},
         "shares: this machine has to sign in again (401)\n"},
        {"shares unreachable", Shares{{SL::Unreachable, {}, 0, 0, "down"}}, "shares: down\n"},
        {"revoked", ShareRevoked{{events::RevokeOutcome::Outcome::Gone, "s1", ""}},
         "share: s1 is revoked and its files are deleted\n"},
        {"revoke not found", ShareRevoked{{events::RevokeOutcome::Outcome::NotFound, "", "no s9"}}, "share: no s9\n"},
        {"revoke no account", ShareRevoked{{events::RevokeOutcome::Outcome::NoAccount, "", ""}},
         "share: no account on this machine\n"},
        {"teams",
         Teams{{TO::Ready,
                {{"o1", "Platform", "p", "owner", 1, ""}, {"o2", "Design", "d", "member", 4, ""}},
                {{"i1", {"o3", "Sales"}, "admin", "", "2026-12-08"}},
                ""}},
         "teams (2):\n  o1 Platform — you are owner, 1 member\n  o2 Design — you are member, 4 members\n"
         "teams: Sales has invited you as admin — expires 2026-12-08\n"},
        {"teams, invitations only", Teams{{TO::Ready, {}, {{"i1", {"o3", "Sales"}, "member", "", "2026-12-08"}}, ""}},
         "teams: Sales has invited you as member — expires 2026-12-08\n"},
        {"teams none", Teams{{TO::Ready, {}, {}, ""}},
         "teams: none — make one with the Team panel in the settings window\n"},
        {"teams unauthorized", Teams{{TO::Unauthorized, {}, {}, "401"}},
         "teams: this machine has to sign in again (401)\n"},
        {"teams refused", Teams{{TO::Refused, {}, {}, "no"}}, "teams: no\n"},
        {"team",
         Team{{TD::Ready,
               "o1",
               "Platform",
               "p",
               "owner",
               {{"a1", "ann@x", "owner", "", true}},
               {{"t1", "cy@x", "admin", "", "2026-12-08"}},
               ""}},
         "team o1 Platform — you are owner:\n  a1 ann@x — owner\n  invited: cy@x as admin — expires 2026-12-08\n"},
        {"team not found", Team{{TD::NotFound, "", "", "", "", {}, {}, ""}},
         "team: no such team, or not one you are in\n"},
        {"team no account", Team{{TD::NoAccount, "", "", "", "", {}, {}, ""}}, "team: no account on this machine\n"},
        {"team unauthorized", Team{{TD::Unauthorized, "", "", "", "", {}, {}, "401"}},
         "team: this machine has to sign in again (401)\n"},
        {"team unreachable", Team{{TD::Unreachable, "", "", "", "", {}, {}, "down"}}, "team: down\n"},
        {"team shares", TeamShares{{TS::Ready, {{invited, "ann@x", true, true}, {team, "bob@x", false, false}}, ""}},
         "team shares (2):\n  s1 note 2 KB — shared by you — Standup\n"
         "  s1 note 2 KB — shared by bob@x (you cannot revoke this one)\n"
         "team shares: links are not listed — each is shown once, when it is made, and stored only as a hash\n"},
        {"team shares not found", TeamShares{{TS::NotFound, {}, ""}},
         "team shares: no such team, or not one you are in\n"},
        {"team shares no account", TeamShares{{TS::NoAccount, {}, ""}}, "team shares: no account on this machine\n"},
        {"team shares unauthorized", TeamShares{{TS::Unauthorized, {}, "401"}},
         "team shares: this machine has to sign in again (401)\n"},
        {"team shares refused", TeamShares{{TS::Refused, {}, "no"}}, "team shares: no\n"},
        {"team changed with id", TeamChanged{"create_team", {TC::Ok, std::string("o9"), ""}},
         "team: create_team — done (o9)\n"},
        {"team changed", TeamChanged{"delete_team", {TC::Ok, std::nullopt, ""}}, "team: delete_team — done\n"},
        {"team changed not found", TeamChanged{"delete_team", {TC::NotFound, std::nullopt, ""}},
         "team: delete_team — no such team, or not one you are in\n"},
        {"team changed no account", TeamChanged{"delete_team", {TC::NoAccount, std::nullopt, ""}},
         "team: delete_team — no account on this machine\n"},
        {"team changed unauthorized", TeamChanged{"delete_team", {TC::Unauthorized, std::nullopt, "401"}},
         "team: delete_team — this machine has to sign in again (401)\n"},
        {"team changed forbidden", TeamChanged{"invite_to_team", {TC::Forbidden, std::nullopt, "not an owner"}},
         "team: invite_to_team — not an owner\n"},
        {"usage loading", loading, "claude usage: reading…\n"},
        {"usage ready", ready,
         "claude usage for a@x:\n  5-hour 42% · resets 15:00\n  weekly 44%\n  x 0%\n  credits 3.12 of 50.00 USD "
         "used\n"},
        {"usage cached", cached, "claude usage for a@x (cached):\n  no usage windows reported\n"},
        {"usage failed", failed, "claude usage: unavailable, with no reason given\n"},
        {"usage failed with reason", failed_why, "claude usage for a@x: HTTP 503\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_of(c.event), c.want) << c.what;
}

TEST(ConsoleText, TranscriptPieceCounts) {
    Transcript t{"raw", "text", "llm", events::Insertion::Paste, 0, {}, {}};
    EXPECT_EQ(events::render_event(t).size(), 4u);
    t.route = "untouched";
    EXPECT_EQ(events::render_event(t).size(), 3u);
}

TEST(ConsoleText, ErrorGoesToStandardErrorOnly) {
    const auto err = events::render_event(events::Error{"boom"});
    ASSERT_EQ(err.size(), 1u);
    EXPECT_EQ(err[0], (events::ConsolePiece{"boom\n", true}));
    const auto log = events::render_event(Log{"fine"});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], (events::ConsolePiece{"fine\n", false}));
}

// Every sample renders without touching standard error (but `error`), so no kind is left out.
TEST(ConsoleText, EverySampleRenders) {
    for (const auto& ev : samples::all()) {
        for (const auto& p : events::render_event(ev)) {
            EXPECT_EQ(p.to_stderr, std::holds_alternative<events::Error>(ev.kind())) << p.text;
            EXPECT_FALSE(p.text.empty()) << events::event_tag(ev);
        }
    }
}

TEST(ConsoleText, AccountModesLeftOpenStillStartWithThePrefix) {
    for (auto mode : {events::AccountMode::OwnKey, events::AccountMode::Managed}) {
        const auto pieces = events::render_event(Account{mode, events::TokenSource::File, std::string("a@x")});
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].text.rfind("account: ", 0), 0u) << pieces[0].text;
    }
    const auto signed_in =
        events::render_event(SignInVerified{{events::SignInVerifyOutcome::Outcome::SignedIn, true, ""}});
    ASSERT_EQ(signed_in.size(), 1u);
    EXPECT_EQ(signed_in[0].text.rfind("account: ", 0), 0u);
    const auto shared =
        events::render_event(Shared{{events::ShareOutcome::Outcome::NoAccount, "", "", "", 0, 0, "", 0, ""}});
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].text.rfind("share: ", 0), 0u);
    const auto teams = events::render_event(Teams{{events::TeamsOverviewOutcome::Outcome::NoAccount, {}, {}, ""}});
    ASSERT_EQ(teams.size(), 1u);
    EXPECT_EQ(teams[0].text.rfind("teams: ", 0), 0u);
}
