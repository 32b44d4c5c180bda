#include "engine/insert_tools.h"

#include <array>
#include <iostream>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "engine/tools.h"
#include "uia/insert.h"
#include "zorvik/common/text.h"
#include "zorvik/platform/clipboard.h"

namespace zorvik::engine {
namespace {

using std::chrono::milliseconds;

constexpr std::array<int, 5> kCheckpointsMs{100, 300, 700, 1500, 3000};
// A busy desktop shows a change later than the fixed waits: past them, a field that does not
// show what is wanted yet is read again every 50 ms, up to this much longer.
constexpr milliseconds kLateBound{5000};
constexpr milliseconds kLateStep{50};
constexpr std::uint16_t kVkA = 0x41;
constexpr std::uint16_t kVkDelete = 0x2E;

bool is_own_console(std::string_view process) {
    const std::string p = ascii_lower(process);
    return p == "zorvik-core" || p == "zorvik-core.exe";
}

// A character as a quoted literal: 'x', '\'', '\n', '\u{200b}'.
std::string char_literal(char32_t c) {
    if (c == U'\'') return "'\\''";
    if (c == U'"') return "'\"'";
    std::string one;
    append_utf8(one, c);
    const std::string quoted = debug_quoted(one);
    std::string out(1, '\'');
    out.append(quoted, 1, quoted.size() - 2);
    out.push_back('\'');
    return out;
}

std::string char_at(const std::u32string& s, std::size_t i) {
    if (i >= s.size()) return "<end>";
    return fmt::format("{} U+{:04X}", char_literal(s[i]), static_cast<std::uint32_t>(s[i]));
}

std::u32string scalars(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) out.push_back(next_scalar(s, i));
    return out;
}

bool shows(const std::optional<std::string>& value, std::string_view want) { return value && trim(*value) == want; }

// The field's value once it shows `want`, or its last reading once the late bound has passed.
std::optional<std::string> read_late(uia::Automation& uia, std::string_view want, const Pause& pause) {
    std::optional<std::string> value = uia::focused_value(uia);
    for (milliseconds waited{0}; !shows(value, want) && waited < kLateBound; waited += kLateStep) {
        pause(kLateStep);
        value = uia::focused_value(uia);
    }
    return value;
}

}  // namespace

Result<uia::FocusContext> wait_for_empty_field(uia::Automation& uia, std::ostream& out, const Pause& pause) {
    for (int remaining = 20; remaining > 0; --remaining) {
        pause(milliseconds(500));
        const uia::FocusContext ctx = uia::focus_context(uia);
        if (is_own_console(ctx.process)) continue;
        const std::optional<std::string> value = uia::focused_value(uia);
        if (value && value->empty()) return ctx;
        if (remaining % 4 == 0) {
            if (!value)
                out << fmt::format("  waiting — {} exposes no ValuePattern\n", describe_focus(ctx, value));
            else
                out << fmt::format("  waiting — {} has text in it, need an empty field\n", describe_focus(ctx, value));
            out.flush();
        }
    }
    return fail("no empty ValuePattern field was focused in time — nothing safe to type into");
}

Status clear_field(platform::Input& input, const Pause& pause) {
    using platform::KeyEvent;
    const std::array<KeyEvent, 6> events{{
        {KeyEvent::Kind::Virtual, platform::vk_lcontrol, false},
        {KeyEvent::Kind::Virtual, kVkA, false},
        {KeyEvent::Kind::Virtual, kVkA, true},
        {KeyEvent::Kind::Virtual, platform::vk_lcontrol, true},
        {KeyEvent::Kind::Virtual, kVkDelete, false},
        {KeyEvent::Kind::Virtual, kVkDelete, true},
    }};
    for (const KeyEvent& e : events) {
        const platform::Delivery d = input.send(std::span(&e, 1));
        if (d.delivered != 1)
            return std::unexpected(Error("could not send the key events that clear the field",
                                         Error(d.failure.empty() ? "the key event was refused" : d.failure)));
        pause(milliseconds(8));
    }
    return {};
}

std::string divergence_line(std::string_view expected, std::string_view got) {
    const std::u32string want = scalars(expected), have = scalars(got);
    std::size_t i = 0;
    while (i < want.size() && i < have.size() && want[i] == have[i]) ++i;
    return fmt::format("  diverges at char {}: expected {}, got {}\n", i, char_at(want, i), char_at(have, i));
}

Status diag_sample(uia::Automation& uia, platform::Input& input, const DiagSample& sample, const DiagMethod& method,
                   std::ostream& out, const Pause& pause) {
    if (auto s = clear_field(input, pause); !s) return s;
    pause(milliseconds(300));
    (void)read_late(uia, "", pause);
    if (auto s = method.send(sample.text); !s) return s;
    struct Snapshot {
        int ms;
        std::string text;
    };
    std::vector<Snapshot> snaps;
    int previous = 0;
    for (const int at : kCheckpointsMs) {
        pause(milliseconds(at - previous));
        previous = at;
        std::string text = uia::focused_value(uia).value_or("");
        if (snaps.empty() || snaps.back().text != text) snaps.push_back({at, std::move(text)});
    }
    for (int at = previous; trim(snaps.back().text) != sample.text && at < previous + kLateBound.count();) {
        pause(kLateStep);
        at += static_cast<int>(kLateStep.count());
        std::string text = uia::focused_value(uia).value_or("");
        if (snaps.back().text != text) snaps.push_back({at, std::move(text)});
    }
    const std::string_view result = snaps.empty() ? std::string_view() : trim(snaps.back().text);
    const bool pass = result == sample.text;
    out << fmt::format("[{}] {} via {}\n", pass ? "PASS" : "FAIL", sample.label, method.name);
    out << fmt::format("  expect ({:>2} ch): {}\n", char_count(sample.text), sample.text);
    for (const Snapshot& s : snaps)
        out << fmt::format("  {:>4}ms ({:>2} ch): {}\n", s.ms, char_count(s.text), trim(s.text));
    if (!pass) out << divergence_line(sample.text, result);
    out << "\n" << std::flush;
    return {};
}

