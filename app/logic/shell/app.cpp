#include "shell/app.h"

#include "shell/engine_state.h"
#include "zorvik/platform/env.h"
#include "zorvik/platform/executable.h"

namespace zorvik::shell {

App::App(AppServices services) : services_(std::move(services)) {
    if (!services_.desktop) services_.desktop = std::make_shared<UnbuiltDesktop>();
    if (!services_.pick) services_.pick = std::make_shared<UnbuiltPick>();
    if (!services_.capture) services_.capture = std::make_shared<UnbuiltCapture>();
    if (!services_.recording) services_.recording = std::make_shared<UnbuiltRecording>();
    if (!services_.clock) services_.clock = steady_clock();
    if (!services_.spawn) services_.spawn = [](const platform::ProcessSpec& s) { return platform::spawn_process(s); };
    if (!services_.env) services_.env = [](std::string_view n) { return platform::env_text(n); };
    if (services_.core_log.empty()) services_.core_log = core_log_path();
    engine_link_ = std::make_shared<EngineLink>();
    states_.manage<EngineLink>(engine_link_);
}

std::shared_ptr<App> App::create(AppServices services) { return std::shared_ptr<App>(new App(std::move(services))); }

std::optional<std::filesystem::path> App::exe_dir() const {
    if (services_.exe_dir_unknown) return std::nullopt;
    if (services_.exe_dir) return services_.exe_dir;
    return platform::executable_dir();
}

}  // namespace zorvik::shell
