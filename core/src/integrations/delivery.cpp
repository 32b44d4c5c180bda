#include "integrations/delivery.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "zorvik/common/text.h"
#include "zorvik/common/thread.h"

namespace zorvik::integrations {

DeliveryState::DeliveryState(events::Emit emit, std::shared_ptr<platform::SecretProtector> secrets,
                             DeliverySettings settings)
    : emit_(std::move(emit)), secrets_(std::move(secrets)), settings_(settings) {}

void DeliveryState::replace_integrations(std::vector<Integration> list) {
    std::lock_guard lock(list_mu_);
    list_ = std::move(list);
}

std::optional<Integration> DeliveryState::integration_by_name(std::string_view name) const {
    std::lock_guard lock(list_mu_);
    for (const auto& i : list_)
        if (i.name == name) return i;
    return std::nullopt;
}

void DeliveryState::emit_delivery(const DeliveryJob& job, events::DeliveryOutcome outcome, std::string detail) const {
    emit_(events::Delivery{.integration = job.integration.name,
                           .event = job.payload.event,
                           .subject = job.payload.id,
                           .outcome = outcome,
                           .detail = std::move(detail)});
}

void DeliveryState::push(Integration integration, IntegrationEvent payload, std::shared_ptr<void> hold) {
    DeliveryJob job{std::move(integration), std::move(payload), std::move(hold)};
    std::optional<DeliveryJob> dropped;
    DeliveryJob shown;
    {
        std::lock_guard lock(queue_mu_);
        if (queue_.size() >= kDeliveryQueueCap) {
            dropped = std::move(queue_.front());
            queue_.pop_front();
        }
        shown = job;
        queue_.push_back(std::move(job));
    }
    // events leave with the lock released, then the worker is woken
    emit_delivery(shown, events::DeliveryOutcome::Queued, "");
    if (dropped)
        emit_delivery(*dropped, events::DeliveryOutcome::Failed,
                      fmt::format("dropped — the queue was full ({} waiting)", kDeliveryQueueCap));
    wake_.notify_one();
}

Status DeliveryState::queue_by_name(std::string_view name, IntegrationEvent payload, std::shared_ptr<void> hold) {
    auto i = integration_by_name(name);
    if (!i) return failf("no integration named {}", debug_quoted(name));
    push(std::move(*i), std::move(payload), std::move(hold));
    return {};
}

void DeliveryState::queue_for_subscribers(const IntegrationEvent& payload, const std::shared_ptr<void>& hold) {
    std::vector<Integration> subscribers;
    {
        std::lock_guard lock(list_mu_);
        for (const auto& i : list_)
            if (i.trigger == config::IntegrationTrigger::Auto &&
                std::ranges::find(i.events, payload.event) != i.events.end())
                subscribers.push_back(i);
    }
    for (auto& i : subscribers) push(std::move(i), payload, hold);
}

std::size_t DeliveryState::queued() const {
    std::lock_guard lock(queue_mu_);
    return queue_.size();
}

Result<std::string> DeliveryState::plain_secret(const Integration& i) const {
    if (!secrets_) return fail("no secret store is available");
    auto plain = platform::unprotect_secret(*secrets_, i.secret);
    if (!plain) return fail(plain.error().display());
    return plain;
}

void DeliveryState::deliver(const DeliveryJob& job) {
    auto secret = plain_secret(job.integration);
    if (!secret) {
        emit_delivery(job, events::DeliveryOutcome::Failed, secret.error().message());
        return;
    }
    const std::string body = payload_json(job.payload);
    std::string last;
    for (int attempt = 1; attempt <= kDeliveryAttempts; ++attempt) {
        // each attempt signs afresh, with its own timestamp
        auto r = deliver_webhook(job.integration, *secret, body, settings_.limits);
        if (r && r->status >= 200 && r->status <= 299) {
            emit_delivery(job, events::DeliveryOutcome::Delivered, fmt::format("HTTP {}", r->status));
            return;
        }
        if (!r)
            last = r.error().message();
        else if (r->text.empty())
            last = fmt::format("HTTP {}", r->status);
        else
            last = fmt::format("HTTP {}: {}", r->status, r->text);
        if (attempt == 1) std::this_thread::sleep_for(settings_.first_pause);
        if (attempt == 2) std::this_thread::sleep_for(settings_.second_pause);
    }
    emit_delivery(job, events::DeliveryOutcome::Failed, fmt::format("{} (after {} attempts)", last, kDeliveryAttempts));
}

void DeliveryState::run_worker() {
    for (;;) {
        DeliveryJob job;
        {
            std::unique_lock lock(queue_mu_);
            wake_.wait(lock, [&] { return !queue_.empty(); });
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        deliver(job);
    }
}

Result<std::shared_ptr<DeliveryState>> spawn_delivery_worker(events::Emit emit,
                                                             std::shared_ptr<platform::SecretProtector> secrets,
                                                             DeliverySettings settings) {
    auto state = std::make_shared<DeliveryState>(std::move(emit), std::move(secrets), settings);
    // the worker keeps the state alive for the life of the process
    auto started = spawn_detached([state] { state->run_worker(); });
    if (!started) return std::unexpected(started.error());
    return state;
}

}  // namespace zorvik::integrations
