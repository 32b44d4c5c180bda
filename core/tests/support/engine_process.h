#pragma once
// Runs zorvik-core as a child on pipes and reads its event lines.
#include <chrono>
#include <string>
#include <vector>

#include "../../../platform/tests/support/child_process.h"

namespace zorvik::test_support {

class Engine : public ChildProcess {
public:
    using ChildProcess::ChildProcess;

    // The next event line containing `needle` ("" on time-out); every line read is kept.
    std::string until(const std::string& needle, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (output_open()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {};
            std::string line = next_line(left);
            if (line.empty() && !output_open()) return {};
            if (line.empty()) continue;
            seen.push_back(line);
            if (line.find(needle) != std::string::npos) return line;
        }
        return {};
    }
    // Every line until the child closes its output.
    std::vector<std::string> rest(std::chrono::milliseconds timeout) {
        until("\x01never", timeout);
        return seen;
    }

    std::vector<std::string> seen;
};

}  // namespace zorvik::test_support
