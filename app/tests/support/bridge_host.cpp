// A host process that holds an engine bridge, as zorvik-ui does, for tests that end the host
// from outside. The engine is started from a thread that ends at once, so only the process
// layer's own long-lived spawning thread can keep the engine tied to this process.
// Prints "started" (or "failed: <text>") and then every page event as "<name> <payload>";
// when its input ends it stops the engine in order and exits.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "fake_page_events.h"
#include "fake_window_host.h"
#include "engine_link/core.h"

namespace {

class PrintingPages : public zorvik::shell::PageEvents {
public:
    bool emit(zorvik::shell::PageEvent event, std::string payload) override {
        return emit_to("", event, std::move(payload));
    }
    bool emit_to(std::string_view, zorvik::shell::PageEvent event, std::string payload) override {
        std::string_view name = event.name;
        std::lock_guard lock(mu_);
        std::printf("%.*s %s\n", static_cast<int>(name.size()), name.data(), payload.c_str());
        std::fflush(stdout);
        return true;
    }

private:
    std::mutex mu_;
};

}  // namespace

int main() {
    using namespace zorvik::shell;
    AppServices services;
    services.pages = std::make_shared<PrintingPages>();
    services.windows = std::make_shared<FakeWindowHost>();
    if (const char* log = std::getenv("ZORVIK_HOST_CORE_LOG")) services.core_log = log;
    auto app = App::create(std::move(services));

    zorvik::Status started;
    std::thread([&] { started = spawn_core(app); }).join();
    {
        static std::mutex mu;
        std::lock_guard lock(mu);
        if (started)
            std::printf("started\n");
        else
            std::printf("failed: %s\n", started.error().display().c_str());
        std::fflush(stdout);
    }
    std::string line;
    while (std::getline(std::cin, line)) {}
    core_shutdown(app->engine_link());
    return 0;
}
