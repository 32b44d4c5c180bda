#pragma once
// A temporary home for the engine run as a child: its data folder, models and local data all
// land in the home, and none of the user's own settings, tokens, endpoints or display reach it.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/env.h"

namespace zorvik::test_support {

class EngineHome {
public:
    explicit EngineHome(std::string_view tag = "engine") : dir_(tag) {
        std::filesystem::create_directories(data());
        env.set("HOME", path().string());
        env.set("XDG_DATA_HOME", (path() / ".local" / "share").string());
        env.set("ZORVIK_MODELS_DIR", (path() / "models").string());
        env.unset_all({"USERPROFILE", "LOCALAPPDATA", "DISPLAY", "ZORVIK_MODEL", "ZORVIK_CONFIG", "ZORVIK_HISTORY",
                       "ZORVIK_DICTIONARY", "ZORVIK_PACKS_DIR", "ZORVIK_CLEANUP_TOKEN", "ZORVIK_CLEANUP_ENDPOINT",
                       "ZORVIK_CLEANUP_ESCALATION", "ZORVIK_LOCAL_MODEL_URL", "ZORVIK_PROVIDER_KEY"});
    }

    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path data() const { return path() / ".zorvik"; }
    std::filesystem::path write(const std::string& name, std::string_view text) const { return dir_.write(name, text); }

    // The engine on its pipe, its standard error kept in "stderr.txt" in the home; `env` is for
    // the child only.
    std::unique_ptr<Engine> start_engine(std::vector<std::pair<std::string, std::string>> child_env = {}) const {
        return std::make_unique<Engine>(std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" --ipc 2>>\"$1\"",
                                                                 ZORVIK_CORE_EXE, stderr_log().string()},
                                        std::move(child_env));
    }
    std::filesystem::path stderr_log() const { return path() / "stderr.txt"; }

    // What the test changes beyond the home itself; all of it comes back when the home goes.
    EnvScope env;

private:
    TempDir dir_;
};

}  // namespace zorvik::test_support
