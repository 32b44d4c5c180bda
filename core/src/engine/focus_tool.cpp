#include "engine/focus_tool.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <thread>

#include "config/helpers.h"

namespace zorvik::engine {

using Steady = std::chrono::steady_clock;

std::chrono::milliseconds focus_tool_duration(const std::vector<std::string>& args) {
    constexpr std::chrono::milliseconds fallback{10000};
    if (args.size() < 3) return fallback;
    const std::string& s = args[2];
    double secs = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), secs);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(secs) || secs < 0) return fallback;
    // A day at most: longer is no diagnosis, and the count must not overflow.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(secs, 86400.0) * 1000.0));
}

void poll_focus(Automation& uia, std::chrono::milliseconds duration, std::ostream& out,
                const std::function<void(std::chrono::milliseconds)>& pause) {
    out << fmt::format("polling focus for {}s — switch windows to see it change\n\n",
                       static_cast<double>(duration.count()) / 1000.0);
    out.flush();
    const auto end = Steady::now() + duration;
    std::string last;
    while (Steady::now() < end) {
        const auto start = Steady::now();
        const FocusContext ctx = focus_context(uia);
        const std::optional<std::string> value = focused_value(uia);
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - start).count();
        config::ElementRecord rec;
        rec.name = ctx.name;
        rec.control_type = ctx.role;
        rec.value = value;
        const std::string text = describe_element(rec);
        if (text != last) {
            out << fmt::format("[{:>4} µs] {}\n", us, text);
            if (!ctx.window_title.empty()) out << fmt::format("            window: {}\n", ctx.window_title);
            out.flush();
            last = text;
        }
        pause(std::chrono::milliseconds(1000));
    }
}

int run_focus_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const auto duration = focus_tool_duration(args);
    auto uia = uia_instance();
    if (!uia) {
        err << "Error: " << uia.error().message() << "\n";
        if (uia.error().cause() != nullptr) {
            err << "\nCaused by:\n";
            for (const Error* c = uia.error().cause(); c != nullptr; c = c->cause())
                err << "    " << c->message() << "\n";
        }
        return 1;
    }
    poll_focus(**uia, duration, out, [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); });
    return 0;
}

}  // namespace zorvik::engine
