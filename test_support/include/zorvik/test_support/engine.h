#pragma once
// Runs zorvik-core as a child on pipes and reads its event lines as JSON.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zorvik/test_support/child_process.h"
#include "zorvik/test_support/events.h"

namespace zorvik::test_support {

class Engine : public ChildProcess {
public:
    using ChildProcess::ChildProcess;

    // The next line that `match` accepts ("" on time-out, stretched on a slow build, or at the
    // end of the output); every line read is kept in `seen`.
    std::string until(const std::function<bool(const std::string&)>& match, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + slow(timeout);
        while (output_open()) {
            if (std::chrono::steady_clock::now() >= deadline) return {};
            std::string line = line_before(deadline);
            if (line.empty() && !output_open()) return {};
            if (line.empty()) continue;
            seen.push_back(line);
            if (match(line)) return line;
        }
        return {};
    }
    // The next event of `type`.
    std::string until_event(std::string_view type, std::chrono::milliseconds timeout) {
        return until([type](const std::string& l) { return event_type(l) == type; }, timeout);
    }
    // The next `state` event with this state.
    std::string until_state(std::string_view state, std::chrono::milliseconds timeout) {
        return until(
            [state](const std::string& l) { return event_type(l) == "state" && event_text(l, "state") == state; },
            timeout);
    }
    // The next line holding `needle`: for the console mode, whose lines are not JSON.
    std::string until_text(std::string_view needle, std::chrono::milliseconds timeout) {
        return until([needle](const std::string& l) { return l.find(needle) != std::string::npos; }, timeout);
    }
    // Once speech played into the microphone has reached the engine, which on a loaded machine
    // can be a second or more after the player ends: its level meter showed the words (loud for
    // a while, longer than a start cue is) and then some half a second of quiet after them.
    bool until_speech_taken_in(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        int loud = 0, quiet = 0;
        return !until(
                    [&](const std::string& l) {
                        if (event_type(l) != "level") return false;
                        if (event_real(l, "level").value_or(0) > 0.01) {
                            ++loud;
                            quiet = 0;
                        } else if (loud >= 8) {
                            ++quiet;
                        }
                        return loud >= 8 && quiet >= 8;
                    },
                    timeout)
                    .empty();
    }
    // Every line until the child closes its output.
    std::vector<std::string> rest(std::chrono::milliseconds timeout) {
        until([](const std::string&) { return false; }, timeout);
        return seen;
    }

    std::vector<std::string> seen;
};

}  // namespace zorvik::test_support
