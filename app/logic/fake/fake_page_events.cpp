#include "fake_page_events.h"

namespace zorvik::shell {

bool FakePageEvents::emit(PageEvent event, std::string payload_json) {
    return emit_to("", event, std::move(payload_json));
}

bool FakePageEvents::emit_to(std::string_view label, PageEvent event, std::string payload_json) {
    std::lock_guard lock(mu_);
    if (fail_) return false;
    events_.push_back({std::string(label), std::string(event.name), std::move(payload_json)});
    cv_.notify_all();
    return true;
}

void FakePageEvents::fail_emits(bool fail) {
    std::lock_guard lock(mu_);
    fail_ = fail;
}

std::vector<SentPageEvent> FakePageEvents::all() const {
    std::lock_guard lock(mu_);
    return events_;
}

std::vector<std::string> FakePageEvents::payloads(std::string_view name) const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& e : events_)
        if (e.name == name) out.push_back(e.payload);
    return out;
}

bool FakePageEvents::wait_for(std::string_view name, std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] {
        std::size_t n = 0;
        for (const auto& e : events_)
            if (e.name == name) ++n;
        return n >= count;
    });
}

std::string FakePageEvents::wait_for_payload(std::string_view name, std::string_view needle,
                                             std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    std::string found;
    cv_.wait_for(lock, timeout, [&] {
        for (const auto& e : events_)
            if (e.name == name && e.payload.find(needle) != std::string::npos) {
                found = e.payload;
                return true;
            }
        return false;
    });
    return found;
}

void FakePageEvents::clear() {
    std::lock_guard lock(mu_);
    events_.clear();
}

}  // namespace zorvik::shell
