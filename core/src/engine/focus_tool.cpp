#include "engine/focus_tool.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "engine/tools.h"
#include "handsfree/handsfree.h"

namespace zorvik::engine {

using Steady = std::chrono::steady_clock;

std::uint64_t focus_tool_seconds(const std::vector<std::string>& args) {
    if (args.size() < 3) return 10;
    return handsfree::parse_seconds(args[2]).value_or(10);
}

void poll_focus(uia::Automation& uia, std::uint64_t seconds, std::ostream& out,
                const std::function<void(std::chrono::milliseconds)>& pause) {
    out << fmt::format("polling focus for {}s — switch windows to see it change\n\n", seconds) << std::flush;
    // Ten years stand for "longer than anyone watches" and keep the clock from overflowing.
    const auto end = Steady::now() + std::chrono::seconds(std::min<std::uint64_t>(seconds, 315360000));
    std::string last;
    while (Steady::now() < end) {
        const auto start = Steady::now();
        const uia::FocusContext ctx = uia::focus_context(uia);
        const std::optional<std::string> value = uia::focused_value(uia);
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - start).count();
        const std::string text = describe_focus(ctx, value);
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
    const std::uint64_t seconds = focus_tool_seconds(args);
    auto uia = uia::uia_instance();
    if (!uia) {
        print_tool_error(err, uia.error());
        return 1;
    }
    poll_focus(**uia, seconds, out, [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); });
    return 0;
}

}  // namespace zorvik::engine
