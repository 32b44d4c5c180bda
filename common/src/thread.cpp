#include "zorvik/common/thread.h"

#include <system_error>
#include <thread>

namespace zorvik {

Status spawn_detached(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error& e) { return failf("failed to spawn thread: {}", e.what()); }
    return {};
}

}  // namespace zorvik
