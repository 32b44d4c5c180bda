#pragma once
// The built engine on the test display with a phrase model: a temporary folder holding the
// user's home and the model, and the environment that points the engine at them.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/hook_ready.h"
#include "zorvik/test_support/test_window.h"

namespace zorvik::test_support {

class PhraseHome {
public:
    // Makes the folder, its home and a model that hears `phrase`; `made()` says whether the
    // model could be made.
    PhraseHome(std::string_view tag, const std::string& phrase) : dir_(tag) {
        std::filesystem::create_directories(home());
        const std::string gen = std::string(ZORVIK_BINARY_DIR) + "/tools/gen_model";
        made_ = run_output(gen + " --phrase '" + phrase + "' " + model().string() + " >/dev/null").has_value();
    }

    bool made() const { return made_; }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path home() const { return path() / "home"; }
    std::filesystem::path model() const { return path() / "phrase.bin"; }

    // `words` spoken by espeak-ng into a file in the folder; empty when it could not be made.
    std::filesystem::path speech(const std::string& words) const {
        const std::filesystem::path wav = path() / "speech.wav";
        if (!run_output("espeak-ng -w " + wav.string() + " '" + words + "'")) return {};
        return wav;
    }

    // From here on the engine's home, model and settings are these, with sounds off; the
    // test's environment comes back when this goes.
    void enter() {
        env_.set("HOME", home().string());
        env_.set("ZORVIK_MODEL", model().string());
        env_.set("ZORVIK_SOUNDS", "off");
        env_.unset_all({"ZORVIK_HISTORY", "ZORVIK_CONFIG"});
    }

private:
    TempDir dir_;
    EnvScope env_;
    bool made_ = false;
};

// The engine started with its speech model loaded (a failure when it is not), once its
// start-up is over and the chord listener's hook is in place; its standard error, key lines
// included, is kept in "stderr.txt" in the folder.
inline std::unique_ptr<Engine> start_listening_engine(const PhraseHome& home) {
    using namespace std::chrono_literals;
    const std::filesystem::path log = home.path() / "stderr.txt";
    auto engine = std::make_unique<Engine>(
        engine_logging_to(log), std::vector<std::pair<std::string, std::string>>{{"ZORVIK_HOTKEY_DEBUG", "1"}});
    const std::string ready = engine->until_event("ready", 20s);
    EXPECT_EQ(event_flag(ready, "models_ready"), true) << ready;
    engine->until_event("permissions", 5s);
    EXPECT_TRUE(engine_hook_in_place(log)) << "the engine's keyboard hook never saw a key";
    return engine;
}

}  // namespace zorvik::test_support
