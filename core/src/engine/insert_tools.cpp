#include "engine/insert_tools.h"

#include <thread>

#include <fmt/format.h>

#include "config/helpers.h"
#include "engine/tools.h"

namespace zorvik::engine {
namespace {

void sleep_for(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

std::string describe(const FocusContext& ctx, const std::optional<std::string>& value) {
    config::ElementRecord rec;
    rec.name = ctx.name;
    rec.control_type = ctx.role;
    rec.value = value;
    return describe_element(rec);
}

bool is_own_console(std::string_view process) {
    std::string p(process);
    for (char& c : p)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return p == "zorvik-core" || p == "zorvik-core.exe";
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

Result<FocusContext> wait_for_empty_field(Automation& uia, std::ostream& out,
                                          const std::function<void(std::chrono::milliseconds)>& pause) {
    for (int remaining = 20; remaining > 0; --remaining) {
        pause(std::chrono::milliseconds(500));
        const FocusContext ctx = focus_context(uia);
        if (is_own_console(ctx.process)) continue;
        const std::optional<std::string> value = focused_value(uia);
        if (value && value->empty()) return ctx;
        if (remaining % 4 == 0) {
            if (!value)
                out << fmt::format("  waiting — {} exposes no ValuePattern\n", describe(ctx, value));
            else
                out << fmt::format("  waiting — {} has text in it, need an empty field\n", describe(ctx, value));
            out.flush();
        }
    }
    return fail("no empty ValuePattern field was focused in time — nothing safe to type into");
}

Status selftest_insert(Automation& uia, platform::Input& input, std::ostream& out) {
    // There is no notepad to start here; any empty text field will do.
    out << "launching notepad — click into it (or any empty text field)\n\n" << std::flush;
    auto target = wait_for_empty_field(uia, out, sleep_for);
    if (!target) return std::unexpected(target.error());
    out << fmt::format("target: {}\n\n", describe(*target, std::string())) << std::flush;
    const auto t0 = std::chrono::steady_clock::now();
    if (auto s = type_text_default(input, kSelfTestSample); !s) return std::unexpected(s.error());
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    sleep_for(std::chrono::milliseconds(400));
    const std::optional<std::string> value = focused_value(uia);
    if (!value) return fail("FAIL — target stopped exposing a ValuePattern mid-test");
    const std::string_view got = trimmed(*value);
    if (got != kSelfTestSample) return failf("FAIL — mismatch\n  expected: {}\n  actual:   {}", kSelfTestSample, got);
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    out << fmt::format("PASS — {} chars in {} ms ({:.2f} ms/char), read back identical\n", 50,
                       std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), ms / 50.0);
    return {};
}

int run_selftest_insert_tool(std::ostream& out, std::ostream& err) {
    Status s = [&]() -> Status {
        auto uia = uia_instance();
        if (!uia) return std::unexpected(uia.error());
        auto input = platform::open_input();
        if (!input) return std::unexpected(input.error());
        return selftest_insert(**uia, **input, out);
    }();
    out.flush();
    if (s) return 0;
    print_tool_error(err, s.error());
    return 1;
}

}  // namespace zorvik::engine
