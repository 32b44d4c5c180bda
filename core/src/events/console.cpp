#include "events/console.h"

#include <cstdio>
#include <iterator>
#include <fmt/format.h>

#include "events/output.h"
#include "zorvik/common/chars.h"
#include "zorvik/common/text.h"

namespace zorvik::events {

namespace {

// Fixed notation, rounded to nearest with ties to even (the C library rounds the exact
// binary value that way); 0 decimals gives no decimal point.
std::string fixed(double v, int decimals) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    if (n < 0) return "0";
    if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.*f", decimals, v);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
}

// Microphone phrases of the two states the permissions line reports.
std::string mic_phrase(const InputStatus& mic) {
    if (mic.state == InputState::Unavailable) return "no working input device";
    return fmt::format("open but silent (rms {})", fixed(mic.rms, 6));
}

std::string with_detail(std::string_view detail) {
    return detail.empty() ? std::string() : fmt::format(" — {}", detail);
}

// Rendering of each kind; `out` collects the pieces.
struct Renderer {
    std::vector<ConsolePiece>& out;

    void put(std::string text) { out.push_back({std::move(text), false}); }

    // ---- engine, dictation and settings ----
    void operator()(const events::Ready& e) {
        if (e.models_ready) {
            put(fmt::format("\nready — hold {} to dictate (ZORVIK_HOTKEY remaps it), Ctrl+C to quit\n\n", e.hotkey));
        } else {
            put("\nno speech model yet — run `zorvik-core --models download`, or use the app\n\n");
        }
    }
    void operator()(const events::State&) {}
    void operator()(const events::Level&) {}
    void operator()(const events::Transcript& e) {
        const auto& t = e.timings;
        put(fmt::format(
            "{}s audio | focus {} | resample {} | asr {} | cleanup {} ({}) | insert {} ({}) | TOTAL {} ms\n",
            fixed(static_cast<double>(e.audio_ms) / 1000.0, 1), t.focus_ms, t.resample_ms, t.asr_ms, t.cleanup_ms,
            e.route, t.insert_ms, wire_name(e.insertion), t.total_ms));
        put(fmt::format("  focus: {}\n", e.focus.summary));
        if (e.route != "untouched") put(fmt::format("  raw:   {}\n", e.raw));
        put(fmt::format("  -> {}\n\n", e.text));
    }
    void operator()(const events::Discarded& e) {
        switch (e.reason) {
            case DiscardReason::TooShort: put(fmt::format("({} ms — too short, ignored)\n", e.audio_ms)); break;
            case DiscardReason::NoSpeech:
                if (e.raw.empty()) {
                    put(fmt::format("({} ms audio — no speech detected)\n", e.audio_ms));
                } else {
                    put(fmt::format("({} ms audio — no speech detected, discarded {})\n", e.audio_ms,
                                    debug_quoted(e.raw)));
                }
                break;
            case DiscardReason::Cancelled: put("(cancelled)\n"); break;
            case DiscardReason::DisabledApp:
                put(fmt::format("({} ms audio — dictation is off in the focused app)\n", e.audio_ms));
                break;
        }
    }
    void operator()(const events::InsertBlocked& e) { put(e.message + "\n"); }
    void operator()(const events::Note& e) {
        put(fmt::format("hands-free: {}s audio | {} chunks | decode {} ms | vad {}\n  -> {}\n  saved {}\n\n",
                        fixed(e.audio_secs, 1), e.chunks, e.decode_ms, e.vad, e.text, e.path));
    }
    void operator()(const events::Models& e) {
        if (!e.needs_download) return;
        std::vector<std::string> missing;
        for (const auto& m : e.models)
            if (!m.present) missing.push_back(m.label);
        put(fmt::format("models: missing {} — will download into {}\n", join(missing, ", "), e.directory));
    }
    void operator()(const events::ModelProgress& e) { put(fmt::format("  {}: {}%\n", e.label, e.percent)); }
    void operator()(const events::Error& e) { out.push_back({e.message + "\n", true}); }
    void operator()(const events::Log& e) { put(e.message + "\n"); }
    void operator()(const events::Config& e) {
        put(fmt::format("config: {}\n  hotkey: {}{}\n  cleanup: {}{} (escalation: {})\n  translate into: {}\n", e.path,
                        e.hotkey, e.hotkey_overridden ? " (overridden by ZORVIK_HOTKEY)" : "",
                        e.cleanup_endpoint.empty() ? std::string("rules only") : e.cleanup_endpoint,
                        e.cleanup_endpoint_overridden ? " (overridden by ZORVIK_CLEANUP_ENDPOINT)" : "",
                        e.cleanup_escalation, e.translate_language));
    }
    void operator()(const events::Account& e) {
        switch (e.mode) {
            case AccountMode::Local:
                put("account: local only — no cloud endpoint configured, nothing is metered\n");
                break;
            case AccountMode::LocalModel:
                put("account: your own model on this machine — nothing leaves, nothing is metered\n");
                break;
            case AccountMode::OwnKey:
                put("account: your own provider key — its provider bills the cloud requests\n");
                break;
            case AccountMode::Managed:
                put(fmt::format("account: signed in{} — cloud requests use the account's managed token\n",
                                e.email ? fmt::format(" as {}", *e.email) : std::string()));
                break;
            case AccountMode::NoCredentials:
                put("account: an endpoint is set with no key and no token — cloud requests will be refused (401)\n");
                break;
        }
        if (e.token_source == TokenSource::Environment) {
            put("account: the token comes from ZORVIK_CLEANUP_TOKEN in the environment — a sign-in on this machine "
                "changes nothing while it is set\n");
        }
    }
    void operator()(const events::Devices& e) {
        put(fmt::format("input devices ({} found, capturing on {}):\n", e.devices.size(), e.current));
        for (const auto& d : e.devices) put(fmt::format("  {}\n", d));
    }
    void operator()(const events::Permissions& e) {
        std::vector<std::string> phrases;
        if (e.accessibility == PermissionGrant::Missing)
            phrases.emplace_back("no Accessibility grant (the hotkey cannot see the keyboard)");
        if (e.tap == TapState::GrantMissing) phrases.emplace_back("the installed key tap has gone deaf");
        if (e.post_events == PermissionGrant::Missing)
            phrases.emplace_back("not allowed to send keystrokes (the paste cannot land)");
        if (e.secure_input) phrases.emplace_back("secure input is on (a password field owns the keyboard)");
        if (e.mic.state == InputState::Unavailable || e.mic.state == InputState::Silent)
            phrases.push_back("microphone: " + mic_phrase(e.mic));
        if (!phrases.empty()) put(fmt::format("permissions: {}\n", join(phrases, "; ")));
    }
    void operator()(const events::Dictionary& e) { put(fmt::format("dictionary: {} ({})\n", e.path, e.summary)); }
    void operator()(const events::BindingCapture& e) {
        put(fmt::format("capture: {}{}\n", e.chord, e.complete ? " (done)" : ""));
    }
    void operator()(const events::Mode& e) {
        static constexpr std::string_view names[] = {"Meeting", "Video", "Free", "Dictionary", "Translate"};
        const auto i = static_cast<std::size_t>(e.mode);
        put(fmt::format("mode requested: {} — handled by the app\n", i < std::size(names) ? names[i] : "?"));
    }
    void operator()(const events::Free& e) {
        put(e.active ? fmt::format("free mode: recording — captures go in {}\n", e.assets_dir)
                     : std::string("free mode: stopped\n"));
    }
    void operator()(const events::Toolbar& e) {
        if (!e.open) return;
        put(fmt::format("session toolbar requested — {}, Esc closes\n", join(format_console_items(e.actions), ", ")));
    }
    void operator()(const events::Palette& e) {
        if (!e.open) return;
        put(fmt::format("mode palette requested{} — nothing is recording\n", e.pinned ? " (pinned)" : ""));
    }
    void operator()(const events::Tip& e) {
        if (!e.message.empty()) put(fmt::format("({})\n", e.message));
    }
    void operator()(const events::FreeRef& e) {
        if (!e.source.empty()) {
            put(fmt::format("  ref {} ({}, from {}): {}\n", e.n, e.kind, e.source, e.preview));
        } else {
            put(fmt::format("  ref {} ({}): {}\n", e.n, e.kind, e.preview));
        }
    }
    void operator()(const events::PickHover&) {}
    void operator()(const events::PickDone& e) {
        put(fmt::format("  picked {} ({}, {}x{}) — waiting for the screenshot\n", debug_quoted(e.name), e.role, e.w,
                        e.h));
    }
    void operator()(const events::PickCancelled&) { put("  element pick cancelled\n"); }
    void operator()(const events::ScreenCapture& e) {
        put(fmt::format("screen grab requested ({}) — the key works, but the selector needs the app\n",
                        e.quick ? "quick" : "annotated"));
    }
    void operator()(const events::VideoCapture&) {
        put("recording toggled — the key works, but the recorder needs the app\n");
    }
    void operator()(const events::Translation& e) { put(fmt::format("translated to {}:\n{}\n\n", e.language, e.text)); }
    void operator()(const events::Pong&) {}
    void operator()(const events::Exiting&) { put("shutting down\n"); }

