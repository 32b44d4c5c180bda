#include "engine/integration_commands.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/jobs.h"
#include "engine/ordered_work.h"
#include "history/notes.h"
#include "integrations/delivery.h"
#include "config/integrations.h"
#include "config/secrets.h"
#include "share/share.h"
#include "zorvik/common/text.h"
#include "zorvik/common/time.h"

namespace zorvik::engine {

namespace {

Result<integrations::IntegrationEvent> note_payload(std::string_view path) {
    auto note = history::load_note(history::notes_dir(), path);
    if (!note) return std::unexpected(note.error());
    const std::string stem = std::filesystem::path(note->path).stem().string();
    const std::string body = share::strip_front_matter(note->text);
    return integrations::IntegrationEvent{.event = "note",
                                          .id = stem,
                                          .created_at = utc_now_iso(),
                                          .duration_ms = whole_ms(note->audio_secs),
                                          .app = "",
                                          .title = stem,
                                          .text = body,
                                          .markdown = body,
                                          .references = {}};
}

}  // namespace

void test_integration(EngineState& st, const cmd::TestIntegration& c) {
    const std::string& name = c.name;
    auto found = st.deliveries ? st.deliveries->integration_by_name(name) : std::nullopt;
    if (!found) {
        st.error(fmt::format("integration: no integration named {}", debug_quoted(name)));
        return;
    }
    events::IntegrationTest out{.name = name, .status = 0, .body = ""};
    auto secret = st.deliveries->plain_secret(*found);
    if (!secret) {
        out.body = secret.error().message();
    } else {
        auto reply = integrations::deliver_webhook(
            *found, *secret, integrations::payload_json(integrations::test_payload()), st.deliveries->limits());
        if (reply) {
            out.status = reply->status;
            out.body = std::move(reply->text);
        } else {
            out.body = reply.error().message();
        }
    }
    st.emit(out);
}

// The note is read in its turn among the commands on the notes (engine/ordered_work.h), so a
// delete sent before it is not overtaken; the delivery is queued back on the loop.
void send_to_integration(EngineState& st, const cmd::SendToIntegration& c) {
    run_in_order(st, Data::HistoryAndNotes, true, [emit = st.emit, path = c.path, name = c.name]() -> LoopStep {
        auto payload = note_payload(path);
        if (!payload) {
            emit(events::Error{fmt::format("integration: {}", payload.error().display())});
            return {};
        }
        return [name, payload = std::move(*payload)](EngineState& loop) mutable {
            if (!loop.deliveries) {
                loop.error("integration: deliveries are not running");
                return;
            }
            if (auto queued = loop.deliveries->queue_by_name(name, std::move(payload), begin_job(loop)); !queued)
                loop.error(fmt::format("integration: {}", queued.error().message()));
        };
    });
}

// A saved screenshot goes to every integration that takes captures on its own.
void capture_saved(EngineState& st, const cmd::CaptureSaved& c) {
    const std::string& path = c.path;
    if (!st.deliveries) return;
    const std::filesystem::path p(path);
    const std::string stem = is_valid_utf8(p.stem().string()) ? p.stem().string() : std::string();
    st.deliveries->queue_for_subscribers(
        integrations::IntegrationEvent{
            .event = "capture",
            .id = stem,
            .created_at = utc_now_iso(),
            .duration_ms = 0,
            .app = "",
            .title = stem,
            .text = "",
            .markdown = "",
            .references = {integrations::EventReference{.kind = "image", .path = path, .text = "", .t = 0}}},
        begin_job(st));
}

void start_deliveries(EngineState& st) {
    auto state = integrations::spawn_delivery_worker(st.emit, st.facilities.secrets);
    if (!state) {
        st.error(fmt::format("integrations: deliveries are off ({})", state.error().display()));
        return;
    }
    st.deliveries = std::move(*state);
}

void apply_integrations(EngineState& st) {
    auto protection = config::protect_config_secrets(st.config, *st.facilities.secrets);
    for (const std::string& problem : protection.problems) st.error(problem);
    if (protection.changed) {
        if (auto saved = config::config_save(st.config, st.logger); saved)
            st.log("integrations: encrypted a plaintext secret from the config file (DPAPI)");
        else
            st.error(fmt::format("integrations: could not rewrite the config with the encrypted secret ({})",
                                 saved.error().display()));
    }
    config::IntegrationLoad loaded =
        config::load_integrations(st.config.integrations.value_or(std::vector<config::IntegrationEntry>{}));
    for (const std::string& p : loaded.problems) st.error(fmt::format("config: {}", p));
    if (!loaded.accepted.empty()) {
        std::vector<std::string_view> names;
        for (const auto& i : loaded.accepted) names.push_back(i.name);
        st.log(fmt::format("integrations: {}", fmt::join(names, ", ")));
    }
    if (st.deliveries) st.deliveries->replace_integrations(std::move(loaded.accepted));
}

void put_integrations_in_force(EngineState& st) {
    if (!st.deliveries) return;
    st.deliveries->replace_integrations(
        config::load_integrations(st.config.integrations.value_or(std::vector<config::IntegrationEntry>{})).accepted);
}

}  // namespace zorvik::engine
