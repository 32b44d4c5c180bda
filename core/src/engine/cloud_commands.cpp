#include "engine/cloud_commands.h"

#include <fmt/format.h>

#include "cleanup/client.h"
#include "config/accessors.h"
#include "config/secrets.h"
#include "engine/jobs.h"
#include "engine/ordered_work.h"
#include "engine/settings_commands.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/overload.h"
#include "zorvik/common/text.h"

namespace zorvik::engine {

namespace {

std::optional<std::string> account_token(EngineState& st) {
    if (!st.facilities.secrets) return std::nullopt;
    auto token = config::cleanup_token(st.config, *st.facilities.secrets);
    if (!token) return std::nullopt;
    return std::move(token->value);
}

// The meter lives as long as the engine: its stored reading outlasts every command.
std::shared_ptr<account::UsageState> usage_meter(EngineState& st) {
    if (!st.usage)
        st.usage = std::make_shared<account::UsageState>(account::usage_settings_from_env(), st.facilities.clock, [] {
            const auto s =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count();
            return s < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(s);
        });
    return st.usage;
}

void start_sign_in(EngineState& st, std::string email, std::optional<std::string> code) {
    const bool verify = code.has_value();
    account::SignInJob job{config::effective_cleanup_endpoint(st.config), std::move(email), std::move(code)};
    Sender<EngineMsg> main = st.main_sender;
    const bool started = account::spawn_sign_in_worker(
        std::move(job),
        [main, held = begin_job(st)](account::SignInResult r) { main.send(AccountReply{std::move(r)}); });
    if (started) return;
    // no thread: answer at once so the page does not wait for ever
    const std::string why = "the sign-in could not start (no thread)";
    if (verify) {
        st.emit(events::SignInVerified{{.outcome = events::SignInVerifyOutcome::Outcome::Unreachable, .detail = why}});
    } else {
        st.emit(events::SignInStarted{{.outcome = events::SignInStartOutcome::Outcome::Unreachable, .detail = why}});
    }
}

void start_share(EngineState& st, share::ShareRequest request) {
    Sender<EngineMsg> main = st.main_sender;
    share::spawn_share_worker(
        [main, held = begin_job(st)](share::ShareReply r) { return main.send(ShareReply{std::move(r)}); },
        config::effective_cleanup_endpoint(st.config), account_token(st), std::move(request));
}

void start_team(EngineState& st, account::TeamCommand c) {
    Sender<EngineMsg> main = st.main_sender;
    account::spawn_team_worker(
        [main, held = begin_job(st)](account::TeamReply r) { main.send(TeamReply{std::move(r)}); },
        config::effective_cleanup_endpoint(st.config), account_token(st), std::move(c));
}

using TK = account::TeamCommand::Kind;
using TeamLog = std::string (*)(const account::TeamCommand&);

// The line each team command logs as it starts, by request kind; reads log nothing.
constexpr std::pair<TK, TeamLog> kTeamLog[] = {
    {TK::CreateTeam, [](const account::TeamCommand& t) { return fmt::format("team: creating {}", t.name); }},
    {TK::InviteToTeam,
     [](const account::TeamCommand& t) {
         return fmt::format("team: inviting somebody to {} as {}", t.id, cmd::name_of(t.role));
     }},
    {TK::WithdrawTeamInvite,
     [](const account::TeamCommand& t) {
         return fmt::format("team: withdrawing invitation {} from {}", t.invite_id, t.id);
     }},
    {TK::SetTeamRole,
     [](const account::TeamCommand& t) {
         return fmt::format("team: setting a role in {} to {}", t.id, cmd::name_of(t.role));
     }},
    {TK::RemoveTeamMember,
     [](const account::TeamCommand& t) { return fmt::format("team: removing a member from {}", t.id); }},
    {TK::RenameTeam,
     [](const account::TeamCommand& t) { return fmt::format("team: renaming {} to {}", t.id, t.name); }},
    {TK::DeleteTeam, [](const account::TeamCommand& t) { return fmt::format("team: deleting {}", t.id); }},
    {TK::AcceptTeamInvitation,
     [](const account::TeamCommand& t) { return fmt::format("team: accepting invitation {}", t.invite_id); }},
    {TK::DeclineTeamInvitation,
     [](const account::TeamCommand& t) { return fmt::format("team: declining invitation {}", t.invite_id); }},
};

void on_verified(EngineState& st, account::Verification v) {
    if (!v.token) {
        st.emit(events::SignInVerified{v.outcome});
        return;
    }
    st.config.cleanup_token = std::move(*v.token);
    st.config.account_email = v.email;
    if (st.facilities.secrets) {
        const config::SecretProtection p = config::protect_config_secrets(st.config, *st.facilities.secrets);
        for (const auto& problem : p.problems) st.error(fmt::format("config: {}", problem));
    }
    const auto blank = [](const std::optional<std::string>& s) { return !s || trim(*s).empty(); };
    const bool local = config::local_model(st.config).has_value();
    const bool local_note = local && blank(st.config.cleanup_endpoint);
    if (auto endpoint =
            config::default_cleanup_endpoint(st.config.cleanup_endpoint, config::endpoint_env_present(), local))
        st.config.cleanup_endpoint = *endpoint;
    if (auto saved = config::config_save(st.config, st.logger)) {
        st.log(fmt::format("account: signed in, saved {}", display_path(*saved)));
    } else {
        st.error(fmt::format(
            "config: signed in, but the token could not be saved ({}) — it will work until Zorvik is restarted",
            saved.error().display()));
    }
    if (local_note)
        st.log(
            "account: the token is stored, and the model still runs on this machine — cleanup and translation are "
            "unchanged, and meeting notes stay off until you choose the Zorvik endpoint");
    if (st.facilities.secrets)
        st.cleanup_client = cleanup::cleanup_client_from_config(st.config, *st.facilities.secrets);
    st.log(fmt::format("cleanup: {}", cleanup_description(st.cleanup_client)));
    emit_config(st);
    st.emit(account_view(st));
    st.emit(events::SignInVerified{v.outcome});
}

}  // namespace

events::Account account_view(EngineState& st) {
    events::Account e;
    const config::Config& c = st.config;
    const auto configured = config::configured_cleanup_endpoint(c);
    const auto token = account_token(st);
    if (config::local_model(c)) {
        e.mode = events::AccountMode::LocalModel;
    } else if (!configured || configured->empty()) {
        e.mode = events::AccountMode::Local;
    } else if (cleanup::provider_key_from_env()) {
        e.mode = events::AccountMode::OwnKey;
    } else if (token) {
        e.mode = events::AccountMode::Managed;
    } else {
        e.mode = events::AccountMode::NoCredentials;
    }
    e.token_source =
        st.facilities.secrets ? config::cleanup_token_source(c, *st.facilities.secrets) : events::TokenSource::None;
    if (e.token_source == events::TokenSource::File && c.account_email) e.email = c.account_email;
    return e;
}

void on_get_account(EngineState& st) { st.emit(account_view(st)); }

void on_sign_in_start(EngineState& st, cmd::SignInStart& c) {
    st.log(fmt::format("account: asking {} for a sign-in code", config::effective_cleanup_endpoint(st.config)));
    start_sign_in(st, std::move(c.email), std::nullopt);
}

void on_sign_in_verify(EngineState& st, cmd::SignInVerify& c) {
    start_sign_in(st, std::move(c.email), std::move(c.code));
}

void on_usage(EngineState& st) {
    // The read's events carry its ticket: the engine's stop waits for its answer.
    const events::Emit held = [emit = st.emit, job = begin_job(st)](const events::Event& e) { emit(e); };
    account::UsageState::start_usage_read(usage_meter(st), held);
}

void on_share(EngineState& st, cmd::Share& c) {
    st.log(fmt::format("share: bundling {} for {} ({})", cmd::name_of(c.kind),
                       config::effective_cleanup_endpoint(st.config), cmd::name_of(c.visibility)));
    share::ShareItem item{c.kind,
                          std::move(c.path),
                          std::move(c.title),
                          c.expires_in_days,
                          c.visibility,
                          std::move(c.organization_id),
                          std::move(c.recipients)};
    if (item.kind != cmd::ShareKind::Note) {
        start_share(st, std::move(item));
        return;
    }
    // A note is read in its turn among the commands on the notes: a delete sent after the share
    // cannot take it first, nor an edit sent before it come after.
    run_in_order(st, Data::HistoryAndNotes, true, [item = std::move(item)]() mutable -> LoopStep {
        item.gathered = share::gather(item);
        return [item = std::move(item)](EngineState& loop) mutable { start_share(loop, std::move(item)); };
    });
}

void on_get_shares(EngineState& st) { start_share(st, share::ListRequest{}); }

void on_revoke_share(EngineState& st, cmd::RevokeShare& c) {
    st.log(fmt::format("share: revoking {}", c.id));
    start_share(st, share::RevokeRequest{std::move(c.id)});
}

void start_team_command(EngineState& st, account::TeamCommand request) {
    for (const auto& [kind, log] : kTeamLog)
        if (kind == request.kind) st.log(log(request));
    start_team(st, std::move(request));
}

void handle_account_reply(EngineState& st, AccountReply reply) {
    std::visit(Overload{
                   [&](events::SignInStartOutcome& o) { st.emit(events::SignInStarted{std::move(o)}); },
                   [&](account::Verification& v) { on_verified(st, std::move(v)); },
               },
               reply.result);
}

void handle_share_reply(EngineState& st, ShareReply reply) {
    std::visit(Overload{
                   [&](events::ShareOutcome& o) { st.emit(events::Shared{std::move(o)}); },
                   [&](events::ShareListOutcome& o) { st.emit(events::Shares{std::move(o)}); },
                   [&](events::RevokeOutcome& o) { st.emit(events::ShareRevoked{std::move(o)}); },
                   [&](share::Progress& p) {
                       st.emit(events::ShareProgress{p.sent, p.total});
                   },
               },
               reply.reply);
}

void handle_team_reply(EngineState& st, TeamReply reply) {
    std::visit(Overload{
                   [&](events::TeamsOverviewOutcome& o) { st.emit(events::Teams{std::move(o)}); },
                   [&](events::TeamDetailOutcome& o) { st.emit(events::Team{std::move(o)}); },
                   [&](events::TeamSharesOutcome& o) { st.emit(events::TeamShares{std::move(o)}); },
                   [&](account::TeamChange& c) {
                       st.emit(events::TeamChanged{std::move(c.action), std::move(c.result)});
                   },
               },
               reply.reply);
}

}  // namespace zorvik::engine
