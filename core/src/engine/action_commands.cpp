#include "engine/action_commands.h"

#include <fmt/format.h>

#include "action/approvals.h"
#include "action/runner.h"
#include "config/accessors.h"
#include "config/buttons.h"
#include "engine/jobs.h"
#include "engine/settings_commands.h"
#include "transform/transform.h"
#include "uia/selection.h"
#include "uia/uia.h"
#include "zorvik/common/paths.h"
#include "zorvik/common/text.h"
#include "zorvik/common/time.h"
#include "zorvik/platform/env.h"
#include "zorvik/platform/private_temp.h"

namespace zorvik::engine {

namespace {

constexpr std::size_t kSelectionChars = 6000;

std::optional<std::filesystem::path> captures_folder() {
    for (const char* name : {"USERPROFILE", "HOME"})
        if (auto v = platform::env_text(name); v && !v->empty()) return platform::data_dir() / "captures";
    return std::nullopt;
}

action::StepContext step_context(const EngineState& st, action::IntegrationEvent payload) {
    action::StepContext ctx;
    if (st.dictionary)
        for (std::string_view t : effective_terms(*st.dictionary)) ctx.terms.emplace_back(t);
    ctx.translate_language = config::effective_translate_language(st.config);
    ctx.captures_dir = captures_folder();
    if (st.cleanup_client) {
        // A copy for the run's thread; its connection pool is shared.
        auto client = std::make_shared<const cleanup::CleanupClient>(cleanup_client_clone(*st.cleanup_client));
        action::TextService text;
        text.translate = [client](std::string_view t, std::string_view language,
                                  const std::vector<std::string>& terms) {
            std::vector<std::string_view> views(terms.begin(), terms.end());
            return transform::translate_text(*client, t, language, views);
        };
        text.summarize = [client](std::string_view t) { return transform::summarize_text(*client, t); };
        text.prompt = [client](std::string_view instruction, std::string_view t) {
            return transform::transform_text(*client, instruction, t);
        };
        ctx.text = std::move(text);
    }
    ctx.payload = std::move(payload);
    ctx.deliveries = st.deliveries;
    ctx.clipboard = st.facilities.clipboard;
    ctx.ocr = st.facilities.ocr;
    if (auto inserter = st.facilities.inserter)
        ctx.output.paste = [inserter](std::string_view text) { return inserter->set_clipboard_and_paste(text); };
    if (auto clipboard = st.facilities.clipboard)
        ctx.output.copy = [clipboard](std::string_view text) -> Status {
            auto set = clipboard->set_text(text);
            if (!set) return std::unexpected(set.error());
            return {};
        };
    ctx.output.missing = st.facilities.no_inserter;
    ctx.programs.launch = st.facilities.launch;
    ctx.programs.payload_dir = [] { return platform::private_temp_dir(); };
    return ctx;
}

}  // namespace

void custom_action(EngineState& st, const cmd::CustomAction& c) {
    const std::string& id = c.id;
    for (std::size_t i = 0; i < st.actions.size(); ++i)
        if (st.actions[i].id == id) return run_action(st, i);
    st.error(fmt::format("action: no button named {} — check Settings → Buttons", debug_quoted(id)));
}

void approve_action(EngineState& st, const cmd::ApproveAction& c) {
    const std::string& id = c.id;
    config::ButtonEntry* found = config::find_button_entry(st.config, id);
    if (found == nullptr) {
        st.error(fmt::format("action: no button named {} to approve", debug_quoted(id)));
        return;
    }
    // The approval is for the command lines the consent showed; lines changed since are
    // shown again, and nothing runs.
    const auto shown = st.consent_shown.find(std::string(trim(id)));
    if (shown == st.consent_shown.end() || shown->second != config::button_commands(*found)) {
        st.log(fmt::format(
            "action {}: its commands as they are now are shown first — nothing runs until those are approved", id));
        for (const config::Action& a : st.actions)
            if (a.id == trim(id) && action::runs_commands(a)) {
                st.consent_shown[std::string(trim(id))] = config::button_commands(*found);
                st.emit(events::ActionConsent{a.id, action::describe_action_commands(a)});
            }
        return;
    }
    found->approved = true;
    if (auto saved = config::config_save(st.config, st.logger); !saved) {
        st.error(fmt::format("action: approved in memory but the config save failed ({}) — not running",
                             saved.error().display()));
        return;
    }
    st.consent_shown.erase(shown);
    // Without its record the approval holds for this run only: the next start asks again.
    if (auto recorded = action::record_approvals(st.config, action::approvals_path(config::config_path())); !recorded)
        st.error(fmt::format("action: {} — it will ask again at the next start", recorded.error().display()));
    st.log(fmt::format("action {}: approved — the command may run from now on", id));
    rebuild_buttons(st);
    emit_config(st);
    for (std::size_t i = 0; i < st.actions.size(); ++i)
        if (st.actions[i].id == id) return run_action(st, i);
}

void run_action(EngineState& st, std::size_t index) {
    if (index >= st.actions.size()) {
        st.error("action: the button list changed under that key — press it again");
        return;
    }
    const config::Action& a = st.actions[index];
    std::string app, selection;
    if (st.facilities.uia) app = uia::focus_context(*st.facilities.uia).process;
    selection = selection_text(st.facilities.uia.get(), st.facilities.inserter.get(), kSelectionChars, st.logger);
    auto payload = action::action_payload(a, std::move(app), std::move(selection), utc_now_iso());
    if (action::runs_commands(a) && !a.approved)
        if (const config::ButtonEntry* entry = config::find_button_entry(st.config, a.id))
            st.consent_shown[std::string(trim(a.id))] = config::button_commands(*entry);
    // The run's events carry its ticket: the engine's stop waits for the run's end.
    const events::Emit held = [emit = st.emit, job = begin_job(st)](const events::Event& e) { emit(e); };
    action::start_action(held, a, step_context(st, std::move(payload)));
}

events::Toolbar toolbar_event(const EngineState& st, bool open) {
    events::Toolbar e;
    e.open = open;
    if (open) e.actions = action::toolbar_entries(st.actions);
    return e;
}

}  // namespace zorvik::engine
