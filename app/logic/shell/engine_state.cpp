#include "shell/engine_state.h"

#include "shell/probe_log.h"
#include "zorvik/platform/env.h"

namespace zorvik::shell {

namespace fs = std::filesystem;

fs::path core_log_path() {
    if (auto local = platform::local_app_data_dir()) return *local / "Zorvik" / "core.log";
    return probe_log_dir() / "Zorvik" / "core.log";
}

}  // namespace zorvik::shell