Status diag_insert(uia::Automation& uia, platform::Input& input, const std::vector<DiagMethod>& methods,
                   std::ostream& out, const Pause& pause) {
    for (const DiagSample& sample : kDiagSamples)
        for (const DiagMethod& method : methods)
            if (auto s = diag_sample(uia, input, sample, method, out, pause); !s) return s;
    if (auto s = clear_field(input, pause); !s) return s;
    out << "paste should pass everywhere; type is expected to fail on longer strings.\n" << std::flush;
    return {};
}

Status tune_insert(uia::Automation& uia, platform::Input& input, std::ostream& out, const Pause& pause) {
    out << fmt::format("{:<8} {:<7} {:<9} result\n", "chunk", "delay", "elapsed") << std::flush;
    struct Passed {
        TuneRow row;
        std::int64_t ms;
    };
    std::optional<Passed> fastest;
    for (const TuneRow& row : kTuneRows) {
        if (auto s = clear_field(input, pause); !s) return s;
        pause(milliseconds(250));
        if (const auto v = read_late(uia, "", pause); !v || !v->empty()) {
            out << fmt::format("{:<8} {:<7} {:<9} could not clear field — aborting sweep\n", row.units, row.pause_ms,
                               "-");
            break;
        }
        const auto t0 = std::chrono::steady_clock::now();
        const Status sent = uia::type_text(input, kSelfTestSample, row.units, row.pause_ms);
        const std::int64_t ms = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - t0).count();
        pause(milliseconds(400));
        const std::optional<std::string> value = read_late(uia, kSelfTestSample, pause);
        std::string result;
        if (!sent)
            result = fmt::format("send error: {}", sent.error().message());
        else if (!value)
            result = "FAIL  no ValuePattern";
        else if (trim(*value) == kSelfTestSample)
            result = "PASS";
        else
            result = fmt::format("FAIL  got: {}", take_chars(*value, 46));
        if (result == "PASS" && !fastest) fastest = Passed{row, ms};
        out << fmt::format("{:<8} {:<7} {:<9} {}\n", row.units, row.pause_ms, fmt::format("{} ms", ms), result)
            << std::flush;
    }
    if (auto s = clear_field(input, pause); !s) return s;
    if (!fastest) return fail("no combination round-tripped correctly");
    out << fmt::format("\nfastest passing: chunk={} delay={}ms ({} ms for {} chars)\n", fastest->row.units,
                       fastest->row.pause_ms, fastest->ms, char_count(kSelfTestSample));
    out << "update DEFAULT_CHUNK_CHARS / DEFAULT_CHUNK_DELAY_MS in uia to match.\n" << std::flush;
    return {};
}

Status selftest_insert(uia::Automation& uia, platform::Input& input, std::ostream& out, const Pause& pause) {
    const auto t0 = std::chrono::steady_clock::now();
    if (auto s = uia::type_text_default(input, kSelfTestSample); !s) return s;
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    pause(milliseconds(400));
    const std::optional<std::string> value = read_late(uia, kSelfTestSample, pause);
    if (!value) return fail("FAIL — target stopped exposing a ValuePattern mid-test");
    const std::string_view got = trim(*value);
    if (got != kSelfTestSample) return failf("FAIL — mismatch\n  expected: {}\n  actual:   {}", kSelfTestSample, got);
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    out << fmt::format("PASS — {} chars in {} ms ({:.2f} ms/char), read back identical\n", 50,
                       std::chrono::duration_cast<milliseconds>(elapsed).count(), ms / 50.0);
    return {};
}

int run_insert_tool(std::string_view tool, std::ostream& out, std::ostream& err) {
    const Pause sleep = [](milliseconds d) { std::this_thread::sleep_for(d); };
    Status s = [&]() -> Status {
        auto uia = uia::uia_instance();
        if (!uia) return std::unexpected(uia.error());
        auto input = platform::open_input();
        if (!input) return std::unexpected(input.error());
        // There is no notepad to start here: the user focuses any empty text field.
        out << (tool == "--selftest-insert" ? "launching notepad — click into it (or any empty text field)\n\n"
                                            : "launching notepad — click into it, then leave it focused\n\n")
            << std::flush;
        auto target = wait_for_empty_field(**uia, out, sleep);
        if (!target) return std::unexpected(target.error());
        out << fmt::format("target: {}\n\n", describe_focus(*target, std::string())) << std::flush;
        if (tool == "--tune-insert") return tune_insert(**uia, **input, out, sleep);
        if (tool == "--selftest-insert") return selftest_insert(**uia, **input, out, sleep);
        auto clipboard = platform::open_clipboard();
        if (!clipboard) return std::unexpected(clipboard.error());
        uia::Inserter inserter(*clipboard, *input);
        const std::vector<DiagMethod> methods{
            {"paste", [&](std::string_view t) { return inserter.set_clipboard_and_paste(t); }},
            {"type", [&](std::string_view t) { return uia::type_text(**input, t, 8, 2); }},
        };
        return diag_insert(**uia, **input, methods, out, sleep);
    }();
    out.flush();
    if (s) return 0;
    print_tool_error(err, s.error());
    return 1;
}

}  // namespace zorvik::engine