    // ---- history, meetings, recordings, actions and cloud services ----
    void operator()(const events::History& e);
    void operator()(const events::NoteBody& e) { put(fmt::format("note {}\n{}\n\n", e.note.path, e.note.text)); }
    void operator()(const events::NoteSaved& e) { put(fmt::format("saved {}\n", e.note.path)); }
    void operator()(const events::Stats& e);
    void operator()(const events::Exported& e) {
        put(fmt::format("exported {} dictations and {} notes to {}\n", e.entries, e.notes, e.path));
    }
    void operator()(const events::Deleted& e);
    void operator()(const events::Meeting& e);
    void operator()(const events::Meetings& e);
    void operator()(const events::MeetingTranscript& e) {
        put(fmt::format("meeting transcript: {} turns{}{} ({})\n", e.turns.size(), e.truncated ? " (truncated)" : "",
                        e.notes.empty() ? "" : ", notes present", e.dir));
    }
    void operator()(const events::MeetingNotes& e) {
        put(fmt::format("notes generated for {}:\n{}\n\n", e.dir, e.text));
    }
    void operator()(const events::CaptureTranscript& e) {
        put(fmt::format("recording: {} turns, {} chapters ({})\n", e.turns, e.chapters.size(), e.video));
    }
    void operator()(const events::CaptureProgress& e) {
        if (e.done != 0) return;
        if (e.phase == CapturePhase::Transcribing) {
            put(fmt::format("recording: transcribing {} ({} chunks)\n", e.video, e.total));
        } else {
            put(fmt::format("recording: summarising {}\n", e.video));
        }
    }
    void operator()(const events::RecordingNotes& e) {
        put(fmt::format("recording: \"{}\" via {} ({})\n  {}\n", e.title, e.notes_backend, e.video, e.summary));
    }
    void operator()(const events::Delivery& e) {
        put(fmt::format("integration {}: {} {} {}{}\n", e.integration, e.event, e.subject,
                        e.outcome == DeliveryOutcome::Failed ? std::string_view("FAILED") : wire_name(e.outcome),
                        with_detail(e.detail)));
    }
    void operator()(const events::IntegrationTest& e) {
        if (e.status != 0) {
            put(fmt::format("integration {}: test answered HTTP {} {}\n", e.name, e.status, e.body));
        } else {
            put(fmt::format("integration {}: test failed — {}\n", e.name, e.body));
        }
    }
    void operator()(const events::ActionRun& e) {
        put(fmt::format("action {}: {}{}\n", e.id,
                        e.outcome == ActionOutcome::Failed ? std::string_view("FAILED") : wire_name(e.outcome),
                        with_detail(e.detail)));
    }
    void operator()(const events::ActionConsent& e) {
        put(fmt::format(
            "action {}: first run needs consent to execute `{}` — approve it from the app's Buttons panel\n", e.id,
            e.command));
    }
    void operator()(const events::SignInStarted& e);
    void operator()(const events::SignInVerified& e);
    void operator()(const events::Shared& e);
    void operator()(const events::ShareProgress& e) {
        put(fmt::format("share: uploaded {} of {}\n", format_byte_size(e.sent), format_byte_size(e.total)));
    }
    void operator()(const events::Shares& e);
    void operator()(const events::ShareRevoked& e);
    void operator()(const events::Teams& e);
    void operator()(const events::Team& e);
    void operator()(const events::TeamShares& e);
    void operator()(const events::TeamChanged& e);
    void operator()(const events::Usage& e);
};

void Renderer::operator()(const events::History& e) {
    put(fmt::format("history: {} of {} dictations, {} of {} notes ({})\n", e.entries.size(), e.total_entries,
                    e.notes.size(), e.total_notes, e.path));
}

void Renderer::operator()(const events::Stats& e) {
    const auto& s = e.stats;
    put(
        fmt::format("stats: {} dictations ({} words, {} min audio, median {} ms) | {} notes ({} min) | routes: {} "
                    "untouched, {} rules, {} llm, {} llm_failed\n",
                    s.dictations, s.words, fixed(static_cast<double>(s.audio_ms) / 60000.0, 1), s.median_total_ms,
                    s.notes, fixed(s.note_audio_secs / 60.0, 1), s.untouched, s.rules, s.llm, s.llm_failed));
}

void Renderer::operator()(const events::Deleted& e) {
    const char* bin = e.recycled ? " to the Recycle Bin" : "";
    switch (e.what) {
        case DeletedWhat::History:
            put(fmt::format("history cleared: {} entries removed ({})\n", e.count, e.path));
            break;
        case DeletedWhat::Note: put(fmt::format("note deleted{}: {}\n", bin, e.path)); break;
        case DeletedWhat::Notes:
            put(fmt::format("notes cleared: {} deleted{}{} ({})\n", e.count, bin,
                            e.failed != 0 ? fmt::format(" ({} refused)", e.failed) : std::string(), e.path));
            break;
    }
}

void Renderer::operator()(const events::Meeting& e) {
    const std::string minutes = fixed(e.elapsed_secs / 60.0, 1);
    switch (e.phase) {
        case MeetingPhase::Starting: put(fmt::format("meeting: starting — session at {}\n", e.dir)); break;
        case MeetingPhase::Recording: break;
        case MeetingPhase::Finalizing:
            put(fmt::format("meeting: finalizing {} min, {} transcript lines so far…\n", minutes, e.segments));
            break;
        case MeetingPhase::Stopped:
            put(fmt::format("meeting: stopped — {} min, {} lines, saved {}\n", minutes, e.segments, e.dir));
            break;
    }
}

void Renderer::operator()(const events::Meetings& e) {
    put(fmt::format("meetings ({}):\n", e.sessions.size()));
    for (const auto& s : e.sessions) {
        put(fmt::format("  {}  {}{}{}\n", s.started_at, s.mode, s.has_notes ? " +notes" : "",
                        s.ended_at.empty() ? " (unfinished — try --transcribe)" : ""));
    }
}

void Renderer::operator()(const events::SignInStarted& e) {
    using O = SignInStartOutcome::Outcome;
    const auto& r = e.result;
    switch (r.outcome) {
        case O::Sent:
            put(r.delivered ? std::string("account: a sign-in code is on its way — it is good for ten minutes\n")
                            : std::string("account: the code was created but not mailed — this deployment has no mail "
                                          "provider configured, so only its operator can see it\n"));
            break;
        case O::RateLimited:
            put(fmt::format("account: too many codes have gone to that address — room again after {}\n",
                            r.retry_after));
            break;
        case O::Refused:
        case O::Unreachable: put(fmt::format("account: {}\n", r.detail)); break;
    }
}

void Renderer::operator()(const events::SignInVerified& e) {
    if (e.result.outcome == SignInVerifyOutcome::Outcome::SignedIn) {
        put(e.result.created ? std::string("account: signed in — a new account was made for this address\n")
                             : std::string("account: signed in\n"));
    } else {
        put(fmt::format("account: {}\n", e.result.detail));
    }
}

void Renderer::operator()(const events::Shared& e) {
    using O = ShareOutcome::Outcome;
    const auto& r = e.result;
    switch (r.outcome) {
        case O::Ready:
            put(fmt::format("share: {}\n", r.url));
            if (!r.expires_at.empty()) put(fmt::format("share: the link stops working on {}\n", r.expires_at));
            if (r.rewritten != 0 || r.missing != 0) {
                put(fmt::format(
                    "share: {} image{} travelled with it{}\n", r.rewritten, r.rewritten == 1 ? "" : "s",
                    r.missing != 0 ? fmt::format(", and {} could not be uploaded", r.missing) : std::string()));
            }
            put("share: this is the only time the link is shown — it cannot be recovered later\n");
            break;
        case O::Unauthorized: put(fmt::format("share: this machine has to sign in again ({})\n", r.detail)); break;
        case O::PartlyUploaded:
            put(fmt::format("share: the upload finished but the link was never started ({})\n", r.detail));
            put(
                fmt::format("share: those bytes count against your storage until it expires — revoke {} to take them "
                            "down now\n",
                            r.id));
            break;
        case O::NoAccount: put("share: no account on this machine — sign in from the app to share\n"); break;
        default: put(fmt::format("share: {}\n", r.detail)); break;
    }
}

std::string share_state(const ShareRecord& r) {
    if (r.revoked_at) return "revoked";
    if (!r.published_at) return "unpublished";
    return "live";
}

std::string share_audience(const ShareRecord& r) {
    if (r.visibility == "invited") {
        std::size_t opened = 0;
        for (const auto& p : r.recipients)
            if (p.first_seen_at) ++opened;
        const auto n = r.recipients.size();
        return fmt::format("shared with {} {} · {} opened", n, n == 1 ? "person" : "people", opened);
    }
    if (r.visibility == "team")
        return r.organization_id ? "shared with a team" : "shared with a team that no longer exists";
    if (r.visibility == "link") return "anyone with the link";
    return r.visibility;
}

std::string title_piece(const std::optional<std::string>& title) {
    return title ? fmt::format(" — {}", *title) : std::string();
}

void Renderer::operator()(const events::Shares& e) {
    using O = ShareListOutcome::Outcome;
    const auto& r = e.result;
    switch (r.outcome) {
        case O::Shares:
            put(fmt::format("shares ({} live, {} of {} used):\n", r.shares.size(), format_byte_size(r.bytes_used),
                            format_byte_size(r.bytes_limit)));
            for (const auto& s : r.shares) {
                put(fmt::format("  {} {} {} — {}, {}, expires {}{}\n", s.id, s.kind, format_byte_size(s.bytes),
                                share_state(s), share_audience(s), s.expires_at, title_piece(s.title)));
            }
            put("shares: links are not listed — each is shown once, when it is made, and stored only as a hash\n");
            break;
        case O::NoAccount: put("shares: no account on this machine\n"); break;
        case O::Unauthorized: put(fmt::format("shares: this machine has to sign in again ({})\n", r.detail)); break;
        case O::Refused:
        case O::Unreachable: put(fmt::format("shares: {}\n", r.detail)); break;
    }
}

void Renderer::operator()(const events::ShareRevoked& e) {
    using O = RevokeOutcome::Outcome;
    const auto& r = e.result;
    switch (r.outcome) {
        case O::Gone: put(fmt::format("share: {} is revoked and its files are deleted\n", r.id)); break;
        case O::NoAccount: put("share: no account on this machine\n"); break;
        case O::Unauthorized: put(fmt::format("share: this machine has to sign in again ({})\n", r.detail)); break;
        case O::NotFound:
        case O::Refused:
        case O::Unreachable: put(fmt::format("share: {}\n", r.detail)); break;
    }
}

void Renderer::operator()(const events::Teams& e) {
    using O = TeamsOverviewOutcome::Outcome;
    const auto& r = e.result;
    switch (r.outcome) {
        case O::Ready:
            if (r.organizations.empty() && r.invitations.empty()) {
                put("teams: none — make one with the Team panel in the settings window\n");
                break;
            }
            if (!r.organizations.empty()) {
                put(fmt::format("teams ({}):\n", r.organizations.size()));
                for (const auto& o : r.organizations) {
                    put(fmt::format("  {} {} — you are {}, {} member{}\n", o.id, o.name, o.role, o.members,
                                    o.members == 1 ? "" : "s"));
                }
            }
            for (const auto& i : r.invitations) {
                put(fmt::format("teams: {} has invited you as {} — expires {}\n", i.organization.name, i.role,
                                i.expires_at));
            }
            break;
        case O::NoAccount: put("teams: no account on this machine\n"); break;
        case O::Unauthorized: put(fmt::format("teams: this machine has to sign in again ({})\n", r.detail)); break;
        case O::Refused:
        case O::Unreachable: put(fmt::format("teams: {}\n", r.detail)); break;
    }
}

void Renderer::operator()(const events::Team& e) {
    using O = TeamDetailOutcome::Outcome;
    const auto& r = e.result;
    switch (r.outcome) {
        case O::Ready:
            put(fmt::format("team {} {} — you are {}:\n", r.id, r.name, r.role));
            for (const auto& m : r.members) put(fmt::format("  {} {} — {}\n", m.account_id, m.email, m.role));
            for (const auto& i : r.invites)
                put(fmt::format("  invited: {} as {} — expires {}\n", i.email, i.role, i.expires_at));
            break;
        case O::NotFound: put("team: no such team, or not one you are in\n"); break;
        case O::NoAccount: put("team: no account on this machine\n"); break;
        case O::Unauthorized: put(fmt::format("team: this machine has to sign in again ({})\n", r.detail)); break;
        case O::Refused:
        case O::Unreachable: put(fmt::format("team: {}\n", r.detail)); break;
    }
}

void Renderer::operator()(const events::TeamShares& e) {
    using O = TeamSharesOutcome::Outcome;
    const auto& r = e.result;
    switch (r.outcome) {
        case O::Ready:
            put(fmt::format("team shares ({}):\n", r.shares.size()));
            for (const auto& s : r.shares) {
                put(fmt::format("  {} {} {} — shared by {}{}{}\n", s.share.id, s.share.kind,
                                format_byte_size(s.share.bytes), s.mine ? std::string("you") : s.shared_by,
                                title_piece(s.share.title), s.can_revoke ? "" : " (you cannot revoke this one)"));
            }
            put("team shares: links are not listed — each is shown once, when it is made, and stored only as a hash\n");
            break;
        case O::NotFound: put("team shares: no such team, or not one you are in\n"); break;
        case O::NoAccount: put("team shares: no account on this machine\n"); break;
        case O::Unauthorized:
            put(fmt::format("team shares: this machine has to sign in again ({})\n", r.detail));
            break;
        case O::Refused:
        case O::Unreachable: put(fmt::format("team shares: {}\n", r.detail)); break;
    }
}

void Renderer::operator()(const events::TeamChanged& e) {
    using O = TeamOutcome::Outcome;
    const auto& r = e.result;
    switch (r.outcome) {
        case O::Ok:
            put(r.id ? fmt::format("team: {} — done ({})\n", e.action, *r.id)
                     : fmt::format("team: {} — done\n", e.action));
            break;
        case O::NotFound: put(fmt::format("team: {} — no such team, or not one you are in\n", e.action)); break;
        case O::NoAccount: put(fmt::format("team: {} — no account on this machine\n", e.action)); break;
        case O::Unauthorized:
            put(fmt::format("team: {} — this machine has to sign in again ({})\n", e.action, r.detail));
            break;
        case O::Forbidden:
        case O::Conflict:
        case O::Refused:
        case O::Unreachable: put(fmt::format("team: {} — {}\n", e.action, r.detail)); break;
    }
}

void Renderer::operator()(const events::Usage& e) {
    const std::string account = e.email ? fmt::format(" for {}", *e.email) : std::string();
    switch (e.status) {
        case UsageStatus::Loading: put(fmt::format("claude usage{}: reading…\n", account)); break;
        case UsageStatus::Failed:
            put(fmt::format("claude usage{}: {}\n", account,
                            e.error ? *e.error : std::string("unavailable, with no reason given")));
            break;
        case UsageStatus::Ready:
            put(fmt::format("claude usage{}{}:\n", account, e.stale ? " (cached)" : ""));
            if (e.meters.empty()) put("  no usage windows reported\n");
            for (const auto& m : e.meters) {
                put(fmt::format("  {} {}%{}\n", m.label, fixed(m.percent, 0),
                                m.resets_at ? fmt::format(" · resets {}", *m.resets_at) : std::string()));
            }
            if (e.credits) {
                put(fmt::format("  credits {} of {} {} used\n", fixed(e.credits->used, 2), fixed(e.credits->limit, 2),
                                e.credits->currency));
            }
            break;
    }
}

}  // namespace

std::string format_byte_size(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = 1048576;
    constexpr std::uint64_t kGiB = 1073741824;
    if (bytes < kMiB) return fmt::format("{} KB", bytes / 1024);
    if (bytes < kGiB) return fmt::format("{} MB", fixed(static_cast<double>(bytes) / static_cast<double>(kMiB), 1));
    return fmt::format("{} GB", fixed(static_cast<double>(bytes) / static_cast<double>(kGiB), 1));
}

std::vector<std::string> format_console_items(const std::vector<ToolbarAction>& actions) {
    std::vector<std::string> items;
    for (const auto& a : actions)
        if (!a.key.empty()) items.push_back(fmt::format("{} {}", a.key, chars::lower_text(a.label)));
    return items;
}

std::vector<ConsolePiece> render_event(const Event& event) {
    std::vector<ConsolePiece> out;
    std::visit(Renderer{out}, event.kind());
    return out;
}

void print_event(const Event& event) {
    for (auto& piece : render_event(event)) {
        if (piece.to_stderr) {
            (void)std::fwrite(piece.text.data(), 1, piece.text.size(), stderr);
            continue;
        }
        write_standard_output(std::move(piece.text));
    }
}
}  // namespace zorvik::events
