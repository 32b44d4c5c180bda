#pragma once
// Page events kept in memory, in the order they were emitted, for tests to read and wait on.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/page_events.h"

namespace zorvik::shell {

struct SentPageEvent {
    std::string target;  // "" for every page, else the window label
    std::string name;
    std::string payload;  // compact JSON text
};

class FakePageEvents : public PageEvents {
public:
    bool emit(PageEvent event, std::string payload_json) override;
    bool emit_to(std::string_view label, PageEvent event, std::string payload_json) override;

    // Makes every emit fail from now on (the events are still not kept).
    void fail_emits(bool fail);

    std::vector<SentPageEvent> all() const;
    // Payloads of the events called `name`, in order.
    std::vector<std::string> payloads(std::string_view name) const;
    // Waits until at least `count` events called `name` were emitted; false on time-out.
    bool wait_for(std::string_view name, std::size_t count = 1,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits for an event called `name` whose payload contains `needle`; its payload or "".
    std::string wait_for_payload(std::string_view name, std::string_view needle,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void clear();

private:
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<SentPageEvent> events_;
    bool fail_ = false;
};

}  // namespace zorvik::shell
