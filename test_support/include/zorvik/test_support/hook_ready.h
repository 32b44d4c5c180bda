#pragma once
// When a keyboard hook is in place: nothing announces it, so a key that no chord uses alone
// (right Ctrl, which the hook names since the chords use Ctrl) is pressed until the hook's own debug line for it shows (ZORVIK_HOTKEY_DEBUG=1).
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "zorvik/common/fs.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/slow.h"
#include "zorvik/test_support/test_window.h"

namespace zorvik::test_support {

// The hook's line for the probe key, as the listener writes it.
inline constexpr const char* kProbeKeyLine = "vk=0xA3 down";

inline bool press_probe_until(const std::function<bool()>& saw) {
    return eventually(
        [&] {
            if (saw()) return true;
            (void)run_output("xdotool key Control_R");
            return saw();
        },
        std::chrono::seconds(10), std::chrono::milliseconds(100));
}

// How many probe lines an engine's standard error, kept in `log`, holds.
inline std::size_t probe_lines(const std::filesystem::path& log) {
    const std::string text = read_file(log).value_or("");
    std::size_t n = 0;
    for (auto at = text.find(kProbeKeyLine); at != std::string::npos; at = text.find(kProbeKeyLine, at + 1)) ++n;
    return n;
}

// For an engine run with ZORVIK_HOTKEY_DEBUG=1 whose standard error goes to `log`: its hook has
// seen a probe key pressed now. Its keys are read in order, so every key pressed before has
// been seen too.
inline bool engine_hook_in_place(const std::filesystem::path& log) {
    const std::size_t before = probe_lines(log);
    return press_probe_until([&] { return probe_lines(log) > before; });
}

// The engine's command line with its standard error appended to `log`.
inline std::vector<std::string> engine_logging_to(const std::filesystem::path& log) {
    return {"/bin/sh", "-c", "exec \"$0\" --ipc 2>>\"$1\"", ZORVIK_CORE_EXE, log.string()};
}

}  // namespace zorvik::test_support
