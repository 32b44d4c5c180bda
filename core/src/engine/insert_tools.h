#pragma once
// The insertion diagnostics: `--diag-insert` compares pasting with typing, `--tune-insert`
// times typing with several chunk sizes and pauses, `--selftest-insert` types one sample
// and reads it back. Each waits for an empty focused field first.
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "uia/uia.h"
#include "zorvik/common/result.h"
#include "zorvik/platform/input.h"

namespace zorvik::engine {

inline constexpr std::string_view kSelfTestSample = "zorvik insert test — café, naïve, 日本語, useEffect()";

using Pause = std::function<void(std::chrono::milliseconds)>;
// Sends a text into the focused field, one way or another.
using SendText = std::function<Status(std::string_view)>;

struct DiagSample {
    std::string_view label;
    std::string_view text;
};
inline constexpr DiagSample kDiagSamples[] = {
    {"ascii", "the quick brown fox 0123456789"},
    {"parens", "useEffect()"},
    {"punct", "a, b, c. d! e? f'g \"h\""},
    {"accents", "café naïve résumé"},
    {"emdash", "before — after"},
    {"cjk", "日本語"},
    {"cjk_tail", "日本語, useEffect()"},
    {"full", kSelfTestSample},
};

struct DiagMethod {
    std::string_view name;
    SendText send;
};

struct TuneRow {
    std::size_t units;
    std::uint32_t pause_ms;
};
inline constexpr TuneRow kTuneRows[] = {{1024, 0}, {64, 0}, {16, 0}, {8, 0}, {8, 1}, {8, 2}, {16, 2}, {32, 2}, {1, 0}};

// The first focused element with an empty value, tried 20 times 500 ms apart.
Result<uia::FocusContext> wait_for_empty_field(uia::Automation& uia, std::ostream& out, const Pause& pause);

// Select all, then Delete: six key events, 8 ms apart.
Status clear_field(platform::Input& input, const Pause& pause);

// "  diverges at char N: expected 'x' U+0078, got <end>" for the first differing character.
std::string divergence_line(std::string_view expected, std::string_view got);

// One sample sent one way, watched at 100, 300, 700, 1500 and 3000 ms (and, while it does not
// show the sample yet, every 50 ms for up to 5 s more); its report printed. Every read-back of
// the tools waits that way for what it expects, so a desktop that draws late still passes.
Status diag_sample(uia::Automation& uia, platform::Input& input, const DiagSample& sample, const DiagMethod& method,
                   std::ostream& out, const Pause& pause);

// The tools after their start: every sample by every method; the typing sweep; the self-test.
Status diag_insert(uia::Automation& uia, platform::Input& input, const std::vector<DiagMethod>& methods,
                   std::ostream& out, const Pause& pause);
Status tune_insert(uia::Automation& uia, platform::Input& input, std::ostream& out, const Pause& pause);
Status selftest_insert(uia::Automation& uia, platform::Input& input, std::ostream& out, const Pause& pause);

// `tool` is "--diag-insert", "--tune-insert" or "--selftest-insert": 0, or 1 with "Error: " on `err`.
int run_insert_tool(std::string_view tool, std::ostream& out, std::ostream& err);

}  // namespace zorvik::engine
