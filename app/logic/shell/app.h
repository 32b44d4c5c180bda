#pragma once
// The application handle of the shell logic: the services the GTK layer (or a test) supplies,
// and the managed states. Threads that outlive a call hold their own std::shared_ptr<App>.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/capture.h"
#include "shell/pick.h"
#include "shell/recording.h"
#include "shell/desktop_actions.h"
#include "shell/managed_states.h"
#include "shell/page_events.h"
#include "shell/window_host.h"
#include "zorvik/common/clock.h"
#include "zorvik/platform/process.h"

namespace zorvik::shell {

class EngineLink;

using ProcessSpawner = std::function<Result<std::unique_ptr<platform::ChildProcess>>(const platform::ProcessSpec&)>;
// An environment variable when it is set and valid UTF-8.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

struct AppServices {
    std::shared_ptr<PageEvents> pages;
    std::shared_ptr<WindowHost> windows;
    std::shared_ptr<DesktopActions> desktop;  // nullptr: no reactions (DesktopActions' defaults)
    // nullptr: the facility is not built (Unbuilt*: each entry says it is not available).
    std::shared_ptr<Pick> pick;
    std::shared_ptr<Capture> capture;
    std::shared_ptr<Recording> recording;
    std::shared_ptr<Clock> clock;  // nullptr: the steady clock
    ProcessSpawner spawn;          // empty: platform::spawn_process
    EnvLookup env;                 // empty: platform::env_text
    // The folder of the shell's executable; empty: platform::executable_dir(). Tests set it.
    std::optional<std::filesystem::path> exe_dir;
    bool exe_dir_unknown = false;  // true: behave as if the shell's own path cannot be told
    // Where core.log goes; empty: core_log_path().
    std::filesystem::path core_log;

    // One object offering the reactions and every facility (a fake, or a layer that has them all).
    template <typename T>
    void set_desktop(const std::shared_ptr<T>& all) {
        desktop = all;
        pick = all;
        capture = all;
        recording = all;
    }
};

class App {
public:
    // Registers the EngineLink state first, empty.
    static std::shared_ptr<App> create(AppServices services);

    PageEvents& pages() const { return *services_.pages; }
    WindowHost& windows() const { return *services_.windows; }
    DesktopActions& desktop() const { return *services_.desktop; }
    Pick& pick() const { return *services_.pick; }
    Capture& capture() const { return *services_.capture; }
    Recording& recording() const { return *services_.recording; }
    Clock& clock() const { return *services_.clock; }
    const AppServices& services() const { return services_; }
    ManagedStates& states() { return states_; }
    EngineLink& engine_link() const { return *engine_link_; }

    std::optional<std::string> env(std::string_view name) const { return services_.env(name); }
    std::optional<std::filesystem::path> exe_dir() const;
    const std::filesystem::path& core_log() const { return services_.core_log; }

private:
    explicit App(AppServices services);
    AppServices services_;
    ManagedStates states_;
    std::shared_ptr<EngineLink> engine_link_;
};

}  // namespace zorvik::shell
