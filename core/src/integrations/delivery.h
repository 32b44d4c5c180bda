#pragma once
// Webhook deliveries: a bounded queue drained by one worker for the life of the process.
// Every queued job ends in exactly one later `delivery` event, delivered or failed.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "events/emit.h"
#include "integrations/webhook.h"
#include "zorvik/common/result.h"
#include "zorvik/platform/secret.h"

namespace zorvik::integrations {

inline constexpr std::size_t kDeliveryQueueCap = 64;
inline constexpr int kDeliveryAttempts = 3;

struct DeliveryJob {
    Integration integration;  // the copy in force when it was queued
    IntegrationEvent payload;
    std::shared_ptr<void> hold;  // what the sender holds until the delivery has ended
};

struct DeliverySettings {
    WebhookLimits limits;
    // pauses after the first and the second failed attempt
    std::chrono::milliseconds first_pause{1000};
    std::chrono::milliseconds second_pause{2000};
};

class DeliveryState {
public:
    DeliveryState(events::Emit emit, std::shared_ptr<platform::SecretProtector> secrets,
                  DeliverySettings settings = {});

    void replace_integrations(std::vector<Integration> list);
    std::optional<Integration> integration_by_name(std::string_view name) const;

    // The bounded push: a full queue drops its oldest job with a failed event.
    void push(Integration integration, IntegrationEvent payload, std::shared_ptr<void> hold = {});
    // Regardless of trigger and events; fails with "no integration named \"…\"". `hold` is
    // dropped once the delivery has ended.
    Status queue_by_name(std::string_view name, IntegrationEvent payload, std::shared_ptr<void> hold = {});
    // One job per auto integration that lists the payload's event; each holds `hold`.
    void queue_for_subscribers(const IntegrationEvent& payload, const std::shared_ptr<void>& hold = {});

    std::size_t queued() const;

    // The worker loop; never returns.
    void run_worker();

    // Opens the stored secret; its failure text when it cannot be read.
    Result<std::string> plain_secret(const Integration& i) const;
    const WebhookLimits& limits() const { return settings_.limits; }

private:
    void deliver(const DeliveryJob& job);
    void emit_delivery(const DeliveryJob& job, events::DeliveryOutcome outcome, std::string detail) const;

    events::Emit emit_;
    std::shared_ptr<platform::SecretProtector> secrets_;
    DeliverySettings settings_;

    mutable std::mutex queue_mu_;
    std::condition_variable wake_;
    std::deque<DeliveryJob> queue_;

    mutable std::mutex list_mu_;
    std::vector<Integration> list_;
};

// Creates the state and starts its worker thread.
Result<std::shared_ptr<DeliveryState>> spawn_delivery_worker(events::Emit emit,
                                                             std::shared_ptr<platform::SecretProtector> secrets,
                                                             DeliverySettings settings = {});

}  // namespace zorvik::integrations
